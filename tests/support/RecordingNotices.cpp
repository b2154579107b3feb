/*
 * Turns link notices and request outcomes into short text lines that a test can compare or wait
 * for. Notices come in through the subscription and pass the controller filter; outcomes come in
 * through the handlers made by Completion. Both end in Record, which appends under the lock and
 * wakes the waiting test. The outcomes are also kept whole in a list of their own.
 */
#include "support/RecordingNotices.h"

#include "core/CommonDatas.h"

TRecordingNotices::TRecordingNotices()
    : FSubscription([this](const TLinkNotice& notice) { Notice(notice); }) {}

TRecordingNotices::~TRecordingNotices() {
    // Reset before the members are destroyed, because the callback uses the lock and the lists.
    FSubscription.Reset();
}

std::string TRecordingNotices::EndName(TRequestEnd end) {
    switch (end) {
    case TRequestEnd::Answered:
        return "answered";
    case TRequestEnd::Refused:
        return "refused";
    case TRequestEnd::NoAnswer:
        return "no-answer";
    case TRequestEnd::Unusable:
        return "unusable";
    case TRequestEnd::LinkLost:
        return "link-lost";
    case TRequestEnd::NotSent:
        return "not-sent";
    case TRequestEnd::QueueFull:
        return "queue-full";
    }
    // Reached only by a value outside the enumeration; the switch has no default.
    return "?";
}

void TRecordingNotices::Only(const TControllerId& controller) {
    std::lock_guard guard(FLock);
    FOnly = controller;
}

void TRecordingNotices::Notice(const TLinkNotice& notice) {
    {
        std::lock_guard guard(FLock);
        // While no controller is chosen, notices of every controller pass. The block ends before
        // the switch because Record takes the same lock again.
        if (!FOnly.Empty() && notice.Id != FOnly)
            return;
    }
    const TLinkState& s = notice.State;
    switch (notice.Change) {
    case TLinkChange::Status:
        Record("status " + std::to_string(s.Status));
        break;
    case TLinkChange::Inputs:
        // The order is mask, wait, state: values 15, 1 and 3 give "inputs 15 1 3".
        Record("inputs " + std::to_string(s.MaskInputs) + " " + std::to_string(s.WaitInputs) + " " +
               std::to_string(s.StateInputs));
        break;
    case TLinkChange::Relay:
        Record(s.Relay ? "relay on" : "relay off");
        break;
    case TLinkChange::Position:
        Record("position " + std::to_string(s.AbsolutPosition));
        break;
    case TLinkChange::Speed:
        Record("speed " + std::to_string(s.CurrentSpeed));
        break;
    case TLinkChange::MotorSettings:
        Record("motor");
        break;
    case TLinkChange::CycleDone:
        Record("cycle");
        break;
    case TLinkChange::MotionRead:
        Record("motion read");
        break;
    case TLinkChange::Verdict:
        Record("verdict " + std::to_string(notice.TextNumber));
        break;
    case TLinkChange::Message:
        Record("message " + notice.Text);
        break;
    }
}

TRequestCompletion TRecordingNotices::Completion(std::string name) {
    // The handler captures this object, so the recorder must outlive every request that was given
    // one.
    return [this, name = std::move(name)](const TRequestOutcome& outcome) {
        {
            std::lock_guard guard(FLock);
            // Stored before the first Record, whose notification wakes WaitForOutcomes. The text
            // lines follow separately, so a test that needs them should wait with WaitForCall.
            FOutcomes.push_back(outcome);
        }
        // For the name "save", an answered request with code 0 and number 5 reads "result save
        // answered 0 5"; with no code a dash takes its place.
        Record("result " + name + " " + EndName(outcome.End) + " " +
               (outcome.Code ? std::to_string(*outcome.Code) : std::string("-")) + " " +
               std::to_string(outcome.Number));
        for (std::uint32_t word : outcome.Words)
            Record("word " + std::to_string(word));
        if (outcome.Lan)
            Record("lan " + std::to_string((*outcome.Lan)[6]) + "." +
                   std::to_string((*outcome.Lan)[7]) + "." + std::to_string((*outcome.Lan)[8]) +
                   "." + std::to_string((*outcome.Lan)[9]));
    };
}

std::vector<std::string> TRecordingNotices::Calls() const {
    std::lock_guard guard(FLock);
    return FCalls;
}

void TRecordingNotices::ClearCalls() {
    std::lock_guard guard(FLock);
    FCalls.clear();
    // Cleared together with the calls, so the count for WaitForOutcomes starts from zero again.
    FOutcomes.clear();
}

std::vector<TRequestOutcome> TRecordingNotices::Outcomes() const {
    std::lock_guard guard(FLock);
    return FOutcomes;
}

bool TRecordingNotices::WaitForOutcomes(std::size_t count,
                                        std::chrono::milliseconds timeout) const {
    std::unique_lock lock(FLock);
    // Counts the outcomes since the last clear, not since this call, and returns false if the
    // timeout passes first.
    return FChanged.wait_for(lock, timeout, [&] { return FOutcomes.size() >= count; });
}

bool TRecordingNotices::WaitForCall(const std::string& prefix,
                                    std::chrono::milliseconds timeout) const {
    std::unique_lock lock(FLock);
    return FChanged.wait_for(lock, timeout, [&] {
        // Searches everything recorded so far, so a call made before the wait began also satisfies
        // it. Matching is by prefix: "status 1" also matches "status 12".
        for (const std::string& call : FCalls)
            if (call.starts_with(prefix))
                return true;
        return false;
    });
}

std::size_t TRecordingNotices::CountCalls(const std::string& prefix) const {
    std::lock_guard guard(FLock);
    std::size_t count = 0;
    for (const std::string& call : FCalls)
        count += call.starts_with(prefix);
    return count;
}

void TRecordingNotices::Record(std::string call) {
    {
        std::lock_guard guard(FLock);
        FCalls.push_back(std::move(call));
    }
    // Notified after the lock is released, so a woken waiter can take it at once. All waiters are
    // woken, as each may wait for something different.
    FChanged.notify_all();
}
