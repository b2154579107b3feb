#include "link/EthernetConnection.h"

#include "core/CommonDatas.h"
#include "link/Deadline.h"
#include "link/TcpSocket.h"
#include "protocol/Frame.h"
#include "protocol/PasswordBlock.h"

#include <algorithm>
#include <array>

namespace {

// Longest wait for a frame to leave; a healthy socket takes none of it.
constexpr int SendTimeoutMs = 1000;

TLan_Parameters AddressOnly(const TLan_Parameters& LanParams) {
    TLan_Parameters address;
    address.ip = LanParams.ip;
    address.port = LanParams.port;
    return address;
}

} // namespace

std::shared_ptr<TEthernetConnection> TEthernetConnection::Create(const TLan_Parameters& LanParams,
                                                                 std::string_view Password) {
    auto socket = std::make_shared<TTcpSocket>(FormatAddressText(LanParams.ip), LanParams.port);
    std::shared_ptr<TEthernetConnection> link(
        new TEthernetConnection(AddressOnly(LanParams), Password, socket));
    if (const int error = socket->Create(); error != 0) {
        link->RecordSocketError(error);
        return link;
    }
    link->Start();
    return link;
}

std::shared_ptr<TEthernetConnection>
TEthernetConnection::Create(const TLan_Parameters& LanParams, std::string_view Password,
                            std::shared_ptr<ITransport> transport) {
    std::shared_ptr<TEthernetConnection> link(
        new TEthernetConnection(AddressOnly(LanParams), Password, std::move(transport)));
    link->Start();
    return link;
}

TEthernetConnection::TEthernetConnection(const TLan_Parameters& LanParams,
                                         std::string_view password,
                                         std::shared_ptr<ITransport> transport)
    : TControllerLink(FormatAddressText(LanParams.ip) + ": " + std::to_string(LanParams.port),
                      NormalizePassword(password), true),
      FLan_Parameters(LanParams), FTransport(std::move(transport)) {
    SetIdentity(ControllerName());
}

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

int TEthernetConnection::DoCloseSocket() {
    ShutThread();
    const TTransportError error = FTransport->Shutdown();
    if (error.Kind == TTransportFault::NotOpen)
        return -1;
    return error.Code;
}

int TEthernetConnection::ConnectTransport() {
    const TTransportError error = FTransport->Connect(
        TDeadline(std::chrono::milliseconds(ConnectTimeoutMs)), TerminatedFlag());
    FSocketError = error.Code;
    FSocketConnected = !error.Failed();
    if (error.Failed()) {
        RecordSocketError(error.Code);
        return -1;
    }
    FLastError = 0;
    return 0;
}

void TEthernetConnection::DiscardWaiting() {
    // Bounded in time, so a peer that never falls silent cannot hold the thread.
    const TDeadline limit(std::chrono::milliseconds(SocketReadDelay.load()));
    std::array<std::uint8_t, 1024> chunk;
    std::size_t discarded = 0;
    // At least one look, however late this thread gets to run.
    do {
        const TTransportRead read =
            FTransport->Read(chunk, TDeadline(std::chrono::milliseconds(0)));
        if (read.Count == 0)
            break;
        discarded += read.Count;
    } while (!limit.Expired());
    if (discarded > 0)
        AddLogTextInt(ControllerName(),
                      "discarded " + std::to_string(discarded) +
                          " bytes received before the request",
                      LogStatusNormal);
}

int TEthernetConnection::SWrite(const TLanCommand& frame) {
    // Whatever waits belongs to no reply of this request: an extra frame
    // would otherwise pass for the answer to every later one.
    DiscardWaiting();
    WriteBuf = XorAndPackToBuffer(frame);
    if (AskedAllData)
        DumpBytes("send", WriteBuf, false);
    const TTransportError error =
        FTransport->Write(WriteBuf, TDeadline(std::chrono::milliseconds(SendTimeoutMs)));
    FSocketError = error.Code;
    if (error.Failed()) {
        RecordSocketError(error.Code);
        return -1;
    }
    return static_cast<int>(WriteBuf.size());
}

bool TEthernetConnection::ReceiveFrame(const TDeadline& deadline) {
    // Asks for no more than the frame lacks, so the next reply stays in the
    // socket for the next read.
    std::array<std::uint8_t, 1024> chunk;
    while (const std::size_t missing = FReceived.Missing()) {
        const TTransportRead read =
            FTransport->Read(std::span(chunk).first(std::min(missing, chunk.size())), deadline);
        FSocketError = read.Error.Code;
        if (read.Error.Kind == TTransportFault::Closed)
            return false;
        if (read.Error.Failed()) {
            if (read.Error.Code != 0)
                RecordSocketError(read.Error.Code);
            return true;
        }
        FReceived.Feed(std::span(chunk).first(read.Count));
    }
    return true;
}

int TEthernetConnection::ReadFrame(const TDeadline& begins, std::vector<std::uint8_t>& ReadBuf) {
    ReadBuf.assign(HeadLength, 0);
    FReceived.Clear();
    std::array<std::uint8_t, HeadLength> first;
    const TTransportRead arrived = FTransport->Read(first, begins);
    if (arrived.Count == 0) {
        if (arrived.Error.Kind != TTransportFault::Closed &&
            arrived.Error.Kind != TTransportFault::System)
            return 0;
        DisconnectFromThread(": controller closed the connection");
        return -1;
    }
    FSocketError = 0;
    FReceived.Feed(std::span(first).first(arrived.Count));
    const bool open =
        ReceiveFrame(TDeadline(begins.End() + std::chrono::milliseconds(SocketReadDelay.load())));
    std::size_t count = FReceived.Size();
    if (open && count >= HeadLength && FReceived.Missing() > 0)
        DisconnectFromThread(": connection error");
    if (!open) {
        DisconnectFromThread(": controller closed the connection");
        count = 0;
    }
    ReadBuf.assign(FReceived.Held().begin(), FReceived.Held().end());
    ReadBuf.resize(count + FReceived.Missing());
    return count > 0 ? static_cast<int>(count) : -1;
}

int TEthernetConnection::SRead(std::vector<std::uint8_t>& ReadBuf) {
    // The reply must begin within SocketReadDelay: nothing by then, or a peer
    // that has gone, is no reply. One that has begun is gathered until it is
    // whole or another SocketReadDelay has passed.
    const TDeadline begins(std::chrono::milliseconds(SocketReadDelay.load()));
    const std::uint8_t expected = ExpectedIdentification();
    int result = ReadFrame(begins, ReadBuf);
    // A frame the controller sent unasked (a greeting, a late answer) may come
    // ahead of the awaited one: it is dropped, and the reply may be right
    // behind it, until SocketReadDelay has passed (a peer that never falls
    // silent cannot hold the thread). A foreign frame with none behind it
    // goes on, to be dropped as such.
    std::vector<std::uint8_t> foreign;
    while (result > 0 && FReceived.Missing() == 0 && ReadBuf[3] != expected && !begins.Expired()) {
        if (!foreign.empty())
            NoteForeignReply(foreign[3]);
        foreign.swap(ReadBuf);
        result = ReadFrame(begins, ReadBuf);
    }
    if (result == 0 && !foreign.empty()) {
        ReadBuf.swap(foreign);
        result = static_cast<int>(ReadBuf.size());
    } else if (!foreign.empty()) {
        NoteForeignReply(foreign[3]);
    }
    if (result == 0)
        result = -1;
    if (AskedAllData && result > 0)
        DumpBytes("Read", std::vector<std::uint8_t>(ReadBuf.begin(), ReadBuf.begin() + result),
                  false);
    return result;
}

void TEthernetConnection::PollUnanswered() {
    DisconnectFromThread(": connection error");
}

void TEthernetConnection::AfterPass() {
    FLastError = FSocketError;
}

void TEthernetConnection::ReleaseTransport() {
    if (FSocketConnected && !FTransport->Shutdown().Failed())
        FSocketConnected = false;
    FTransport->Close();
}
