/*
 * Carries one controller's link through a command line. Connect hands a target to the link
 * manager, waits for the attempt to end, and Verdict turns its outcome into an exit status and a
 * listed link. The attempt's handlers run on the link thread while Connect waits on the caller's,
 * so the two meet only in a locked record and in Events. StartPolling uses the link and so needs a
 * successful Connect before it; the destructor closes the link, waits for the threads and frees
 * the shared objects last.
 */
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

// Applies twice on the way down: to the wait for this session's own link, and through RuntimeParts
// to the runtime's stop of its links.
constexpr std::chrono::milliseconds CloseLimit = 3s;

// The folder of the port links the station numbered, for a tool that may be
// installed beside it or run in a station folder.
std::filesystem::path StationPortLinks() {
    // With an error code these calls do not throw: a path that cannot be read comes back empty,
    // and PortLinksFolder is given the empty path.
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::filesystem::path working = std::filesystem::current_path(error);
    return PortLinksFolder(self.parent_path(), working, ProcessEnvironment());
}

} // namespace

// RuntimeParts already runs among the initialisers and its callback reads FOptions, so FOptions
// has to stay declared before FRuntime. The notice callback holds its own share of Events and not
// this session, which lets a late notice arrive after the session is gone.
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
    // Stays true only if each wait below ended in time; it decides whether the shared objects may
    // be freed.
    bool ended = true;
    if (Link) {
        // A link that ended by itself has logged why and left its row.
        if (FRow >= 0 && CommonDatas && !Link->Terminated())
            LinkManager().DisconnectController2(FRow, "by user");
        else
            Link->DoCloseSocket();
        ended = Link->WaitFinished(CloseLimit);
    }
    // StopLinks stands on the left of the && so that it runs even when the wait above has already
    // failed.
    ended = FRuntime.StopLinks() && ended;
    Events->Detach();
    Link.reset();
    // The listener reaches this session and its output: it goes before they
    // do, also when a link thread still runs (the log takes the listener
    // under its lock, so no call of it is under way after this). The
    // notices' subscription ends with the session; a late notice or
    // completion finds the shared events.
    EventLog().SetListener(nullptr);
    // A thread that is still running may use the shared objects, so they are left in place until
    // the process ends.
    if (!ended) {
        FOutput.Note("xqj-ctl: a link thread did not stop in time");
        FRuntime.LeaveToProcessEnd();
        return;
    }
    FRuntime.FreeShared();
}

// Counted afresh from each call: with a limit of 5000 ms, two steps that each ask for a deadline
// get five seconds each.
TCtlLinkEvents::TClock::time_point TCtlSession::Deadline() const {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(FOptions.TimeoutMs);
}

int TCtlSession::Connect(const std::string& password, const std::string& command) {
    TRecoveryTarget target;
    target.Password = NormalisePasswordText(password);
    target.Reconnect = false;
    if (FOptions.Transport == TCtlTransport::Tcp) {
        target.Kind = ConTypeEthernet;
        target.Lan.ip = FOptions.Lan.ip;
        target.Lan.port = FOptions.Lan.port;
    } else {
        // Has to come before the attempt: it creates FNumbering, which the connect target and the
        // message about a port that cannot be opened both use. Over TCP FNumbering stays null.
        if (const int failed = FindPort(command))
            return failed;
        target.Kind = ConTypeUSB;
        target.ComNumber = FOptions.ComNumber;
    }
    // No UI thread here: the attempt's handlers run on the link thread.
    struct TAttempt {
        std::mutex Lock;
        bool Connected = false;
        std::optional<TConnectOutcome> Outcome;
    };
    // Shared with both handlers, so one that runs after this function has returned still finds the
    // record.
    const auto attempt = std::make_shared<TAttempt>();
    const std::uint64_t number = LinkManager().Connect(
        ConnectTargetOf(target, FNumbering.get()),
        TConnectHandlers{[attempt](TControllerLink& link) {
                             // The station's connect flow logs the same.
                             AddLogText2(link.ControllerName(), Lang.GetLangAddF(TextConnected),
                                         LogStatusGood);
                             std::lock_guard guard(attempt->Lock);
                             attempt->Connected = true;
                         },
                         [attempt](const TConnectOutcome& outcome) {
                             std::lock_guard guard(attempt->Lock);
                             attempt->Outcome = outcome;
                         }});
    Link = LinkManager().AttemptLink(number);
    // Empty when the attempt has already ended; Verdict then takes the link from the outcome.
    if (Link) {
        Events->Attach(Link);
        ApplyDumpChoice();
        // A port that did not open is reported at once instead of after the whole time limit. The
        // cast relies on the kind being USB, and the device path is known to exist because
        // FindPort checked it.
        if (target.Kind == ConTypeUSB &&
            !std::static_pointer_cast<TUSBConnection>(Link)->ComPortObj().Connected()) {
            LinkManager().Abort(number);
            return FailHere(CtlExitConnection, command,
                            "cannot open " + *FNumbering->DevicePath(FOptions.ComNumber));
        }
    }
    const auto ended = [&] {
        std::lock_guard guard(attempt->Lock);
        return attempt->Outcome.has_value();
    };
    Events->WaitFor(ended, Deadline());
    // Past the deadline the attempt is taken back: its handler then hears Aborted.
    const bool inTime = ended();
    // The check of inTime must stay before this call: Abort brings an outcome of its own, and a
    // late attempt would then pass for one that ended in time.
    LinkManager().Abort(number);
    std::optional<TConnectOutcome> outcome;
    bool connected = false;
    {
        std::lock_guard guard(attempt->Lock);
        outcome = attempt->Outcome;
        connected = attempt->Connected;
    }
    if (!inTime)
        return FailHere(CtlExitConnection, command,
                        connected ? std::string("no answer to the authorisation in time")
                                  : std::string("no connection in time"));
    // The outcome is present here, since inTime was true only if it had been set.
    return Verdict(command, target.Kind == ConTypeUSB, connected, *outcome);
}

TStationRuntimeParts TCtlSession::RuntimeParts() {
    TStationRuntimeParts parts;
    parts.ReadSettings = [this](TCommonDatas&) {
        // Zero or less means the option was not given and keeps the runtime's value; 500 would
        // replace it. The two below work the same way.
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

void TCtlSession::StartPolling() {
    if (Link->AskedStatus)
        Link->SetSocketAction(SocketActionGetState);
}

// Quotes the delay in force, not the option, which may be 0.
std::string TCtlSession::UnansweredText(const std::string& what) const {
    return "no answer to " + what + " within the read delay of " +
           std::to_string(SocketReadDelay.load()) +
           " ms (a slower controller needs a longer --read-delay)";
}

int TCtlSession::FailHere(int exitCode, const std::string& command, const std::string& reason) {
    return FOutput.FailAt(exitCode, command, Endpoint(), reason);
}

// Also the name of the port's link file that FindPort reports: port 3 gives "COM3" in both places.
std::string TCtlSession::Endpoint() const {
    return FOptions.Transport == TCtlTransport::Tcp
               ? FormatAddressText(FOptions.Lan.ip) + ":" + std::to_string(FOptions.Lan.port)
               : "COM" + std::to_string(FOptions.ComNumber);
}

// All sets both flags, None clears both, and any other choice dumps the commands alone. Called on
// the link as soon as it is known and again once it is authorised, which covers a link Connect did
// not get to see.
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
    // The system's ports are numbered only when the folder lacks this one; the second lookup then
    // decides.
    if (!FNumbering->DevicePath(FOptions.ComNumber))
        FNumbering->NumberSystemPorts();
    if (!FNumbering->DevicePath(FOptions.ComNumber))
        return FailHere(CtlExitConnection, command,
                        "no such port (no link " + (FNumbering->Folder() / Endpoint()).string() +
                            ")");
    return CtlExitOk;
}

bool TCtlSession::VerdictText(int text) const {
    for (int seen : Events->VerdictTexts())
        if (seen == text)
            return true;
    return false;
}

// The order of the checks picks the exit status: a text about the authorisation counts as a
// refusal even if the outcome also carries an error number. After that come the error number, a
// link that never connected, and last a connected one that stayed silent.
int TCtlSession::Verdict(const std::string& command, bool usb, bool connected,
                         const TConnectOutcome& outcome) {
    switch (outcome.End) {
    case TConnectEnd::Authorized:
        // The handlers run on the link thread: the attempt may have ended
        // before AttemptLink looked, and the events would then follow no
        // link, taking an unanswered request for one answered without a
        // result.
        Link = outcome.Link;
        Events->Attach(Link);
        AddLogText2(Link->ControllerName(),
                    Lang.GetLangAddF(usb ? TextAuthorizedUsb : TextAuthorized), LogStatusGood);
        // The row tells the destructor to disconnect through the link manager; while it is -1 the
        // socket is closed directly.
        FRow = AddControllerToArray(Link);
        Link->AskedStatus = true;
        ApplyDumpChoice();
        return CtlExitOk;
    case TConnectEnd::AccessNotAllowed:
        return FailHere(CtlExitRefused, command,
                        "the controller refused the password (" +
                            Lang.GetLangAddF(TextAccessNotAllowed) + ")");
    default:
        break;
    }
    for (int text : {TextAccessTimeout, TextReceivedDataLengthError})
        if (VerdictText(text))
            return FailHere(CtlExitRefused, command, Lang.GetLangAddF(text));
    if (outcome.Error != 0)
        return FailHere(CtlExitConnection, command,
                        usb ? "Connection error: " + std::to_string(outcome.Error)
                            : Lang.GetLangAddF(TextSocketStartupError) +
                                  std::to_string(outcome.Error));
    if (!connected)
        return FailHere(CtlExitConnection, command, ConnectBoxReason());
    return FailHere(CtlExitConnection, command, UnansweredText("the authorisation"));
}
