#include "CtlLinkEvents.h"

#include "base/Lang.h"
#include "base/TextNumbers.h"

#include <algorithm>

namespace {

// Whatever a controller sends, the client keeps a bounded record of it.
constexpr std::size_t MaxKept = 64;

template <typename T> void KeepBounded(std::vector<T>& list, T value) {
    if (list.size() >= MaxKept)
        list.erase(list.begin());
    list.push_back(std::move(value));
}

bool IsByteDump(const std::string& message) {
    return message.starts_with("send[") || message.starts_with("Read[");
}

} // namespace

bool LinkIdles(const TControllerLink& link) {
    return link.SocketAction() == SocketActionWait &&
           link.SocketActionMode() == SocketActionModeWait;
}

std::shared_ptr<TCtlLinkEvents> TCtlLinkEvents::Create() {
    return std::shared_ptr<TCtlLinkEvents>(new TCtlLinkEvents());
}

void TCtlLinkEvents::Attach(std::shared_ptr<TControllerLink> link) {
    std::lock_guard guard(FLock);
    FLinkId = link ? std::optional(link->Identity()) : std::nullopt;
    FLink = std::move(link);
}

void TCtlLinkEvents::Detach() {
    std::lock_guard guard(FLock);
    FLink.reset();
}

bool TCtlLinkEvents::InExchange() const {
    // Every report comes on the link thread, so the mode read here is the
    // pass that made it; the request's own outcome closes its pass.
    return FExchangeOpen && !FExchange.Outcome && FLink &&
           FLink->SocketActionMode() == SocketActionModeWrite;
}

void TCtlLinkEvents::OnNotice(const TLinkNotice& notice) {
    {
        std::lock_guard guard(FLock);
        if (FLinkId && notice.Id != *FLinkId)
            return;
        switch (notice.Change) {
        case TLinkChange::Verdict:
            KeepBounded(FVerdictTexts, notice.TextNumber);
            if (InExchange())
                KeepBounded(FExchange.VerdictTexts, notice.TextNumber);
            break;
        case TLinkChange::Message:
            KeepBounded(FConnectMessages, notice.Text);
            break;
        case TLinkChange::CycleDone:
            // A cycle one of whose polls went unanswered shows stale values.
            if (!FCycleSpoiled) {
                ++FCycles;
                FLastState = notice.State;
                FPollFailed = false;
                FPollingStopped = false;
            }
            FCycleSpoiled = false;
            break;
        default:
            break;
        }
    }
    FChanged.notify_all();
}

void TCtlLinkEvents::OnLogLine(const TLogLine& line, std::string_view) {
    {
        std::lock_guard guard(FLock);
        // The dump of the request goes out before any answer: it says nothing
        // about the reply.
        if (line.Message.starts_with("send["))
            return;
        const bool polling = FLink && FLink->SocketActionMode() == SocketActionModeGetState;
        if (line.Message.starts_with(PollingStoppedText)) {
            // The link's own follow-up to a rejected reply: the rejection
            // itself was the line before, and is the reason to give.
            if (polling)
                FPollingStopped = true;
        } else if (!IsByteDump(line.Message)) {
            // The colour of a rejection differs between the two links; its
            // text does not.
            if (InExchange()) {
                KeepBounded(FExchange.ReplyLines, line.Message);
            } else if (polling) {
                FLastPollLine = line.Message;
                if (line.Message == Lang.GetLangAddF(TextReceivedDataLengthError)) {
                    FPollFailed = true;
                    FCycleSpoiled = true;
                }
            }
        }
    }
    FChanged.notify_all();
}

std::vector<int> TCtlLinkEvents::VerdictTexts() const {
    std::lock_guard guard(FLock);
    return FVerdictTexts;
}

std::vector<std::string> TCtlLinkEvents::ConnectMessages() const {
    std::lock_guard guard(FLock);
    return FConnectMessages;
}

TRequestCompletion TCtlLinkEvents::BeginExchange() {
    std::lock_guard guard(FLock);
    FExchange = {};
    FExchangeOpen = true;
    const std::uint64_t number = ++FExchangeNumber;
    // The completion holds the events: it may run after the command gave up
    // waiting, even after the session has let go of them.
    return [self = shared_from_this(), number](const TRequestOutcome& outcome) {
        self->Completed(number, outcome);
    };
}

void TCtlLinkEvents::Completed(std::uint64_t exchange, const TRequestOutcome& outcome) {
    {
        std::lock_guard guard(FLock);
        if (!FExchangeOpen || exchange != FExchangeNumber || FExchange.Outcome)
            return; // a request whose waiter gave up
        FExchange.Outcome = outcome;
    }
    FChanged.notify_all();
}

TCtlExchange TCtlLinkEvents::WaitExchange(TClock::time_point deadline, bool queued) {
    std::unique_lock lock(FLock);
    // Every request the link takes ends in exactly one outcome, also when
    // the link ends: no need to watch the link meanwhile.
    if (queued)
        FChanged.wait_until(lock, deadline, [this] { return FExchange.Outcome.has_value(); });
    FExchangeOpen = false;
    TCtlExchange exchange = std::move(FExchange);
    FExchange = {};
    exchange.Queued = queued || exchange.Outcome.has_value();
    if (!exchange.Outcome)
        return exchange;
    const TRequestEnd end = exchange.Outcome->End;
    // An unanswered request ends the link right after its outcome; a
    // connection lost while it was out ends it before.
    const bool unanswered =
        !exchange.ReplyLines.empty() && exchange.ReplyLines.back() == CtlUnansweredLine;
    exchange.LinkEnded =
        end == TRequestEnd::NotSent || end == TRequestEnd::LinkLost ||
        (end == TRequestEnd::NoAnswer && (unanswered || (FLink && FLink->Terminated())));
    const std::shared_ptr<TControllerLink> link = FLink;
    lock.unlock();
    // The outcome comes while the link still carries out its pass: one that
    // ends the link is over once the link has ended, so nobody takes it for
    // a link that still runs (and closes it "by user").
    if (exchange.LinkEnded && link) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now());
        link->WaitFinished(std::max(left, std::chrono::milliseconds(0)));
    }
    return exchange;
}

bool TCtlLinkEvents::PollingStoppedLocked() const {
    return FPollingStopped || (FLink && LinkIdles(*FLink));
}

bool TCtlLinkEvents::PollingStopped() const {
    std::lock_guard guard(FLock);
    return PollingStoppedLocked();
}

std::optional<TLinkState> TCtlLinkEvents::WaitCycle(std::uint64_t& seen,
                                                    TClock::time_point deadline) {
    std::unique_lock lock(FLock);
    while (FCycles <= seen) {
        if (!FLink || FLink->Terminated() || PollingStoppedLocked())
            return std::nullopt;
        const auto now = TClock::now();
        if (now >= deadline)
            return std::nullopt;
        // The short slice also sees a link that ended or went idle quietly.
        FChanged.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(10)));
    }
    seen = FCycles;
    return FLastState;
}

bool TCtlLinkEvents::PollFailedSinceCycle() const {
    std::lock_guard guard(FLock);
    return FPollFailed;
}

std::string TCtlLinkEvents::LastPollLine() const {
    std::lock_guard guard(FLock);
    return FLastPollLine;
}

bool TCtlLinkEvents::WaitFor(const std::function<bool()>& condition, TClock::time_point deadline) {
    // The condition may ask the events themselves, so it runs unlocked; a
    // report that slips in between is seen after one short slice at most.
    for (;;) {
        if (condition())
            return true;
        const auto now = TClock::now();
        if (now >= deadline)
            return condition();
        std::unique_lock lock(FLock);
        FChanged.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(2)));
    }
}
