#pragma once

#include "devices/ReattachScheduler.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TPasswordProtector;

// The controllers connected at exit, connected again at the next start when
// the operator has chosen so in the program settings.

// In the data folder; written at exit, read at start.
inline constexpr std::string_view StartupConnectionsFileName = "connected.txt";

// The key/value lines of the file: per controller its address or port, its
// serial settings, its reconnect option and its password protected as in a
// profile. A controller whose password cannot be protected is left out (a
// password is never written in clear) and its name goes to `leftOut`.
std::vector<std::string> StartupConnectionLines(const std::vector<TRecoveryTarget>& targets,
                                                const TPasswordProtector& protector,
                                                std::vector<std::string>& leftOut);

// The controllers of the file. An entry that is damaged, or whose password
// cannot be unprotected here, is skipped with a line in `problems`; the rest
// are read.
std::vector<TRecoveryTarget> ReadStartupConnections(const std::vector<std::string>& lines,
                                                    const TPasswordProtector& protector,
                                                    std::vector<std::string>& problems);

// Remembers what it took to connect each registered controller, for the
// save at exit, and at start connects the saved ones again, side by side,
// each through its own attempt of the connect flow, once. A controller that
// cannot be connected is a red log line and a failure line for the
// controllers list; start-up never waits for any of it.
//
// Threads: UI thread only. The owner ticks it a few times a second.
class TStartupConnections {
public:
    using TClock = std::chrono::steady_clock;

    // `numbering` gives COM numbers their devices; it must outlive this.
    explicit TStartupConnections(
        const TPortNumbering* numbering,
        std::chrono::milliseconds attemptLimit = TReattachAttempt::DefaultLimit);

    // A connect flow registered `controller`, connected as `target` says.
    void Remember(const TControllerId& controller, const TRecoveryTarget& target);
    // The remembered controllers that are connected now, in the order they
    // were first connected.
    std::vector<TRecoveryTarget> Connected() const;

    // Connects `targets` again, from the next tick on.
    void Begin(std::vector<TRecoveryTarget> targets);
    // Begins with the controllers of `file`, when it can be read; an entry
    // that cannot be read is a red log line.
    void BeginFromFile(const std::filesystem::path& file, const TPasswordProtector& protector);
    // Writes the connected controllers to `file`; with `keep` false removes
    // it, so no protected passwords are left lying about. A controller left
    // out, or a write that fails, is a red log line.
    void SaveToFile(const std::filesystem::path& file, bool keep,
                    const TPasswordProtector& protector) const;
    void Tick(TClock::time_point now = TClock::now());
    bool Busy() const { return !FScheduler.Empty(); }

    // Each controller that could not be connected again and has not been
    // connected since: who ("Ethernet: 127.0.0.1:5000") and why.
    struct TFailure {
        std::string Who;
        std::string Why;
    };
    const std::vector<TFailure>& Failures() const { return FFailures; }
    // Called when the failures change.
    std::function<void()> OnFailuresChanged;
    // Told when a controller connected again has the reconnect option, so
    // that it is watched for a lost link.
    std::function<void(const TControllerId&, const TRecoveryTarget&)> OnReconnectable;

private:
    void Failed(const TRecoveryTarget& target, const std::string& why);

    std::vector<std::pair<TControllerId, TRecoveryTarget>> FRemembered;
    TReattachScheduler FScheduler;
    TReattachScheduler::TKey FNextKey = 1;
    std::vector<TFailure> FFailures;
};
