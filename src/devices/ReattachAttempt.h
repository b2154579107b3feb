#pragma once

#include "devices/ConnectFlow.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TControllerLink;

// "Ethernet: 127.0.0.1:5000" or "COM3 RS-232": who an attempt is for, in the log.
std::string ReattachTargetName(const TRecoveryTarget& target);

// One attempt to connect and authorise a controller through a connect flow
// of its own, bounded in time; the connect window's values stay untouched.
// TReattachScheduler runs them, several at once.
//
// Threads: UI thread only. The owner ticks it a few times a second; nothing
// waits inside a tick.
class TReattachAttempt {
public:
    using TClock = std::chrono::steady_clock;
    enum class TResult { Pending, Accepted, Failed };
    // The longest an attempt may take to connect and be decided.
    static constexpr std::chrono::milliseconds DefaultLimit{10000};

    // `numbering` gives COM numbers their devices; it must outlive the attempt.
    TReattachAttempt(const TPortNumbering* numbering, std::chrono::milliseconds limit);
    ~TReattachAttempt();
    TReattachAttempt(const TReattachAttempt&) = delete;
    TReattachAttempt& operator=(const TReattachAttempt&) = delete;

    // The controller an accepted attempt registered.
    const TControllerId& Registered() const { return FRegistered; }
    // Why the latest attempt failed, in the current language: "access not
    // allowed", "access timeout error" or "connection error".
    const std::string& FailureText() const { return FFailureText; }

    void Begin(const TRecoveryTarget& target, TClock::time_point now);
    bool Busy() const { return FBusy; }
    // Accepted: the controller is registered. Failed: its link is closed.
    // Either ends the attempt.
    TResult Tick(TClock::time_point now);
    // Ends the attempt under way, closing its link.
    void Cancel();

private:
    TResult Fail(int text);

    std::chrono::milliseconds FLimit;
    TConnectFlow FFlow;
    bool FBusy = false;
    TClock::time_point FDeadline{};
    // How the flow's attempt ended, until the next tick takes it.
    std::optional<TConnectOutcome> FOutcome;
    TControllerId FRegistered;
    std::string FFailureText;
};
