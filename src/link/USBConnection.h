#pragma once

#include "link/ComPort.h"
#include "link/ControllerLink.h"
#include "link/Transport.h"
#include "protocol/FrameAssembler.h"
#include "protocol/SerialEnvelope.h"

#include <memory>
#include <string_view>
#include <vector>

class TPortNumbering;

// The link to a controller on a serial port. Frames travel in the serial
// envelope; what the transport delivers is unwrapped and cut into frames on
// the link's thread. Replies of all USB links are handled one at a time
// (cSectCheckReadResult). A new USB link does not poll until the connect flow
// turns AskedStatus on.
class TUSBConnection final : public TControllerLink {
public:
    // Builds the link with its port (not opened: the connect flow opens it)
    // and starts the thread.
    static std::shared_ptr<TUSBConnection> Create(int ComPortNum, std::string_view Password,
                                                  const TPortNumbering* numbering = nullptr);
    // Builds the link over a transport of the caller's instead of its port,
    // which then stays closed, and starts the thread.
    static std::shared_ptr<TUSBConnection> Create(int ComPortNum, std::string_view Password,
                                                  std::shared_ptr<ITransport> transport);

    // Stops the thread and closes the port: 0 when closed, else -1.
    int DoCloseSocket() override;

    TComPort& ComPortObj() { return FComPort; }

private:
    TUSBConnection(int ComPortNum, std::string_view password, const TPortNumbering* numbering);

    TLinkKind Kind() const override { return TLinkKind::USB; }

public:
    std::uint8_t ConType() const override;

private:
    std::uint8_t AuthorizeIdentification() const override;
    int ConnectTransport() override;
    int SWrite(const TLanCommand& frame) override;
    int SRead(std::vector<std::uint8_t>& ReadBuf) override;
    const std::vector<std::uint8_t>& SentBytes() const override { return WriteBuf; }
    void PollUnanswered() override;
    TReplyDescription HandleReply(const std::vector<std::uint8_t>& buffer, int RCount,
                                  std::uint8_t expected) override;
    void ReleaseTransport() override;

    // Unwraps what the transport holds into FPortReadedArray, waiting until
    // `first` for the first bytes.
    void TakeArrived(const TDeadline& first);

    std::vector<std::uint8_t> WriteBuf;

    // The receive side, the link thread's alone. The escape state lives
    // across chunks, so an escape split between two reads cannot corrupt a
    // byte.
    TFrameAssembler FPortReadedArray;
    TEnvelopeDecoder FDecoder;

    // Set before the thread starts. The port's transport hears from the
    // port's reader thread, so it is declared before the port, which goes
    // first and ends that thread.
    std::shared_ptr<ITransport> FTransport;
    TComPort FComPort;
};
