#include "CtlSession.h"

#include "base/DataPlaces.h"
#include "base/Lang.h"
#include "base/TextNumbers.h"
#include "core/CommonDatas.h"
#include "devices/ConnectFields.h"
#include "devices/ConnectFlow.h"
#include "link/EthernetConnection.h"
#include "link/Log.h"
#include "link/LogLineText.h"
#include "link/PortNumbering.h"
#include "link/USBConnection.h"
#include "protocol/Reply.h"

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds CloseLimit = 3s;

// The folder of the port links the station numbered, for a tool that may be
// installed beside it or run in a station folder.
std::filesystem::path StationPortLinks() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::filesystem::path working = std::filesystem::current_path(error);
    return PortLinksFolder(self.parent_path(), working, ProcessEnvironment());
}

} // namespace

TCtlSession::TCtlSession(const TCtlOptions& options, TCtlOutput& output)
    : FOptions(options), FOutput(output), FRuntime(RuntimeParts()),
      FNotices([events = Events](const TLinkNotice& notice) { events->OnNotice(notice); }) {
    EventLog().Clear();
    EventLog().SetListener([this](const TLogLine& line, std::string_view sender) {
        Events->OnLogLine(line, sender);
        if (FOptions.Log)
            FOutput.Note(FormatLogLine(line, sender));
    });
}

TCtlSession::~TCtlSession() {
    bool ended = true;
    if (Link) {
        // A link that ended by itself has logged why and left its row.
        if (FRow >= 0 && CommonDatas && !Link->Terminated())
            CommonDatas->DisconnectController2(FRow, "by user");
        else
            Link->DoCloseSocket();
        ended = Link->WaitFinished(CloseLimit);
    }
    ended = FRuntime.StopLinks() && ended;
    Events->Detach();
    Link.reset();
    ArrayControllers.Clear();
    // The listener reaches this session and its output: it goes before they
    // do, also when a link thread still runs (the log takes the listener
    // under its lock, so no call of it is under way after this). The
    // notices' subscription ends with the session; a late notice or
    // completion finds the shared events.
    EventLog().SetListener(nullptr);
    if (!ended) {
        FOutput.Note("xqj-ctl: a link thread did not stop in time");
        FRuntime.LeaveToProcessEnd();
        return;
    }
    FRuntime.FreeShared();
}

TCtlLinkEvents::TClock::time_point TCtlSession::Deadline() const {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(FOptions.TimeoutMs);
}

int TCtlSession::Connect(const std::string& password, const std::string& command) {
    TConnectRequest request;
    request.Password = password;
    if (FOptions.Transport == TCtlTransport::Tcp) {
        request.USB = false;
        request.Lan = LanFieldTexts(GlobalLan_Parameters);
        request.Lan.IP = FormatAddressText(FOptions.Lan.ip);
        request.Lan.Port = std::to_string(FOptions.Lan.port);
    } else {
        if (const int failed = FindPort(command))
            return failed;
        request.Com.PortItemText = std::to_string(FOptions.ComNumber);
    }
    // What the registration applies to the link.
    CommonDatas->AskMotorStatus = true;
    CommonDatas->ShowAllData = FOptions.Dump == TCtlDump::All;
    CommonDatas->ShowCommandData = FOptions.Dump != TCtlDump::None;

    TConnectFlow flow(FNumbering.get());
    std::optional<bool> accepted;
    flow.OnVerdict = [&](bool verdict) { accepted = verdict; };
    flow.Connect(request);
    const TConnectTimer first =
        request.USB ? TConnectTimer::USBConnection : TConnectTimer::EthernetConnection;
    Link = AttemptLink(request.USB, flow.TimerTag(first));
    if (!flow.TimerEnabled(first) || !Link)
        return FailHere(CtlExitConnection, command,
                        flow.Lines().empty() ? std::string("connection error")
                                             : flow.Lines().back());
    Events->Attach(Link);
    ApplyDumpChoice();
    if (request.USB && !std::static_pointer_cast<TUSBConnection>(Link)->ComPortObj().Connected())
        return FailHere(CtlExitConnection, command,
                        "cannot open " + *FNumbering->DevicePath(FOptions.ComNumber));

    // The link's flag falls again when its thread ends; whether it ever rose
    // tells a refused connection from an unanswered authorisation.
    bool connected = false;
    Events->WaitFor(
        [&] {
            connected = connected || Link->SocketConnected();
            for (int i = 0; i < ConnectTimerCount; ++i)
                flow.Tick(static_cast<TConnectTimer>(i));
            return AttemptOver(flow) || Link->Terminated() || VerdictText(TextAccessTimeout) ||
                   VerdictText(TextReceivedDataLengthError);
        },
        Deadline());
    flow.StopTimers();
    if (const int failed = Verdict(command, request.USB, connected, accepted))
        return failed;
    // The verdict is stored before the rest of its reply is carried out (the
    // "access OK" verdict notice among it): the command's exchange begins
    // only after the link has finished with the authorisation, so nothing of
    // the authorisation's pass passes for the command's.
    if (!Events->WaitFor(
            [&] { return Link->SocketActionMode() != SocketActionModeWrite || Link->Terminated(); },
            Deadline()))
        return FailHere(CtlExitConnection, command,
                        "the authorisation's answer was not handled within " +
                            std::to_string(FOptions.TimeoutMs) + " ms");
    return CtlExitOk;
}

TStationRuntimeParts TCtlSession::RuntimeParts() {
    TStationRuntimeParts parts;
    parts.ReadSettings = [this](TCommonDatas&) {
        if (FOptions.ReadDelay > 0)
            SocketReadDelay = FOptions.ReadDelay;
        if (FOptions.ResponseTime > 0)
            SocketResponseTime = FOptions.ResponseTime;
        if (FOptions.HandlingTime > 0)
            LanCommandHandlingTime = FOptions.HandlingTime;
    };
    parts.LinkStopLimit = CloseLimit;
    return parts;
}

std::string TCtlSession::UnansweredText(const std::string& what) const {
    return "no answer to " + what + " within the read delay of " +
           std::to_string(SocketReadDelay.load()) +
           " ms (a slower controller needs a longer --read-delay)";
}

int TCtlSession::FailHere(int exitCode, const std::string& command, const std::string& reason) {
    return FOutput.FailAt(exitCode, command, Endpoint(), reason);
}

std::string TCtlSession::Endpoint() const {
    return FOptions.Transport == TCtlTransport::Tcp
               ? FormatAddressText(FOptions.Lan.ip) + ":" + std::to_string(FOptions.Lan.port)
               : "COM" + std::to_string(FOptions.ComNumber);
}

void TCtlSession::ApplyDumpChoice() {
    Link->AskedAllData = FOptions.Dump == TCtlDump::All;
    Link->AskedCommandsData = FOptions.Dump != TCtlDump::None;
}

std::string TCtlSession::ConnectBoxReason() const {
    const auto messages = Events->ConnectMessages();
    return messages.empty() ? std::string("connection error") : messages.back();
}

int TCtlSession::FindPort(const std::string& command) {
    FNumbering = std::make_unique<TPortNumbering>(
        FOptions.PortsFolder.empty() ? StationPortLinks()
                                     : std::filesystem::path(FOptions.PortsFolder));
    if (!FNumbering->DevicePath(FOptions.ComNumber))
        FNumbering->NumberSystemPorts();
    if (!FNumbering->DevicePath(FOptions.ComNumber))
        return FailHere(CtlExitConnection, command,
                        "no such port (no link " + (FNumbering->Folder() / Endpoint()).string() +
                            ")");
    return CtlExitOk;
}

std::shared_ptr<TControllerLink> TCtlSession::AttemptLink(bool usb, int slot) {
    if (slot < 0)
        return nullptr;
    const auto index = static_cast<std::size_t>(slot);
    if (usb)
        return ArrayUSB.Get(index).value_or(nullptr);
    return ArrayEthernet.Get(index).value_or(nullptr);
}

bool TCtlSession::AttemptOver(const TConnectFlow& flow) {
    for (int i = 0; i < ConnectTimerCount; ++i)
        if (flow.TimerEnabled(static_cast<TConnectTimer>(i)))
            return false;
    return true;
}

bool TCtlSession::VerdictText(int text) const {
    for (int seen : Events->VerdictTexts())
        if (seen == text)
            return true;
    return false;
}

int TCtlSession::Verdict(const std::string& command, bool usb, bool connected,
                         std::optional<bool> accepted) {
    if (accepted == true && Link->ControllersArrayIndex >= 0) {
        FRow = Link->ControllersArrayIndex;
        return CtlExitOk;
    }
    if (accepted == false)
        return FailHere(CtlExitRefused, command,
                        "the controller refused the password (" +
                            Lang.GetLangAddF(TextAccessNotAllowed) + ")");
    for (int text : {TextAccessTimeout, TextReceivedDataLengthError})
        if (VerdictText(text))
            return FailHere(CtlExitRefused, command, Lang.GetLangAddF(text));
    if (!connected)
        return FailHere(CtlExitConnection, command,
                        (Link->Terminated() || usb ? ConnectBoxReason()
                                                   : std::string("no connection in time")));
    if (Link->Terminated())
        return FailHere(CtlExitConnection, command, UnansweredText("the authorisation"));
    return FailHere(CtlExitConnection, command, "no answer to the authorisation in time");
}
