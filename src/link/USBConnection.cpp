#include "link/USBConnection.h"

#include "core/CommonDatas.h"
#include "core/UiThread.h"
#include "link/Deadline.h"
#include "link/SerialTransport.h"
#include "protocol/Frame.h"
#include "protocol/PasswordBlock.h"
#include "protocol/Requests.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <deque>

std::shared_ptr<TUSBConnection> TUSBConnection::Create(int ComPortNum, std::string_view Password,
                                                       const TPortNumbering* numbering) {
    std::shared_ptr<TUSBConnection> link(new TUSBConnection(ComPortNum, Password, numbering));
    link->FTransport = std::make_shared<TSerialTransport>(link->FComPort);
    if (!link->FComPort.SetComNumber(ComPortNum))
        link->PrintMessage("Error connection: wrong COM port number COM" +
                           std::to_string(ComPortNum));
    link->Start();
    return link;
}

std::shared_ptr<TUSBConnection> TUSBConnection::Create(int ComPortNum, std::string_view Password,
                                                       std::shared_ptr<ITransport> transport) {
    std::shared_ptr<TUSBConnection> link(new TUSBConnection(ComPortNum, Password, nullptr));
    link->FTransport = std::move(transport);
    // Only names the port the link stands for: the port itself stays closed.
    link->FComPort.SetComNumber(ComPortNum);
    link->Start();
    return link;
}

TUSBConnection::TUSBConnection(int ComPortNum, std::string_view password,
                               const TPortNumbering* numbering)
    : TControllerLink("COM" + std::to_string(ComPortNum), NormalizePassword(password), false),
      FComPort(numbering) {
    SetIdentity(ControllerName());
}

std::uint8_t TUSBConnection::ConType() const {
    return ConTypeUSB;
}

std::uint8_t TUSBConnection::AuthorizeIdentification() const {
    return RandomIdentification();
}

int TUSBConnection::DoCloseSocket() {
    ShutThread();
    FSocketConnected = FTransport->Shutdown().Failed();
    if (FSocketConnected)
        return -1;
    SetSocketAuthorized(-1);
    return 0;
}

int TUSBConnection::ConnectTransport() {
    FSocketConnected =
        !FTransport->Connect(TDeadline(std::chrono::milliseconds(0)), TerminatedFlag()).Failed();
    if (!FSocketConnected)
        return -1;
    FLastError = 0;
    return 0;
}

void TUSBConnection::TakeArrived(const TDeadline& first) {
    // Bounded in time, so a line that never falls silent cannot hold the thread.
    const TDeadline limit(std::chrono::milliseconds(SocketReadDelay.load()));
    std::array<std::uint8_t, 1024> chunk;
    std::vector<std::uint8_t> decoded;
    const TDeadline now(std::chrono::milliseconds(0));
    for (const TDeadline* wait = &first; !limit.Expired(); wait = &now) {
        const TTransportRead read = FTransport->Read(chunk, *wait);
        if (read.Count == 0)
            return;
        decoded.clear();
        FDecoder.Feed(std::span(chunk).first(read.Count), decoded);
        // Beyond one maximal frame nobody reads, so the rest is dropped; the
        // next request clears the buffer anyway.
        FPortReadedArray.Feed(decoded);
    }
}

int TUSBConnection::SWrite(const TLanCommand& frame) {
    // Whatever arrived before this request belongs to no reply of it.
    TakeArrived(TDeadline(std::chrono::milliseconds(0)));
    FPortReadedArray.Clear();
    WriteBuf = WrapInEnvelope(XorAndPackToBuffer(frame));
    if (AskedAllData)
        DumpBytes("send", WriteBuf, true);
    if (Terminated())
        return -1;
    if (FTransport->Write(WriteBuf, TDeadline(std::chrono::milliseconds(TComPort::WriteLimitMs)))
            .Failed()) {
        DisconnectFromThread(": connection error");
        return -1;
    }
    return static_cast<int>(WriteBuf.size());
}

int TUSBConnection::SRead(std::vector<std::uint8_t>& ReadBuf) {
    // Whole frames are taken out as they come, until the awaited one is among
    // them or SocketReadDelay has passed.
    const TDeadline limit(std::chrono::milliseconds(SocketReadDelay.load()));
    const std::uint8_t expected = ExpectedIdentification();
    std::deque<std::vector<std::uint8_t>> frames;
    const auto awaitedCame = [&] {
        while (auto frame = FPortReadedArray.Next())
            frames.push_back(std::move(*frame));
        return std::any_of(frames.begin(), frames.end(),
                           [&](const auto& frame) { return frame[3] == expected; });
    };
    while (!awaitedCame() && !limit.Expired() && !Terminated())
        TakeArrived(limit);
    if (Terminated())
        return -1;
    int result = -1;
    // A late reply to an earlier request may come first on the line: it is
    // dropped, and the one this request waits for may be right behind it. A
    // foreign frame with none behind it goes on, to be dropped as such.
    while (frames.size() > 1 && frames.front()[3] != expected) {
        NoteForeignReply(frames.front()[3]);
        frames.pop_front();
    }
    if (!frames.empty()) {
        ReadBuf = std::move(frames.front());
        result = static_cast<int>(ReadBuf.size());
    } else if (FPortReadedArray.Size() > 0) {
        // A reply that stopped short, down to a byte, is one of no use, not none.
        const std::size_t count = std::min(FPortReadedArray.Size(), HeadLength);
        ReadBuf.assign(FPortReadedArray.Held().begin(), FPortReadedArray.Held().begin() + count);
        result = static_cast<int>(count);
    }
    if (AskedAllData && result > 0)
        DumpBytes("Read", std::vector<std::uint8_t>(ReadBuf.begin(), ReadBuf.begin() + result),
                  false);
    return result;
}

void TUSBConnection::PollUnanswered() {
    if (Terminated())
        return;
    HandleReply({}, -1, 0);
    // A serial line may swallow a reply now and then: the controller stays
    // connected and its polls go on.
    if (AskedStatus)
        SetSocketAction(SocketActionGetState);
}

TReplyDescription TUSBConnection::HandleReply(const std::vector<std::uint8_t>& buffer, int RCount,
                                              std::uint8_t expected) {
    std::lock_guard guard(cSectCheckReadResult);
    return CheckReadResult(buffer, RCount, expected);
}

void TUSBConnection::ReleaseTransport() {
    FTransport->Close();
    FSocketConnected = false;
}
