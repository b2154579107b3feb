/*
 * Keeps two maps under one key: the entries still wanted, and the attempts now running for some of
 * them. A tick first polls the running attempts and settles those that ended, then starts due
 * entries in the free places, so a place freed in a tick can be taken again in the same one. The
 * notices are called from inside the tick and may add or remove entries, which is why keys are
 * copied and looked up again around them.
 */
#include "devices/ReattachScheduler.h"

#include <algorithm>
#include <utility>

TReattachScheduler::TPauses TReattachScheduler::DefaultPauses() {
    using namespace std::chrono_literals;
    return {1s, 2s, 4s, 8s, 16s, 30s};
}

TReattachScheduler::TReattachScheduler(const TPortNumbering* numbering, TPauses pauses,
                                       std::chrono::milliseconds attemptLimit, std::size_t bound)
    : FNumbering(numbering), FPauses(std::move(pauses)), FAttemptLimit(attemptLimit),
      FBound(std::max<std::size_t>(bound, 1)) {
    // Pause() computes size() - 1, which would wrap round on an empty list.
    if (FPauses.empty())
        FPauses = DefaultPauses();
}

TReattachScheduler::~TReattachScheduler() = default;

std::chrono::milliseconds TReattachScheduler::Pause(int attempt) const {
    // With the default list attempt 1 gives index 0 (1 s), attempt 6 index 5 (30 s), and attempt 9
    // is held at index 5 too. Zero or less counts as 1.
    const auto index = static_cast<std::size_t>(std::max(attempt, 1) - 1);
    return FPauses[std::min(index, FPauses.size() - 1)];
}

int TReattachScheduler::Attempts(TKey key) const {
    const auto it = FEntries.find(key);
    return it == FEntries.end() ? 0 : it->second.Attempts;
}

void TReattachScheduler::Add(TKey key, TRecoveryTarget target, TPlan plan, TClock::time_point now) {
    // Left running, the old attempt would report its result against the new target.
    FAttempts.erase(key);
    // The earliest time there is: due at the next tick, and sorted ahead of entries that waited
    // out a pause.
    TEntry entry{std::move(target), plan, 0, 0, TClock::time_point::min()};
    if (plan == TPlan::AfterPause) {
        entry.Pauses = 1;
        entry.Due = now + Pause(1);
    }
    FEntries.insert_or_assign(key, std::move(entry));
}

void TReattachScheduler::Remove(TKey key) {
    FAttempts.erase(key);
    FEntries.erase(key);
}

void TReattachScheduler::StopAll() {
    FAttempts.clear();
    FEntries.clear();
}

void TReattachScheduler::Tick(TClock::time_point now) {
    // A notice may end any entry: each is looked up again before it is touched.
    std::vector<TKey> attempting;
    for (const auto& [key, attempt] : FAttempts)
        attempting.push_back(key);
    for (const TKey key : attempting) {
        const auto it = FAttempts.find(key);
        if (it == FAttempts.end())
            continue;
        const TReattachAttempt::TResult result = it->second->Tick(now);
        if (result != TReattachAttempt::TResult::Pending)
            Finished(key, result, now);
    }

    std::vector<std::pair<TClock::time_point, TKey>> due;
    for (const auto& [key, entry] : FEntries)
        if (now >= entry.Due && !Attempting(key))
            due.emplace_back(entry.Due, key);
    // Equal due times fall back to key order.
    std::sort(due.begin(), due.end());
    for (const auto& [at, key] : due) {
        if (FAttempts.size() >= FBound)
            break;
        if (Scheduled(key) && !Attempting(key))
            Begin(key, now);
    }
}

void TReattachScheduler::Begin(TKey key, TClock::time_point now) {
    TEntry& entry = FEntries.at(key);
    // Counted before the notice, so Attempts() called from it includes this one.
    const int attempt = ++entry.Attempts;
    if (OnAttempt) {
        // A copy, since the notice may remove the entry that `entry` refers to.
        const TRecoveryTarget target = entry.Target;
        OnAttempt(key, target, attempt);
    }
    // The notice may have ended the entry.
    const auto it = FEntries.find(key);
    if (it == FEntries.end() || Attempting(key))
        return;
    auto started = std::make_unique<TReattachAttempt>(FNumbering, FAttemptLimit);
    started->Begin(it->second.Target, now);
    FAttempts.emplace(key, std::move(started));
}

void TReattachScheduler::Finished(TKey key, TReattachAttempt::TResult result,
                                  TClock::time_point now) {
    const auto attempt = FAttempts.find(key);
    // Owned here until the end, so its texts outlive its place in the map and a notice may add the
    // same key again.
    const std::unique_ptr<TReattachAttempt> ended = std::move(attempt->second);
    FAttempts.erase(attempt);
    const auto it = FEntries.find(key);
    TRecoveryTarget target = it->second.Target;
    if (result == TReattachAttempt::TResult::Accepted) {
        FEntries.erase(it);
        if (OnAccepted)
            OnAccepted(key, ended->Registered(), target);
        return;
    }
    std::optional<std::chrono::milliseconds> next;
    if (it->second.Plan == TPlan::Once) {
        FEntries.erase(it);
    } else {
        // An AtOnce entry goes from 0 to 1 and waits 1 s after its first failure; an AfterPause
        // one already stands at 1 and waits 2 s.
        next = Pause(++it->second.Pauses);
        it->second.Due = now + *next;
    }
    if (OnFailed)
        OnFailed(key, target, ended->FailureText(), next);
}
