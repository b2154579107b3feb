#include "link/USBConnection.h"

#include "core/CommonDatas.h"
#include "core/UiThread.h"
#include "core/WindowDirectory.h"
#include "link/Frame.h"
#include "link/PasswordBlock.h"
#include "link/Requests.h"

#include <chrono>
#include <thread>

std::shared_ptr<TUSBConnection> TUSBConnection::Create(int ObjectIndex, int ComPortNum,
                                                       std::string_view Password,
                                                       const TPortNumbering* numbering) {
    std::shared_ptr<TUSBConnection> link(
        new TUSBConnection(ObjectIndex, ComPortNum, NormalizePassword(Password), numbering));
    link->FComPort.SetOnReadPacket(
        [raw = link.get()](const std::uint8_t* packet, std::uint32_t size, std::uint32_t error,
                           int number) { raw->FPortReadPacket(packet, size, error, number); });
    if (!link->FComPort.SetComNumber(ComPortNum))
        UiThread().invoke([ComPortNum] {
            WindowDirectory().PrintMessage("Error connection: wrong COM port number COM" +
                                           std::to_string(ComPortNum));
        });
    link->Start();
    return link;
}

TUSBConnection::TUSBConnection(int ObjectIndex, int ComPortNum, std::string password,
                               const TPortNumbering* numbering)
    : TControllerLink("COM" + std::to_string(ComPortNum), std::move(password), false),
      USBObjectIndex(ObjectIndex), FComPort(ObjectIndex, numbering) {}

std::uint8_t TUSBConnection::ConType() const {
    return ConTypeUSB;
}

std::uint8_t TUSBConnection::AuthorizeIdentification() const {
    return RandomIdentification();
}

int TUSBConnection::SocketAuthorize() {
    HandOverAuthorization();
    if (!FSocketConnected)
        return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(LanCommandHandlingTime.load()));
    return ERROR_OR_COMMAND() == OK_ACCESS ? 0 : -1;
}

int TUSBConnection::DoCloseSocket() {
    ShutThread();
    FComPort.Close();
    FSocketConnected = FComPort.Connected();
    if (FSocketConnected)
        return -1;
    SetSocketAuthorized(-1);
    return 0;
}

int TUSBConnection::ConnectTransport() {
    FSocketConnected = FComPort.Connected();
    if (!FSocketConnected)
        return -1;
    FLastError = 0;
    return 0;
}

void TUSBConnection::FPortReadPacket(const std::uint8_t* Packet, std::uint32_t Size, std::uint32_t,
                                     int) {
    std::unique_lock lock(EventFPortReadedArray, std::chrono::milliseconds(PacketLockTimeoutMs));
    if (!lock)
        return;
    std::vector<std::uint8_t> decoded;
    FDecoder.Feed(std::span(Packet, Size), decoded);
    // Beyond one maximal frame nobody reads, so the rest is dropped; the next
    // request clears the buffer anyway.
    FPortReadedArray.Feed(decoded);
}

int TUSBConnection::SWrite(const TLanCommand& frame) {
    {
        // Whatever arrived before this request belongs to no reply of it.
        std::unique_lock lock(EventFPortReadedArray,
                              std::chrono::milliseconds(SocketReadDelay.load()));
        if (lock)
            FPortReadedArray.Clear();
    }
    WriteBuf = WrapInEnvelope(XorAndPackToBuffer(frame));
    if (AskedAllData)
        DumpBytes("send", WriteBuf, true);
    if (Terminated())
        return -1;
    if (!FComPort.WriteBufferByte(WriteBuf.data(), static_cast<std::uint32_t>(WriteBuf.size())))
        DisconnectFromThread(": connection error");
    return -1;
}

int TUSBConnection::SRead(std::vector<std::uint8_t>& ReadBuf) {
    SleepFor(SocketReadDelay);
    if (Terminated())
        return -1;
    std::unique_lock lock(EventFPortReadedArray, std::chrono::milliseconds(SocketReadDelay.load()));
    if (!lock)
        return -1;
    int result = -1;
    if (auto frame = FPortReadedArray.Next()) {
        ReadBuf = std::move(*frame);
        result = static_cast<int>(ReadBuf.size());
    } else if (FPortReadedArray.Size() >= HeadLength) {
        ReadBuf.assign(FPortReadedArray.Held().begin(),
                       FPortReadedArray.Held().begin() + HeadLength);
        result = static_cast<int>(HeadLength);
    }
    if (AskedAllData && result > 0)
        DumpBytes("Read", std::vector<std::uint8_t>(ReadBuf.begin(), ReadBuf.begin() + result),
                  false);
    return result;
}

void TUSBConnection::PollUnanswered() {
    if (Terminated())
        return;
    HandleReply({}, -1);
    // A serial line may swallow a reply now and then: the controller stays
    // connected and its polls go on.
    if (AskedStatus)
        SetSocketAction(SocketActionGetState);
}

void TUSBConnection::HandleReply(const std::vector<std::uint8_t>& buffer, int RCount) {
    std::lock_guard guard(cSectCheckReadResult);
    CheckReadResult(buffer, RCount);
}

void TUSBConnection::ReleaseTransport() {
    FComPort.Close();
    FSocketConnected = false;
}

void TUSBConnection::ClearOwnSlot() {
    ArrayUSB.ClearSlotIf(static_cast<std::size_t>(USBObjectIndex), this);
}
