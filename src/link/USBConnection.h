#pragma once

#include "link/ComPort.h"
#include "link/ControllerLink.h"
#include "link/FrameAssembler.h"
#include "link/SerialEnvelope.h"
#include "link/TimedLock.h"

#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

class TPortNumbering;

// The link to a controller on a serial port. Frames travel in the serial
// envelope; what the port delivers is unwrapped into a receive buffer that the
// thread reads under a lock. Replies of all USB links are handled one at a
// time (cSectCheckReadResult). A new USB link does not poll until the connect
// flow turns AskedStatus on.
class TUSBConnection final : public TControllerLink {
public:
    // Builds the link with its port (not opened: the connect flow opens it)
    // and starts the thread.
    static std::shared_ptr<TUSBConnection> Create(int ObjectIndex, int ComPortNum,
                                                  std::string_view Password,
                                                  const TPortNumbering* numbering = nullptr);

    int SocketCreate() { return 0; }
    // Hands the authorisation request over, waits LanCommandHandlingTime on
    // the caller's thread and answers 0 when access was granted, else -1.
    int SocketAuthorize();
    // Stops the thread and closes the port: 0 when closed, else -1.
    int DoCloseSocket() override;

    TComPort& ComPortObj() { return FComPort; }
    int ObjectIndex() const override { return USBObjectIndex; }

    // The port's packet handler: unwraps a chunk into the receive buffer.
    void FPortReadPacket(const std::uint8_t* Packet, std::uint32_t Size, std::uint32_t ErrCode,
                         int ComNumber);

    const int USBObjectIndex;

    // Longest wait of the packet handler for the receive buffer.
    static constexpr int PacketLockTimeoutMs = 50;

private:
    TUSBConnection(int ObjectIndex, int ComPortNum, std::string password,
                   const TPortNumbering* numbering);

    TLinkKind Kind() const override { return TLinkKind::USB; }
    std::uint8_t ConType() const override;
    std::uint8_t AuthorizeIdentification() const override;
    int ConnectTransport() override;
    int SWrite(const TLanCommand& frame) override;
    int SRead(std::vector<std::uint8_t>& ReadBuf) override;
    const std::vector<std::uint8_t>& SentBytes() const override { return WriteBuf; }
    void PollUnanswered() override;
    void HandleReply(const std::vector<std::uint8_t>& buffer, int RCount) override;
    void ReleaseTransport() override;
    void ClearOwnSlot() override;

    std::vector<std::uint8_t> WriteBuf;

    // The receive buffer and its lock (a lock with timed waits).
    TTimedLock EventFPortReadedArray;
    TFrameAssembler FPortReadedArray;
    // The escape state lives across chunks, so an escape split between two
    // reads cannot corrupt a byte.
    TEnvelopeDecoder FDecoder;

    // Declared last: its reader thread, which calls FPortReadPacket, ends
    // before the buffer above goes.
    TComPort FComPort;
};
