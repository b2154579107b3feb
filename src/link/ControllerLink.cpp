/*
 * Runs one controller's connection on a thread of its own that polls the controller's state and
 * sends queued requests. Execute follows FSocketAction; Enqueue hands requests over under
 * FHandOverLock, and PaceUntil serves them between polls, so one exchange is under way at a time.
 * Replies pass through CheckReadResult, which updates FMirror and decides whether polling goes on.
 * Notices, completions and the end handler are posted to the UI thread. When the loop ends,
 * requests still queued are completed as not sent before the end is told.
 */
#include "link/ControllerLink.h"

#include "base/Lang.h"
#include "core/CommonDatas.h"
#include "core/UiThread.h"
#include "link/Log.h"
#include "protocol/Requests.h"

#include <algorithm>
#include <array>
#include <map>
#include <thread>
#include <utility>

// Holds back the polls of every link at once; queued requests are still served.
std::atomic<bool> PollsSuspended{false};

namespace {

std::atomic<std::uint32_t> LastRequestNumber{0};

// The atomic increment gives threads that ask at the same moment different numbers. They are never
// 0, which the sending methods return for a request that was not queued.
std::uint32_t NextRequestNumber() {
    std::uint32_t number = ++LastRequestNumber;
    if (number == 0) // after a wrap-around; 0 means no request
        number = ++LastRequestNumber;
    return number;
}

// Relies on the order of the codes: those from ERROR_ACCESS to END_PROGRAMS, both ends included,
// count as refusals.
bool IsRefusal(std::uint8_t code) {
    return code >= ERROR_ACCESS && code <= END_PROGRAMS;
}

// An index of 0 or more selects a text of the language in use; a negative one selects the fixed
// text.
std::string LogMessageText(const TLogMessage& log) {
    return log.LangIndex >= 0 ? Lang.GetLangAddF(log.LangIndex) : log.FixedText;
}

} // namespace

TControllerId ControllerIdentity(std::uint8_t kind, const std::string& address) {
    // Never destroyed: a link thread may ask while the process ends.
    static auto* const lock = new std::mutex;
    static auto* const serials = new std::map<std::pair<std::uint8_t, std::string>, std::uint32_t>;
    std::lock_guard guard(*lock);
    auto [it, added] = serials->try_emplace({kind, address}, 0);
    // The size after insertion is the serial: the first pair gets 1, the second 2. Nothing is
    // erased from the map, so no serial comes twice, and a pair seen before keeps its own when a
    // link to it is made again.
    if (added)
        it->second = static_cast<std::uint32_t>(serials->size());
    return {kind, address, it->second};
}

TControllerLink::TControllerLink(std::string controllerName, std::string password, bool askedStatus)
    : AskedStatus(askedStatus), FPassword(std::move(password)),
      FControllerName(std::move(controllerName)) {}

void TControllerLink::Start() {
    FStarted = true;
    // The thread holds a shared pointer to the link, so the object lives until the thread is done
    // even if its other owners let go. The link must therefore already be owned by a shared_ptr
    // when Start is called.
    std::thread([self = shared_from_this()] {
        self->Execute();
        self->Destroy();
        // Told before the waiters wake: whoever waited for the end finds it
        // on its way to the UI thread.
        self->TellEnd();
        {
            // Set under the lock WaitFinished tests it with, so the wake cannot fall between that
            // test and the wait.
            std::lock_guard guard(self->FSleepLock);
            self->FFinished = true;
        }
        self->FSleepWake.notify_all();
    }).detach();
}

// The callback is stored before the action is set, because the thread may begin to connect at
// once. It is taken out when used, so it reports one attempt.
void TControllerLink::SocketConnect(std::function<void(bool connected)> connected) {
    {
        std::lock_guard guard(FEndLock);
        FConnected = std::move(connected);
    }
    SetSocketAction(SocketActionConnect);
}

void TControllerLink::OnEnd(TEndHandler handler) {
    std::string why;
    {
        std::lock_guard guard(FEndLock);
        FEndHandler = std::move(handler);
        // TellEnd sets FEnded and copies the handler under this same lock. A handler is therefore
        // posted there if it came before the end and here if it came after, not by both.
        if (!FEnded || !FEndHandler)
            return;
        why = FLostWhy;
    }
    // The thread ended before anyone listened.
    UiThread().post(
        [self = shared_from_this(), handler = FEndHandler, why] { handler(self, why); });
}

void TControllerLink::TellEnd() {
    TEndHandler handler;
    std::string why;
    {
        std::lock_guard guard(FEndLock);
        FEnded = true;
        handler = FEndHandler;
        why = FLostWhy;
    }
    if (handler)
        UiThread().post(
            [self = shared_from_this(), handler = std::move(handler), why] { handler(self, why); });
}

// False means the thread was still at work when the limit ran out. Waiting does not ask the link
// to stop; Terminate does that.
bool TControllerLink::WaitFinished(std::chrono::milliseconds limit) {
    std::unique_lock lock(FSleepLock);
    return FSleepWake.wait_for(lock, limit, [this] { return FFinished; });
}

void TControllerLink::ShutThread() {
    SetSocketAction(SocketActionWait);
    Terminate();
}

// Only asks the thread to stop and returns at once; an exchange under way may still finish.
void TControllerLink::Terminate() {
    FSocketAction = SocketActionWait;
    {
        // Changed under the sleep lock, so a thread that has just found the flag false is already
        // waiting when the wake comes.
        std::lock_guard guard(FSleepLock);
        FTerminated = true;
    }
    FSleepWake.notify_all();
}

// --- the thread ---

void TControllerLink::Execute() {
    // The tests below are not exclusive: an action set in one block, such as the return to polling
    // after idling, is taken up further down in the same pass.
    while (!FTerminated) {
        if (FSocketAction == SocketActionWait) {
            FSocketActionMode = SocketActionModeWait;
            IdleFor(std::chrono::milliseconds(SocketResponseTime.load()));
            // Set by NoteStoppedPolling. The idle time stands in for the pause between cycles, and
            // the exchange makes the flag restart the polls once.
            if (std::exchange(FResumePolling, false) && AskedStatus && !FTerminated)
                SetSocketAction(SocketActionGetState);
        }
        if (FSocketAction == SocketActionGetState) {
            FSocketActionMode = SocketActionModeGetState;
            const Clock::time_point cycleStart = Clock::now();
            PollCycle();
            // The cycle's last poll has its SocketReadDelay too, then the pause;
            // a cycle without polls still pauses.
            const std::chrono::milliseconds pause(SocketResponseTime.load());
            // With a read delay of 50, a pause of 200 and the last poll sent 300 ms into the
            // cycle, the wait ends 550 ms after the cycle began. Requests are served meanwhile.
            PaceUntil(std::max(FLastPollStart + std::chrono::milliseconds(SocketReadDelay.load()),
                               cycleStart) +
                      pause);
            // A cycle a reply of no use stopped: the pause is over, the next one begins.
            if (std::exchange(FResumePolling, false) && AskedStatus && !FTerminated)
                SetSocketAction(SocketActionGetState);
        }
        if (FSocketAction == SocketActionConnect) {
            FSocketActionMode = SocketActionModeConnect;
            // Back to waiting before the attempt, so an action set while the connection is being
            // made is not overwritten afterwards.
            FSocketAction = SocketActionWait;
            const bool connected = ConnectTransport() == 0;
            if (connected) {
                // Counts as an answer, so the first request also keeps LeastRequestGap from the
                // moment of connecting.
                FLastAnswer = Clock::now();
            } else if (!FTerminated) {
                PrintMessage(Lang.GetLangAddF(TextConnectionError));
                // The operator must see which controller failed, and that it failed.
                AddLogTextInt(FControllerName, Lang.GetLangAddF(TextConnectionError),
                              LogStatusError);
                Terminate();
            }
            std::function<void(bool)> told;
            {
                std::lock_guard guard(FEndLock);
                told = std::exchange(FConnected, nullptr);
            }
            if (told)
                UiThread().post([told = std::move(told), connected] { told(connected); });
        }
        if (FSocketAction == SocketActionWrite) {
            FSocketActionMode = SocketActionModeWrite;
            if (FQueued > 0) {
                // Sends the first request once the least gap has passed.
                PaceUntil(FLastAnswer + std::chrono::milliseconds(LeastRequestGap.load()));
            } else {
                // Looked at again under the lock: Enqueue changes queue and action together under
                // it, so a request that has just arrived is not left behind by a return to
                // waiting.
                std::lock_guard guard(FHandOverLock);
                if (FQueue.empty() && FSocketAction == SocketActionWrite)
                    FSocketAction = SocketActionWait;
            }
        }
        AfterPass();
    }
}

// Waits until `due` and serves requests meanwhile, each at least LeastRequestGap after the last
// answer. With an answer at 1000 and a gap of 20, a request queued at 1005 goes out at 1020, and
// the wait for a `due` of 1100 then goes on. A request still held by the gap when `due` comes does
// not delay the return.
void TControllerLink::PaceUntil(Clock::time_point due) {
    while (!FTerminated) {
        const Clock::time_point sendAt =
            FLastAnswer + std::chrono::milliseconds(LeastRequestGap.load());
        const bool queued = FQueued > 0;
        const Clock::time_point now = Clock::now();
        if (queued && now >= sendAt) {
            ServeRequest();
            FollowMotion();
            continue;
        }
        if (now >= due)
            return;
        std::unique_lock lock(FSleepLock);
        // With a request already queued the wait must not test FQueued: it would end at once,
        // again and again, until the gap is over.
        if (queued)
            FSleepWake.wait_until(lock, std::min(due, sendAt),
                                  [this] { return FTerminated.load(); });
        else
            FSleepWake.wait_until(lock, due, [this] { return FTerminated || FQueued > 0; });
    }
}

void TControllerLink::IdleFor(std::chrono::milliseconds span) {
    std::unique_lock lock(FSleepLock);
    FSleepWake.wait_for(lock, span, [this] {
        return FTerminated || FQueued > 0 || FSocketAction != SocketActionWait;
    });
}

// Carries the oldest request through its whole exchange. True means one was taken from the queue,
// whatever became of it.
bool TControllerLink::ServeRequest() {
    {
        std::lock_guard guard(FHandOverLock);
        if (FQueue.empty())
            return false;
        // Out of the queue before it is sent, so EndQueued cannot complete it a second time.
        FInFlight = std::move(FQueue.front());
        FQueue.pop_front();
        // A copy of the queue's size that the waits can test without taking FHandOverLock.
        FQueued = FQueue.size();
    }
    // The mode tells watchers whose pass a report belongs to, also when the
    // request goes out between two polls.
    const std::uint8_t mode = FSocketActionMode.exchange(SocketActionModeWrite);
    TRequest& request = *FInFlight;
    FExpected = request.Frame.CMD_Identification;
    SWrite(request.Frame);
    const bool dumpExchange = AskedCommandsData && !AskedAllData;
    if (dumpExchange)
        DumpBytes("send", SentBytes(), Kind() == TLinkKind::USB);
    const int RCount = SRead(ReadBufCMD);
    FLastAnswer = Clock::now();
    // A read of -1 ends the link, not just this request. The outcome is LinkLost if the link was
    // already closing and NoAnswer otherwise.
    if (RCount == -1) {
        // A link the station closes meanwhile has nothing to report.
        const bool closing = FTerminated;
        if (!closing)
            AddLogTextInt(FControllerName, ": connection error", LogStatusError);
        Complete(request,
                 OutcomeOf(request, closing ? TRequestEnd::LinkLost : TRequestEnd::NoAnswer));
        FInFlight.reset();
        Terminate();
        FSocketActionMode = mode;
        return true;
    }
    const TReplyDescription reply =
        HandleReply(ReadBufCMD, RCount, request.Frame.CMD_Identification);
    if (dumpExchange)
        DumpBytes("Read",
                  std::vector<std::uint8_t>(ReadBufCMD.begin(), ReadBufCMD.begin() + RCount),
                  false);
    TRequestOutcome outcome = AnswerOf(request, RCount, reply);
    // A refused or unanswered command starts no follow-up reads.
    if (outcome.Answered() && ChangesMotion(request.Command))
        FFollowUp = true;
    // Last: a caller with no UI thread hears the outcome here, and whatever
    // it sends next must find the exchange's reports all told.
    Complete(request, std::move(outcome));
    FInFlight.reset();
    NoteStoppedPolling();
    FSocketActionMode = mode;
    return true;
}

void TControllerLink::PollCycle() {
    FCycleStopped = false;
    // From here on Readout no longer calls the link paused because of an earlier rejected reply.
    FPollsHeld = false;
    // Each step after the first is skipped once the link is terminated or a
    // reply of no use stopped the cycle, so neither waits out a whole cycle.
    const auto goOn = [this] { return !FTerminated && !FCycleStopped; };
    GetStatus(CMD_PowerSTEP01_STATUS_IN_EVENT, 0);
    if (!goOn())
        return;
    // Handed to ReadReply with each reply: false during the two speed reads, true for the reads
    // after them.
    FMirror.SetMinSpeedBool(false);
    GetStatus(CMD_PowerSTEP01_GET_MIN_SPEED, 0);
    if (goOn())
        GetStatus(CMD_PowerSTEP01_GET_SPEED, 0);
    // Reached even when the speed read was skipped, so a stopped cycle does not leave the flag
    // false.
    FMirror.SetMinSpeedBool(true);
    for (TCOMMANDS_CMD_Type code :
         {CMD_PowerSTEP01_GET_EL_POS, CMD_PowerSTEP01_GET_ABS_POS, CMD_PowerSTEP01_GET_RELE}) {
        if (!goOn())
            return;
        GetStatus(code, 0);
    }
    // Not told for a cycle that was cut short or that ends with the polls suspended.
    if (goOn() && !PollsSuspended)
        Publish(TLinkChange::CycleDone);
}

void TControllerLink::FollowMotion() {
    // The reads wait for their turn like every poll and serve requests
    // meanwhile. Which read goes out is chosen once its turn has come, so
    // one answered while it waited is read for from the next poll on.
    if (FFollowing || !FFollowUp || !AskedStatus)
        return;
    // PaceNextPoll serves requests through PaceUntil, which calls this method again after each
    // one. The flag makes that inner call return at once, and the loop below takes up FFollowUp
    // itself.
    FFollowing = true;
    constexpr std::array<TCOMMANDS_CMD_Type, 3> reads = {
        CMD_PowerSTEP01_GET_SPEED, CMD_PowerSTEP01_STATUS_IN_EVENT, CMD_PowerSTEP01_GET_ABS_POS};
    // Tells which of the three reads were made since the last motion command was answered.
    // Undisturbed, speed and status are read and published, then the position is read and
    // published again. A motion command answered before the position read clears all three, and
    // the round starts again with the speed.
    std::array<bool, 3> current{};
    bool toldStanding = false;
    // A motion command answered: nothing read before it is current.
    const auto answered = [&] {
        if (!std::exchange(FFollowUp, false))
            return;
        current = {};
        toldStanding = false;
    };
    while (!PollsSuspended) {
        answered();
        if (std::find(current.begin(), current.end(), false) == current.end())
            break;
        PaceNextPoll();
        if (FTerminated)
            break;
        answered();
        const auto read = std::find(current.begin(), current.end(), false) - current.begin();
        // The flag may already be set by the cycle this runs in, so only a change shows that this
        // very read stopped the polls.
        const bool stoppedBefore = FCycleStopped;
        Poll(reads[read]);
        if (FTerminated || FCycleStopped != stoppedBefore)
            break;
        current[read] = true;
        // The speed and the status together tell whether the motor stands:
        // told at once, then again with the position.
        if (current[0] && current[1] && (!toldStanding || current[2])) {
            Publish(TLinkChange::MotionRead);
            toldStanding = true;
        }
    }
    FFollowing = false;
}

// Taking FRejected empties it, so one rejected reply is logged and acted on once. Of the flags set
// below, FCycleStopped makes PollCycle leave out its remaining steps, FResumePolling has Execute
// start polling again after the pause, and FPollsHeld lets Readout say Paused until the next cycle
// begins.
void TControllerLink::NoteStoppedPolling() {
    const std::string why = std::exchange(FRejected, {});
    if (why.empty() || !AskedStatus || FTerminated)
        return;
    AddLogTextInt(FControllerName,
                  std::string(PollingStoppedText) + why + "; it resumes with the next cycle",
                  LogStatusError);
    FCycleStopped = true;
    FResumePolling = true;
    FPollsHeld = true;
}

// The later of two limits. With a read delay of 50 and a gap of 20, a poll sent at 1000 allows the
// next at 1050, but a request answered at 1040 moves it to 1060.
TControllerLink::Clock::time_point TControllerLink::NextPollDue() const {
    return std::max(FLastPollStart + std::chrono::milliseconds(SocketReadDelay.load()),
                    FLastAnswer + std::chrono::milliseconds(LeastRequestGap.load()));
}

void TControllerLink::GetStatus(TCOMMANDS_CMD_Type CmdCode, std::uint32_t CmdData) {
    if (PollsSuspended)
        return;
    PaceNextPoll();
    // Tested after the wait, during which the link may have been terminated.
    if (!FTerminated)
        Poll(CmdCode, CmdData);
}

void TControllerLink::PaceNextPoll() {
    // Polls keep the pace they had when every read slept SocketReadDelay;
    // requests, and the reads that follow a motion, go out in between and
    // move the next poll on.
    while (!FTerminated && Clock::now() < NextPollDue())
        PaceUntil(NextPollDue());
}

void TControllerLink::Poll(TCOMMANDS_CMD_Type CmdCode, std::uint32_t CmdData) {
    const TLanCommand frame =
        BuildStatusPollRequest(ProtocolVersion(), RandomIdentification(), CmdCode, CmdData);
    FExpected = frame.CMD_Identification;
    SWrite(frame);
    // Counted from when the poll has left, so no two reach the controller closer.
    FLastPollStart = Clock::now();
    const int RCount = SRead(ReadBufState);
    FLastAnswer = Clock::now();
    if (RCount == -1) {
        PollUnanswered();
    } else if (!FTerminated) {
        const TReplyDescription reply = HandleReply(ReadBufState, RCount, frame.CMD_Identification);
        // The time Readout counts the age from moves on only for a usable reply with a result
        // code. Another request's reply comes back as an empty description and leaves the old time
        // standing.
        if (reply.ResultCode && reply.Rejected.empty())
            FReadAt = FLastAnswer.time_since_epoch().count();
    }
    NoteStoppedPolling();
}

TReplyDescription TControllerLink::HandleReply(const std::vector<std::uint8_t>& buffer, int RCount,
                                               std::uint8_t expected) {
    return CheckReadResult(buffer, RCount, expected);
}

// Takes in one reply, to a poll or a request, and decides what the link does next. It starts from
// waiting and returns to polling only if the reply allows that and the link polls at all; while
// requests are queued, SetSocketAction makes either choice a write.
TReplyDescription TControllerLink::CheckReadResult(const std::vector<std::uint8_t>& RBuffer,
                                                   int RCount, std::uint8_t expected) {
    SetSocketAction(SocketActionWait);
    // A count of 0 or less is read as an empty reply, and one beyond the buffer is cut to its
    // size.
    const std::size_t count =
        RCount > 0 ? std::min(static_cast<std::size_t>(RCount), RBuffer.size()) : 0;
    TReplyDescription reply =
        ReadReply(std::span(RBuffer.data(), count), Kind(), FMirror.MinSpeedBool());
    FResumePolling = false;
    // A reply without an identification passes this test. One with the wrong number changes
    // nothing in FMirror and lets the polls go on; the request it arrived for ends as NoAnswer,
    // because AnswerOf gets an empty description.
    if (reply.Identification && *reply.Identification != expected) {
        // Another request's answer, or none at all: nobody may take it for this one's.
        NoteForeignReply(*reply.Identification);
        FRejected.clear();
        if (AskedStatus)
            SetSocketAction(SocketActionGetState);
        return {};
    }
    // Only the last reply decides whether the polls go on.
    FRejected = reply.Rejected;

    if (reply.ResultCode) {
        // The version first: whoever acts on the verdict already builds
        // requests with the version the controller granted.
        if (reply.ProtocolVersion)
            FMirror.SetProtocolVersion(*reply.ProtocolVersion);
        SetError_or_command(reply);
        if (reply.StatusWord)
            FMirror.SetStatusWord(*reply.StatusWord);
        FMirror.Check_Return_Data(reply, [this](TLinkChange change) { Publish(change); });
    } else {
        if (reply.VerdictText >= 0)
            Publish(TLinkChange::Verdict, reply.VerdictText);
        if (reply.Log)
            AddLogTextInt(FControllerName, LogMessageText(*reply.Log), reply.Log->Status);
    }

    if (reply.ContinuePolling && AskedStatus)
        SetSocketAction(SocketActionGetState);
    return reply;
}

// The authorisation is stored before the verdict is published, because Publish copies State(),
// with that flag in it, into the notice.
void TControllerLink::SetError_or_command(const TReplyDescription& reply) {
    if (reply.Log)
        AddLogTextInt(FControllerName, LogMessageText(*reply.Log), reply.Log->Status);
    if (reply.Authorized)
        FSocketAuthorized = *reply.Authorized;
    if (reply.VerdictText >= 0)
        Publish(TLinkChange::Verdict, reply.VerdictText);
}

// State and time are taken on the calling thread, so a receiver sees the link as it was at the
// change and not as it is at delivery.
void TControllerLink::Publish(TLinkChange change, int textNumber, std::string text) {
    TLinkNotice notice{FIdentity,  change,          State(),
                       textNumber, std::move(text), std::chrono::system_clock::now()};
    UiThread().post([notice = std::move(notice)] { LinkNotices().Deliver(notice); });
}

TLinkState TControllerLink::State() const {
    TLinkState state = FMirror.State();
    state.Connected = FSocketConnected;
    state.Authorized = FSocketAuthorized;
    return state;
}

TReadout TControllerLink::Readout(std::chrono::steady_clock::time_point now) const {
    TReadout readout;
    // Termination outranks the other reasons. A recorded reason makes the link Lost; without one
    // it was merely Stopped.
    if (FTerminated) {
        std::lock_guard guard(FEndLock);
        readout.Why = FLostWhy.empty() ? TReadoutWhy::Stopped : TReadoutWhy::Lost;
    } else if (PollsSuspended || FPollsHeld) {
        // Before AskedStatus: the parameters window takes its link's polling over.
        readout.Why = TReadoutWhy::Paused;
    } else {
        readout.Why = AskedStatus ? TReadoutWhy::Live : TReadoutWhy::Stopped;
    }
    // Loaded once, so the test and the age use the same time; 0 means that nothing has been read
    // yet.
    const Clock::rep readAt = FReadAt;
    readout.Known = readAt != 0;
    if (readout.Known)
        readout.Age = std::chrono::duration_cast<std::chrono::milliseconds>(
            now - Clock::time_point(Clock::duration(readAt)));
    return readout;
}

void TControllerLink::Destroy() {
    ReleaseTransport();
    {
        // Enqueue tests FClosed under the same lock. A request arriving now is either in the queue
        // when EndQueued empties it or is turned down, so none is left without an outcome.
        std::lock_guard guard(FHandOverLock);
        FClosed = true;
    }
    EndQueued(TRequestEnd::NotSent);
}

// --- requests ---

TRequestOutcome TControllerLink::OutcomeOf(const TRequest& request, TRequestEnd end) {
    TRequestOutcome outcome;
    outcome.End = end;
    outcome.Number = request.Number;
    outcome.RequestType = request.Frame.CMD_Type;
    outcome.Command = request.Command;
    return outcome;
}

// Sorts a reply by the first test that fits: rejected content is Unusable, a reply without a
// received type is NoAnswer, and a result code gives Refused or Answered. What remains carries
// data without a code, such as program words, and counts as Answered unless it has a verdict text.
TRequestOutcome TControllerLink::AnswerOf(const TRequest& request, int RCount,
                                          const TReplyDescription& reply) const {
    TRequestOutcome outcome = OutcomeOf(request, TRequestEnd::NoAnswer);
    if (RCount > 0 && !reply.Rejected.empty()) {
        outcome.End = TRequestEnd::Unusable;
        outcome.Reason = reply.Rejected;
        return outcome;
    }
    if (RCount <= 0 || !reply.ReceivedType)
        return outcome;
    if (reply.ResultCode) {
        const std::uint8_t code = *reply.ResultCode;
        outcome.End = IsRefusal(code) ? TRequestEnd::Refused : TRequestEnd::Answered;
        outcome.Code = code;
        outcome.ShowsResult = std::any_of(reply.Effects.begin(), reply.Effects.end(), [](auto e) {
            return e == TReplyEffect::ShowResult || e == TReplyEffect::ReportStatus;
        });
        outcome.Value = reply.ReturnValue;
        std::copy_n(reply.ReturnData, 4, outcome.ReturnData.begin());
        return outcome;
    }
    if (reply.VerdictText >= 0)
        return outcome; // a reply of the wrong size answers nothing
    outcome.End = TRequestEnd::Answered;
    outcome.Words = reply.ProgramWords;
    outcome.Lan = reply.LanBlock;
    return outcome;
}

// The callback is moved out of the request, so a second call for the same request does nothing.
void TControllerLink::Complete(TRequest& request, TRequestOutcome outcome) {
    if (!request.Done)
        return;
    UiThread().post(
        [done = std::exchange(request.Done, {}), outcome = std::move(outcome)] { done(outcome); });
}

void TControllerLink::EndQueued(TRequestEnd end) {
    std::deque<TRequest> ended;
    {
        std::lock_guard guard(FHandOverLock);
        // Swapped out under the lock and completed after its release: a completion may run right
        // here and send another request, which needs the same lock.
        ended.swap(FQueue);
        FQueued = 0;
    }
    for (TRequest& request : ended)
        Complete(request, OutcomeOf(request, end));
}

std::size_t TControllerLink::QueuedRequests() const {
    std::lock_guard guard(FHandOverLock);
    return FQueue.size();
}

// A lower limit leaves requests already queued in place and turns new ones away; with 0 every
// request is refused.
void TControllerLink::SetQueueLimit(std::size_t limit) {
    std::lock_guard guard(FHandOverLock);
    FQueueLimit = limit;
}

// Returns the request's number, or 0 if it was refused; even then `done` gets an outcome that
// tells why.
std::uint32_t TControllerLink::Enqueue(TLanCommand frame, std::uint8_t command,
                                       TRequestCompletion done) {
    TRequest request{NextRequestNumber(), std::move(frame), command, std::move(done)};
    std::unique_lock guard(FHandOverLock);
    // The request in flight does not count: with a limit of 8, eight can wait while a ninth is
    // being exchanged.
    if (FClosed || FQueue.size() >= FQueueLimit) {
        const TRequestEnd end = FClosed ? TRequestEnd::NotSent : TRequestEnd::QueueFull;
        // Released first, because the completion may run right here and call back into the queue.
        guard.unlock();
        Complete(request, OutcomeOf(request, end));
        return 0;
    }
    // Read before the move. Once the lock is released the link thread may already have finished
    // the request.
    const std::uint32_t number = request.Number;
    FQueue.push_back(std::move(request));
    FQueued = FQueue.size();
    // Takes the place of polling if that was under way; CheckReadResult returns to it once a reply
    // lets the polls continue.
    FSocketAction = SocketActionWrite;
    guard.unlock();
    // Under the sleep lock, so a link thread about to wait sees the request
    // or is woken by it.
    { std::lock_guard wake(FSleepLock); }
    FSleepWake.notify_all();
    return number;
}

void TControllerLink::SetSocketAction(std::uint8_t val) {
    {
        std::lock_guard guard(FHandOverLock);
        // Waiting requests come first: whatever action is asked for, the link writes until the
        // queue is empty.
        FSocketAction = FQueue.empty() ? val : SocketActionWrite;
    }
    if (val == SocketActionWait)
        return;
    // An idle link takes the action at once: a link told to connect just after
    // its thread began to idle waited a whole SocketResponseTime.
    { std::lock_guard wake(FSleepLock); }
    FSleepWake.notify_all();
}

// Without a connection nothing is queued: `done` gets NotSent and the result is 0.
std::uint32_t TControllerLink::SocketAuthorize(TRequestCompletion done) {
    TLanCommand frame = BuildAuthorizeRequest(FPassword, AuthorizeIdentification());
    if (!FSocketConnected) {
        TRequest request{NextRequestNumber(), std::move(frame), 0, std::move(done)};
        Complete(request, OutcomeOf(request, TRequestEnd::NotSent));
        return 0;
    }
    return Enqueue(std::move(frame), 0, std::move(done));
}

// The code is kept beside the frame, where ServeRequest uses it to tell whether the motion
// changes. Requests that are not commands pass 0 there.
std::uint32_t TControllerLink::SendCommand(TCOMMANDS_CMD_Type Command_Code, std::uint32_t CMD_Data,
                                           TRequestCompletion done) {
    return Enqueue(
        BuildCommandRequest(ProtocolVersion(), RandomIdentification(), Command_Code, CMD_Data),
        Command_Code, std::move(done));
}

std::uint32_t TControllerLink::WriteProgram(std::uint8_t MemNum,
                                            std::span<const std::uint32_t> ProgramWriteCMDArray,
                                            TRequestCompletion done) {
    // Accepts memories 0 to 3 and from 1 to ProgramMaxWords words. Anything else returns 0 without
    // calling `done`, unlike a refusal by Enqueue.
    if (MemNum > 3 || ProgramWriteCMDArray.empty() || ProgramWriteCMDArray.size() > ProgramMaxWords)
        return 0;
    return Enqueue(BuildWriteProgramRequest(ProtocolVersion(), RandomIdentification(), MemNum,
                                            ProgramWriteCMDArray),
                   0, std::move(done));
}

std::uint32_t TControllerLink::ReadProgram(std::uint8_t MemNum, TRequestCompletion done) {
    // As in WriteProgram, a memory above 3 returns 0 and `done` is not called.
    if (MemNum > 3)
        return 0;
    return Enqueue(BuildReadProgramRequest(ProtocolVersion(), RandomIdentification(), MemNum), 0,
                   std::move(done));
}

std::uint32_t TControllerLink::ResetController(TRequestCompletion done) {
    return SendCommand(CMD_PowerSTEP01_RESET_POWERSTEP01, 0, std::move(done));
}

std::uint32_t TControllerLink::GetLanParameters(TRequestCompletion done) {
    return Enqueue(BuildGetLanRequest(ProtocolVersion(), RandomIdentification()), 0,
                   std::move(done));
}

std::uint32_t TControllerLink::SetLanParameters(const TLanArray& LanArray,
                                                TRequestCompletion done) {
    return Enqueue(BuildSetLanRequest(ProtocolVersion(), RandomIdentification(), LanArray), 0,
                   std::move(done));
}

std::uint32_t TControllerLink::SetNewPassword(std::string_view NewPassword,
                                              TRequestCompletion done) {
    return Enqueue(BuildSetPasswordRequest(ProtocolVersion(), RandomIdentification(), NewPassword),
                   0, std::move(done));
}

// --- helpers ---

void TControllerLink::AddLogTextInt(std::string_view sender, std::string message,
                                    std::uint8_t status) {
    AddLogText2(sender, std::move(message), status);
}

void TControllerLink::LogText(int textNumber, std::uint8_t status) {
    AddLogTextInt(FControllerName, Lang.GetLangAddF(textNumber), status);
}

void TControllerLink::DumpBytes(std::string_view direction, const std::vector<std::uint8_t>& bytes,
                                bool wrapped) {
    for (std::string& line : DumpFrameBytes(direction, bytes, wrapped))
        AddLogTextInt(FControllerName, std::move(line), LogStatusNormal);
}

void TControllerLink::PrintMessage(std::string text) {
    Publish(TLinkChange::Message, -1, std::move(text));
}

void TControllerLink::NoteForeignReply(std::uint8_t identification) {
    AddLogTextInt(FControllerName,
                  "reply with identification " + std::to_string(identification) +
                      " answers no request under way (" + std::to_string(FExpected) + "); dropped",
                  LogStatusError);
}

// Notices carry the identity held at the time, so it has to be set before those that should name
// this controller.
void TControllerLink::SetIdentity(std::string address) {
    FIdentity = ControllerIdentity(ConType(), address);
}

// Kept for this link and, if CommonDatas exists, also in its shared field, where the latest error
// replaces the one before.
void TControllerLink::RecordSocketError(int error) {
    FLastError = error;
    if (CommonDatas)
        CommonDatas->SocketLastError = error;
}

// The first reason is kept, and none is taken once the link has been told to stop, so a deliberate
// close does not show as Lost. The reason is stored before Terminate, because Readout and TellEnd
// read it after that.
void TControllerLink::DisconnectFromThread(const std::string& message) {
    if (FTerminated)
        return;
    {
        std::lock_guard guard(FEndLock);
        if (FLostWhy.empty())
            FLostWhy = message;
    }
    Terminate();
}
