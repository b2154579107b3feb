#pragma once

#include "devices/ReattachAttempt.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Attempts to connect controllers again, several at once, each through a
// TReattachAttempt of its own, so that a controller that does not answer
// holds up no other. A failed attempt waits the station's pause before the
// next (1, 2, 4, 8, 16, then 30 s, the last repeating). The link recovery,
// the start-up connections and the bridge's first connections are built on
// it; each holds one.
//
// At most `bound` attempts run at once, 16 by default: each is a link thread
// and a socket being opened, its flow ticked on the UI thread, and a site
// coming back at once would otherwise start all of them in one tick; 16 still
// leaves half the places to the rest while 8 silent controllers hold theirs
// up to the attempt limit. Due entries take the free places earliest first,
// so one that failed waits behind those that have not been tried.
//
// Threads: UI thread only. The owner ticks it a few times a second; nothing
// waits inside a tick. The notices may add and remove entries.
class TReattachScheduler {
public:
    using TClock = std::chrono::steady_clock;
    using TPauses = std::vector<std::chrono::milliseconds>;
    // The owner's name for an entry.
    using TKey = std::uint64_t;
    static constexpr std::size_t DefaultBound = 16;

    static TPauses DefaultPauses();

    // When an entry's attempts come.
    enum class TPlan : std::uint8_t {
        Once,       // one attempt at the next tick; a failure ends the entry
        AtOnce,     // the first attempt at the next tick, the pauses after failures
        AfterPause, // the first pause before the first attempt too
    };

    // `numbering` gives COM numbers their devices; it must outlive this.
    explicit TReattachScheduler(
        const TPortNumbering* numbering, TPauses pauses = DefaultPauses(),
        std::chrono::milliseconds attemptLimit = TReattachAttempt::DefaultLimit,
        std::size_t bound = DefaultBound);
    ~TReattachScheduler();
    TReattachScheduler(const TReattachScheduler&) = delete;
    TReattachScheduler& operator=(const TReattachScheduler&) = delete;

    // Attempts `target` under `key`, replacing (and ending) an entry of that key.
    void Add(TKey key, TRecoveryTarget target, TPlan plan, TClock::time_point now = TClock::now());
    // Forgets `key`, ending its attempt under way.
    void Remove(TKey key);
    // Forgets every entry, ending every attempt under way.
    void StopAll();
    void Tick(TClock::time_point now = TClock::now());

    // Waiting for its pause or attempting.
    bool Scheduled(TKey key) const { return FEntries.count(key) != 0; }
    bool Attempting(TKey key) const { return FAttempts.count(key) != 0; }
    // Attempts begun since the entry was added.
    int Attempts(TKey key) const;
    std::size_t Running() const { return FAttempts.size(); }
    bool Empty() const { return FEntries.empty(); }
    // The pause before attempt `attempt` (1-based) of an entry planned AfterPause.
    std::chrono::milliseconds Pause(int attempt) const;

    // An attempt begins; `attempt` counts from 1.
    std::function<void(TKey, const TRecoveryTarget&, int attempt)> OnAttempt;
    // The attempt registered `controller`; the entry is done.
    std::function<void(TKey, const TControllerId& controller, const TRecoveryTarget&)> OnAccepted;
    // The attempt failed, `why` in the current language; `next` is the pause
    // before the next attempt, none when the entry is done.
    std::function<void(TKey, const TRecoveryTarget&, const std::string& why,
                       std::optional<std::chrono::milliseconds> next)>
        OnFailed;

private:
    struct TEntry {
        TRecoveryTarget Target;
        TPlan Plan = TPlan::AtOnce;
        int Attempts = 0;
        int Pauses = 0; // waited so far
        TClock::time_point Due{};
    };

    void Finished(TKey key, TReattachAttempt::TResult result, TClock::time_point now);
    void Begin(TKey key, TClock::time_point now);

    const TPortNumbering* FNumbering;
    TPauses FPauses;
    std::chrono::milliseconds FAttemptLimit;
    std::size_t FBound;
    std::map<TKey, TEntry> FEntries;
    // The entries attempting now.
    std::map<TKey, std::unique_ptr<TReattachAttempt>> FAttempts;
};
