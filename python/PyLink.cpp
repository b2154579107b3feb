/*
 * Holds one controller's link and turns what its threads tell into calls that block with a
 * deadline. Link threads write outcomes, poll states and replies into TShared under its Lock and
 * signal Changed; callers sleep in Wait, whose conditions read the same fields. Connect has to
 * succeed before Exchange finds a link to use, and Close gives that link up. FLinkLock guards only
 * the FLink pointer and is not held together with Lock, so the two need no order between them.
 */
#include "PyLink.h"

#include "PyStation.h"

#include "CtlOptions.h"

#include "base/DataPlaces.h"
#include "base/Lang.h"
#include "base/TextNumbers.h"
#include "core/CommonDatas.h"
#include "devices/ConnectFields.h"
#include "devices/ConnectFlow.h"
#include "link/LinkManager.h"
#include "link/PortNumbering.h"
#include "link/USBConnection.h"
#include "protocol/PowerStepStatus.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds CloseLimit = 3s;
// The longest a wait goes without asking whether to stop.
constexpr std::chrono::milliseconds WaitSlice = 20ms;

// The folder of the port links the station numbered, as xqj-ctl finds it.
std::filesystem::path StationPortLinks() {
    // With an error code these calls return an empty path on failure instead of throwing; the
    // search then goes on with what is left.
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::filesystem::path working = std::filesystem::current_path(error);
    return PortLinksFolder(self.parent_path(), working, ProcessEnvironment());
}

} // namespace

bool MotorStands(std::uint16_t status) {
    const TpowerSTEP_STATUS_Byte driver = GETPowerStep_STATUS(status);
    return driver.MOT_STATUS == 0 && driver.BUSY == 1;
}

// What the link's threads tell, kept where a late notice or completion
// still finds it.
struct TPyLink::TShared {
    // Guards every field below, and also the outcome slot that Exchange shares with its
    // completion.
    std::mutex Lock;
    std::condition_variable Changed;
    // Empty until the attempt's link is known; from then on it filters the notices.
    std::optional<TControllerId> Id;
    // The connection attempt.
    bool Connected = false;
    // Set by the attempt's end handler; its presence is what ends the wait in Connect.
    std::optional<TConnectOutcome> Outcome;
    std::string LastMessage;
    std::vector<int> Verdicts;
    // The polls.
    TPyState Latest;
    std::uint64_t Replies = 0; // replies that carried a status word
    TLinkState Replied;        // the state after the newest of them

    void OnNotice(const TLinkNotice& notice) {
        {
            std::lock_guard guard(Lock);
            // While Id is still empty, notices of any link pass, so that nothing said early in the
            // attempt is missed.
            if (Id && notice.Id != *Id)
                return;
            switch (notice.Change) {
            case TLinkChange::Message:
                LastMessage = notice.Text;
                break;
            case TLinkChange::Verdict:
                // Keeps the first 16 and drops the rest, so that a long-lived link cannot grow the
                // list; Connect only searches it for two texts.
                if (Verdicts.size() < 16)
                    Verdicts.push_back(notice.TextNumber);
                break;
            case TLinkChange::CycleDone:
                Latest.State = notice.State;
                // The first finished cycle becomes number 1, which leaves 0 to mean that none has
                // come yet.
                ++Latest.Cycle;
                Latest.At = Clock::now();
                break;
            case TLinkChange::Status:
                Replied = notice.State;
                ++Replies;
                break;
            default:
                break;
            }
        }
        // Signalled after the lock is released, so a woken waiter can take it at once. A change
        // that concerns nobody does no harm: Wait asks its condition again.
        Changed.notify_all();
    }
};

// The subscription copies the shared pointer and not `this`, so a notice still running while the
// object goes finds its state alive. FShared must stay declared before FNotices, because the copy
// is taken while the members are being initialised.
TPyLink::TPyLink()
    : FShared(std::make_shared<TShared>()),
      FNotices([shared = FShared](const TLinkNotice& notice) { shared->OnNotice(notice); }) {}

TPyLink::~TPyLink() {
    Close();
}

// Hands out a counted copy: a caller in the middle of a request keeps the link object alive even
// when Close empties FLink meanwhile.
std::shared_ptr<TControllerLink> TPyLink::Link() const {
    std::lock_guard guard(FLinkLock);
    return FLink;
}

TPyConnectResult TPyLink::Connect(const TPyTarget& target, const TCheck& interrupted) {
    // The same checks, and the same reasons, as xqj-ctl's options.
    std::vector<std::string> args;
    if (!target.Tcp.empty())
        args.insert(args.end(), {"--tcp", target.Tcp});
    if (!target.Serial.empty())
        args.insert(args.end(), {"--serial", target.Serial});
    if (!target.Ports.empty())
        args.insert(args.end(), {"--ports", target.Ports});
    args.insert(args.end(), {"--password", target.Password});
    if (target.ReadDelayMs != -1)
        args.insert(args.end(), {"--read-delay", std::to_string(target.ReadDelayMs)});
    // Completes the command line for the parser. Only the target, the ports folder and the read
    // delay are taken from the result; no status command is run here.
    args.push_back("status");
    std::string error;
    const std::optional<TCtlOptions> options = ParseCtlOptions(args, error);
    if (!options)
        throw std::invalid_argument(error);
    // FName is set below before the attempt starts, so a failed attempt also uses up the object.
    // Arguments refused above leave it empty, and a corrected call may follow.
    if (Open() || !FName.empty())
        throw std::invalid_argument("a link connects once");

    EnsurePyStation();
    // One value for the whole process, not one per link: a delay given here also holds for the
    // other links that read it.
    if (options->ReadDelay > 0)
        SocketReadDelay = options->ReadDelay;
    TRecoveryTarget to;
    to.Password = NormalisePasswordText(target.Password);
    to.Reconnect = false;
    if (options->Transport == TCtlTransport::Tcp) {
        to.Kind = ConTypeEthernet;
        to.Lan.ip = options->Lan.ip;
        to.Lan.port = options->Lan.port;
        FName = CtlTargetName(options->Targets.front());
        if (LinkManager().EthernetLinkTo(to.Lan))
            return {TPyWait::Done, TConnectEnd::ConnectionError,
                    FName + " is connected already in this process"};
    } else {
        to.Kind = ConTypeUSB;
        to.ComNumber = options->ComNumber;
        FName = CtlTargetName(options->Targets.front());
        FNumbering = std::make_unique<TPortNumbering>(
            options->PortsFolder.empty() ? StationPortLinks()
                                         : std::filesystem::path(options->PortsFolder));
        // Ports are numbered only when the wanted one has no link yet; the second look decides
        // whether it exists at all.
        if (!FNumbering->DevicePath(to.ComNumber))
            FNumbering->NumberSystemPorts();
        if (!FNumbering->DevicePath(to.ComNumber))
            return {TPyWait::Done, TConnectEnd::ConnectionError,
                    "no such port (no link " + (FNumbering->Folder() / FName).string() + ")"};
        if (LinkManager().USBLinkTo(to.ComNumber))
            return {TPyWait::Done, TConnectEnd::ConnectionError,
                    FName + " is connected already in this process"};
    }

    // No UI thread: the attempt's handlers run on the link thread.
    const std::shared_ptr<TShared> shared = FShared;
    // Both handlers hold the shared state and not `this`, since either may run on the link thread
    // after Connect has returned.
    const auto connected = [shared](TControllerLink& link) {
        {
            // Also when the attempt ends before AttemptLink below sees it:
            // from here only this link's notices count.
            std::lock_guard guard(shared->Lock);
            shared->Id = link.Identity();
            shared->Connected = true;
        }
        shared->Changed.notify_all();
    };
    const auto done = [shared](const TConnectOutcome& outcome) {
        {
            std::lock_guard guard(shared->Lock);
            shared->Outcome = outcome;
        }
        shared->Changed.notify_all();
    };
    const std::uint64_t number = LinkManager().Connect(ConnectTargetOf(to, FNumbering.get()),
                                                       TConnectHandlers{connected, done});
    // Null when the attempt is over already; the handlers have then told everything needed.
    if (const auto link = LinkManager().AttemptLink(number)) {
        {
            std::lock_guard guard(FShared->Lock);
            FShared->Id = link->Identity();
        }
        // A serial port that did not open is reported now, rather than after the whole timeout.
        // The path read in the message exists: it was checked above.
        if (to.Kind == ConTypeUSB &&
            !std::static_pointer_cast<TUSBConnection>(link)->ComPortObj().Connected()) {
            LinkManager().Abort(number);
            return {TPyWait::Done, TConnectEnd::ConnectionError,
                    "cannot open " + *FNumbering->DevicePath(to.ComNumber)};
        }
    }
    // The link is not watched, because FLink is still null here and Wait would take that for an
    // ended link.
    const TPyWait wait =
        Wait([this] { return FShared->Outcome.has_value(); }, target.Timeout, interrupted, false);
    // Past the deadline the attempt is taken back: its handler then hears Aborted.
    LinkManager().Abort(number);
    std::unique_lock lock(FShared->Lock);
    if (wait == TPyWait::Interrupted)
        return {wait, std::nullopt, "interrupted"};
    if (wait == TPyWait::TimedOut)
        return {wait, std::nullopt,
                FShared->Connected ? "no answer to the authorisation in time"
                                   : "no connection in time"};
    // Wait answered Done, so the outcome is present. It is copied because the lock is given up
    // below while it is still in use.
    const TConnectOutcome outcome = *FShared->Outcome;
    TPyConnectResult result{TPyWait::Done, outcome.End, {}};
    switch (outcome.End) {
    case TConnectEnd::Authorized: {
        // Released before the link is touched: a notice told on this thread would take the same
        // lock again in OnNotice and hang.
        lock.unlock();
        const std::shared_ptr<TControllerLink>& link = outcome.Link;
        link->AskedStatus = true;
        link->AskedCommandsData = false;
        link->AskedAllData = false;
        // Set after the three flags, so that the link starts asking with the choice already made.
        link->SetSocketAction(SocketActionGetState);
        std::lock_guard linkGuard(FLinkLock);
        FLink = link;
        return result;
    }
    case TConnectEnd::AccessNotAllowed:
        result.Reason =
            "the controller refused the password (" + Lang.GetLangAddF(TextAccessNotAllowed) + ")";
        return result;
    default:
        break;
    }
    // The order decides when both verdicts were heard: the access timeout is the one reported.
    for (int text : {TextAccessTimeout, TextReceivedDataLengthError})
        if (std::find(FShared->Verdicts.begin(), FShared->Verdicts.end(), text) !=
            FShared->Verdicts.end()) {
            result.Reason = Lang.GetLangAddF(text);
            return result;
        }
    // From the most to the least exact reason: an error number, then the last message of a link
    // that never came up, then silence after it did.
    if (outcome.Error != 0)
        result.Reason = "connection error: " + std::to_string(outcome.Error);
    else if (!FShared->Connected)
        result.Reason =
            FShared->LastMessage.empty() ? std::string("connection error") : FShared->LastMessage;
    else
        result.Reason = "no answer to the authorisation within the read delay of " +
                        std::to_string(SocketReadDelay.load()) + " ms";
    return result;
}

void TPyLink::Close() {
    std::shared_ptr<TControllerLink> link;
    {
        std::lock_guard guard(FLinkLock);
        // Taking the pointer out under the lock lets just one of several callers close the link;
        // the others find null and return. The slow part follows outside the lock, so Open and
        // Link do not block on it.
        link.swap(FLink);
    }
    if (!link)
        return;
    LinkManager().Drop(link);
    link->WaitFinished(CloseLimit);
}

bool TPyLink::Open() const {
    return Link() != nullptr;
}

// The order of the tests is the rule: a condition that holds wins over an ended link, a passed
// deadline and a stop. With a timeout of 50 ms and no signal, the sleeps end at about 20, 40 and
// 50 ms, with `interrupted` asked after each.
TPyWait TPyLink::Wait(const std::function<bool()>& done, std::chrono::milliseconds timeout,
                      const TCheck& interrupted, bool watchLink) {
    const auto deadline = Clock::now() + timeout;
    // Taken once for the whole wait. When another thread closes the link meanwhile, this copy
    // still shows it through Terminated.
    const auto link = Link();
    std::unique_lock lock(FShared->Lock);
    for (;;) {
        if (done())
            return TPyWait::Done;
        if (watchLink && (!link || link->Terminated()))
            return TPyWait::LinkEnded;
        const auto now = Clock::now();
        if (now >= deadline)
            return TPyWait::TimedOut;
        FShared->Changed.wait_until(lock, std::min(deadline, now + WaitSlice));
        if (done())
            return TPyWait::Done;
        // The check may need the interpreter's lock, and a thread that holds that one may be
        // waiting for this one in State; keeping both here could deadlock.
        lock.unlock();
        const bool stop = interrupted && interrupted();
        lock.lock();
        if (stop)
            return TPyWait::Interrupted;
    }
}

TPyExchange TPyLink::Exchange(const TQueue& queue, std::chrono::milliseconds timeout,
                              const TCheck& interrupted) {
    const auto link = Link();
    TPyExchange exchange;
    if (!link) {
        exchange.Outcome = TRequestOutcome{};
        exchange.Outcome->End = TRequestEnd::NotSent;
        return exchange;
    }
    // Shared with the completion, which may still come after the wait has timed out and this call
    // has returned.
    auto slot = std::make_shared<std::optional<TRequestOutcome>>();
    const std::shared_ptr<TShared> shared = FShared;
    const std::uint32_t number = queue(*link, [shared, slot](const TRequestOutcome& outcome) {
        {
            std::lock_guard guard(shared->Lock);
            *slot = outcome;
        }
        shared->Changed.notify_all();
    });
    // 0 means nothing was queued; whether the slot was filled tells a full queue from refused
    // arguments.
    if (number == 0) {
        // A full queue completes at once; refused arguments never complete.
        std::lock_guard guard(FShared->Lock);
        if (!slot->has_value())
            throw std::invalid_argument("the link refused the request's arguments");
    }
    // Every request the link takes ends in exactly one outcome, also when the
    // link ends: no need to watch the link meanwhile.
    exchange.Wait = Wait([&] { return slot->has_value(); }, timeout, interrupted, false);
    std::lock_guard guard(FShared->Lock);
    // Still empty when the time ran out before any answer, so callers look at Wait before they use
    // it.
    exchange.Outcome = *slot;
    return exchange;
}

TPyState TPyLink::State() const {
    // Copied under the lock, so the state, its cycle number and its time belong together.
    std::lock_guard guard(FShared->Lock);
    return FShared->Latest;
}

TPyWait TPyLink::WaitCycle(std::uint64_t seen, std::chrono::milliseconds timeout,
                           const TCheck& interrupted, TPyState& state) {
    const TPyWait wait =
        Wait([&] { return FShared->Latest.Cycle > seen; }, timeout, interrupted, true);
    // Filled however the wait ended; after a timeout it holds the older cycle, so the result must
    // be looked at first.
    state = TPyLink::State();
    return wait;
}

TPyWait TPyLink::WaitStopped(std::chrono::milliseconds timeout, const TCheck& interrupted,
                             TLinkState& state) {
    // With 7 replies counted at the call, only the 8th or a later one can end the wait, and only
    // if it says the motor stands.
    std::uint64_t seen = 0;
    {
        std::lock_guard guard(FShared->Lock);
        seen = FShared->Replies;
    }
    // Only a reply told after the call counts: the caller's move was
    // answered before, so the controller had taken it when this one left.
    const TPyWait wait =
        Wait([&] { return FShared->Replies > seen && MotorStands(FShared->Replied.Status); },
             timeout, interrupted, true);
    std::lock_guard guard(FShared->Lock);
    state = FShared->Replied;
    return wait;
}
