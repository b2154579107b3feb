#include "link/EthernetConnection.h"

#include "core/CommonDatas.h"
#include "link/Deadline.h"
#include "link/Frame.h"
#include "link/PasswordBlock.h"

#include <algorithm>
#include <array>

namespace {

// Longest wait for a frame to leave; a healthy socket takes none of it.
constexpr int SendTimeoutMs = 1000;

} // namespace

std::shared_ptr<TEthernetConnection> TEthernetConnection::Create(int ObjectIndex,
                                                                 const TLan_Parameters& LanParams,
                                                                 std::string_view Password) {
    TLan_Parameters address;
    address.ip = LanParams.ip;
    address.port = LanParams.port;
    const std::string name = FormatAddressText(address.ip) + ": " + std::to_string(address.port);
    std::shared_ptr<TEthernetConnection> link(
        new TEthernetConnection(ObjectIndex, address, name, NormalizePassword(Password)));
    if (const int error = link->FSocket.Create(); error != 0) {
        link->RecordSocketError(error);
        return link;
    }
    link->Start();
    return link;
}

TEthernetConnection::TEthernetConnection(int ObjectIndex, const TLan_Parameters& LanParams,
                                         std::string name, std::string password)
    : TControllerLink(std::move(name), std::move(password), true), EthernetObjectIndex(ObjectIndex),
      FLan_Parameters(LanParams) {}

std::uint8_t TEthernetConnection::ConType() const {
    return ConTypeEthernet;
}

std::uint8_t TEthernetConnection::AuthorizeIdentification() const {
    return EthernetAuthorizeIdentification;
}

std::string TEthernetConnection::IPText() const {
    return FormatAddressText(FLan_Parameters.ip);
}

std::uint8_t TEthernetConnection::GetIPNumber(int Index) const {
    return Index >= 0 && Index < 4 ? FLan_Parameters.ip[static_cast<std::size_t>(Index)] : 0;
}

void TEthernetConnection::SocketAuthorize() {
    HandOverAuthorization();
}

int TEthernetConnection::DoCloseSocket() {
    ShutThread();
    return FSocket.Shutdown();
}

int TEthernetConnection::ConnectTransport() {
    const int error =
        FSocket.Connect(IPText(), FLan_Parameters.port,
                        TDeadline(std::chrono::milliseconds(ConnectTimeoutMs)), TerminatedFlag());
    FSocketConnected = error == 0;
    if (error != 0)
        RecordSocketError(error);
    else
        FLastError = 0;
    return error;
}

void TEthernetConnection::AfterConnect() {
    // Takes whatever the controller says on connection.
    std::vector<std::uint8_t> greeting;
    SRead(greeting);
}

int TEthernetConnection::SWrite(const TLanCommand& frame) {
    WriteBuf = XorAndPackToBuffer(frame);
    if (AskedAllData)
        DumpBytes("send", WriteBuf, false);
    const int sent = FSocket.Send(WriteBuf, TDeadline(std::chrono::milliseconds(SendTimeoutMs)));
    if (sent <= 0) {
        RecordSocketError(FSocket.LastError());
        return -1;
    }
    return sent;
}

bool TEthernetConnection::ReceiveFrame(const TDeadline& deadline) {
    // Asks for no more than the frame lacks, so the next reply stays in the
    // socket for the next read.
    std::array<std::uint8_t, 1024> chunk;
    while (const std::size_t missing = FReceived.Missing()) {
        const int n =
            FSocket.Receive(std::span(chunk).first(std::min(missing, chunk.size())), deadline);
        if (n == 0)
            return false;
        if (n < 0) {
            if (FSocket.LastError() != 0)
                RecordSocketError(FSocket.LastError());
            return true;
        }
        FReceived.Feed(std::span(chunk).first(static_cast<std::size_t>(n)));
    }
    return true;
}

int TEthernetConnection::SRead(std::vector<std::uint8_t>& ReadBuf) {
    ReadBuf.assign(HeadLength, 0);
    SleepFor(SocketReadDelay);
    int result = -1;
    const int waiting = FSocket.BytesWaiting();
    if (waiting < 0)
        RecordSocketError(FSocket.LastError());
    else if (waiting == 0 && FSocket.PeerClosed())
        DisconnectFromThread(": controller closed the connection");
    if (waiting > 0) {
        // What TCP delivers in several segments is gathered until the reply is
        // whole or another SocketReadDelay has passed.
        const TDeadline deadline(std::chrono::milliseconds(SocketReadDelay.load()));
        FReceived.Clear();
        const bool open = ReceiveFrame(deadline);
        std::size_t count = FReceived.Size();
        if (open && count >= HeadLength && FReceived.Missing() > 0)
            DisconnectFromThread(": connection error");
        if (!open) {
            DisconnectFromThread(": controller closed the connection");
            count = 0;
        }
        ReadBuf.assign(FReceived.Held().begin(), FReceived.Held().end());
        ReadBuf.resize(count + FReceived.Missing());
        result = count > 0 ? static_cast<int>(count) : -1;
    }
    if (AskedAllData && result > 0)
        DumpBytes("Read", std::vector<std::uint8_t>(ReadBuf.begin(), ReadBuf.begin() + result),
                  false);
    return result;
}

void TEthernetConnection::PollUnanswered() {
    DisconnectFromThread(": connection error");
}

void TEthernetConnection::AfterPass() {
    FLastError = FSocket.LastError();
}

void TEthernetConnection::ReleaseTransport() {
    if (FSocketConnected && FSocket.Shutdown() == 0)
        FSocketConnected = false;
    FSocket.Close();
}

void TEthernetConnection::ClearOwnSlot() {
    ArrayEthernet.ClearSlotIf(static_cast<std::size_t>(EthernetObjectIndex), this);
}
