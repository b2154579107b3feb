#pragma once

#include "devices/ConnectFlow.h"
#include "devices/ReattachScheduler.h"

#include <chrono>
#include <functional>
#include <map>

// Links that come back: a controller connected with the reconnect option is
// watched; when its link is lost (not when the operator disconnects it) the
// station connects and authorises it again through the connect flow, after a
// pause that grows with each failed attempt (1, 2, 4 ... 30 s, the last pause
// repeating). Lost controllers are attempted side by side. Every attempt is
// logged. The operator's Disconnect of the row, the connect window's Abort
// and StopAll end the recovery.
//
// Threads: UI thread only. The owner calls Tick regularly (a few times a
// second); nothing waits inside it.
class TLinkRecovery {
public:
    using TClock = TReattachScheduler::TClock;
    using TPauses = TReattachScheduler::TPauses;

    // `numbering` gives COM numbers their devices; it must outlive the recovery.
    explicit TLinkRecovery(const TPortNumbering* numbering,
                           TPauses pauses = TReattachScheduler::DefaultPauses(),
                           std::chrono::milliseconds attemptLimit = TReattachAttempt::DefaultLimit);
    TLinkRecovery(const TLinkRecovery&) = delete;
    TLinkRecovery& operator=(const TLinkRecovery&) = delete;

    // Controller `controller` is to come back when lost.
    void Watch(const TControllerId& controller, TRecoveryTarget target);
    // The link manager's disconnection notice for row `row`: a lost
    // controller is recovered, one the operator disconnected is forgotten and
    // its attempt ends.
    void Disconnected(int row, bool lost, TClock::time_point now = TClock::now());
    // Ends every recovery under way and its attempt; watched controllers stay watched.
    void StopAll();
    void Tick(TClock::time_point now = TClock::now());

    bool Watched(const TControllerId& controller) const { return FEntries.count(controller) != 0; }
    // Lost and not yet back: waiting for its pause or attempting.
    bool Recovering(const TControllerId& controller) const;
    // Attempts made since the controller was lost.
    int Attempts(const TControllerId& controller) const;
    // The pause before attempt `attempt` (1-based).
    std::chrono::milliseconds Pause(int attempt) const { return FScheduler.Pause(attempt); }

    // Told when an attempt registered its controller again.
    std::function<void(const TControllerId&, const TRecoveryTarget&)> OnRegistered;

private:
    struct TEntry {
        TRecoveryTarget Target;
        bool Lost = false;
    };

    void Accepted(TReattachScheduler::TKey key, const TControllerId& controller,
                  const TRecoveryTarget& target);

    std::map<TControllerId, TEntry> FEntries;
    // Keyed by the controller's serial number, which the station gives one
    // identity alone.
    TReattachScheduler FScheduler;
};
