#pragma once

#include "base/LanParameters.h"
#include "link/ControllerLink.h"
#include "link/Transport.h"
#include "protocol/FrameAssembler.h"

#include <memory>
#include <string>
#include <string_view>

// The link to a controller over TCP. Frames travel unchanged; the
// authorisation request always carries identification 124. Nothing is read
// on connection: the greeting some controllers send is a frame no request
// awaits, and is dropped as such.
class TEthernetConnection final : public TControllerLink {
public:
    // Builds the link and starts its thread. When LastError() is not 0
    // afterwards the socket could not be made and no thread runs.
    static std::shared_ptr<TEthernetConnection> Create(const TLan_Parameters& LanParams,
                                                       std::string_view Password);
    // Builds the link over a transport of the caller's, ready to connect to
    // LanParams, and starts its thread.
    static std::shared_ptr<TEthernetConnection> Create(const TLan_Parameters& LanParams,
                                                       std::string_view Password,
                                                       std::shared_ptr<ITransport> transport);

    // Stops the thread and shuts the socket down: 0 when done, the system's
    // error number when that failed, -1 when there was no socket. The thread
    // closes the socket as it ends.
    int DoCloseSocket() override;

    std::string IPText() const;
    std::uint16_t Port() const { return FLan_Parameters.port; }
    std::uint8_t GetIPNumber(int Index) const;
    // Longest wait for a TCP connection to be made.
    static constexpr int ConnectTimeoutMs = 20000;

private:
    TEthernetConnection(const TLan_Parameters& LanParams, std::string_view password,
                        std::shared_ptr<ITransport> transport);

    TLinkKind Kind() const override { return TLinkKind::Ethernet; }

public:
    std::uint8_t ConType() const override;

private:
    std::uint8_t AuthorizeIdentification() const override;
    int ConnectTransport() override;
    int SWrite(const TLanCommand& frame) override;
    int SRead(std::vector<std::uint8_t>& ReadBuf) override;
    const std::vector<std::uint8_t>& SentBytes() const override { return WriteBuf; }
    void PollUnanswered() override;
    void AfterPass() override;
    void ReleaseTransport() override;

    // Reads and drops what the peer sent unasked, and logs how much.
    void DiscardWaiting();
    // Receives into FReceived until its frame is whole, the peer closes or the
    // deadline passes; false when the peer closed the connection.
    bool ReceiveFrame(const class TDeadline& deadline);
    // Reads one frame into ReadBuf, which must begin by `begins`: the bytes
    // held, 0 when nothing came in time, -1 when the peer closed.
    int ReadFrame(const TDeadline& begins, std::vector<std::uint8_t>& ReadBuf);

    const TLan_Parameters FLan_Parameters;
    // Set before the thread starts, used by it; DoCloseSocket shuts it down
    // from the caller's thread.
    const std::shared_ptr<ITransport> FTransport;
    std::vector<std::uint8_t> WriteBuf;
    TFrameAssembler FReceived;
    // The error number of the last transport call that reports one.
    int FSocketError = 0;
};
