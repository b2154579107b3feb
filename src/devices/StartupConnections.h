#pragma once

#include "devices/ReattachScheduler.h"

#include <chrono>
#include <cstdint>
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

// The controllers the file holds at most: more than a station drives (one per
// COM port, a few dozen over Ethernet), the count the file has always allowed.
inline constexpr std::size_t StartupConnectionsMostControllers = 1000;
// One controller's entry at most: 14 lines (a serial one's), each a key under
// 30 characters and a value under 400 (a password protected on Windows is
// the longest, about 340).
inline constexpr std::uintmax_t StartupConnectionEntryMostBytes = 14 * 512;
// A larger file was not written by the station and is not read.
inline constexpr std::uintmax_t StartupConnectionsMostBytes =
    StartupConnectionsMostControllers * StartupConnectionEntryMostBytes + 512;

// The key/value lines of the file: per controller its address or port, its
// serial settings, its reconnect option and its password protected as in a
// profile. A controller whose password cannot be protected is left out (a
// password is never written in clear) and its name goes to `leftOut`.
std::vector<std::string> StartupConnectionLines(const std::vector<TRecoveryTarget>& targets,
                                                const TPasswordProtector& protector,
                                                std::vector<std::string>& leftOut);

// The controllers of the file, in one pass over its lines. An entry that is
// damaged, or whose password cannot be unprotected here, is skipped with a
// line in `problems`; the rest are read.
std::vector<TRecoveryTarget> ReadStartupConnections(const std::vector<std::string>& lines,
                                                    const TPasswordProtector& protector,
                                                    std::vector<std::string>& problems);

// Remembers what it took to connect each registered controller, for the
// save at exit, and at start connects the saved ones again, side by side,
// each through its own attempt of the connect flow, once. A controller that
// cannot be connected is a red log line and a failure line for the
// controllers list, and stays in the file until the operator disconnects it
// there; start-up never waits for any of it.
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

    // The controllers to save: the connected ones, then those of the start
    // that have not been connected since and that the operator has not
    // disconnected (their attempts failed or still run).
    std::vector<TRecoveryTarget> Kept() const;

    // Connects `targets` again, from the next tick on; they are kept until
    // connected or disconnected.
    void Begin(std::vector<TRecoveryTarget> targets);
    // Begins with the controllers of `file` (at most StartupConnectionsMostBytes,
    // read only within that bound). A file that cannot be read whole (too
    // large, unreadable, an entry damaged or under another user's key) is
    // kept beside itself under a dated name before the exit's save replaces
    // it; the red log lines say what was wrong and name the copy.
    void BeginFromFile(const std::filesystem::path& file, const TPasswordProtector& protector);
    // Writes the kept controllers to `file`; with `keep` false removes it, so
    // no protected passwords are left lying about. A controller left out, or a
    // write that fails, is a red log line.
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
    // The operator disconnects a controller that could not be connected
    // again (`who` as in its failure): it is no longer kept.
    void Forget(const std::string& who);
    // Called when the failures change.
    std::function<void()> OnFailuresChanged;
    // Told when a controller connected again has the reconnect option, so
    // that it is watched for a lost link.
    std::function<void(const TControllerId&, const TRecoveryTarget&)> OnReconnectable;

private:
    void Failed(const TRecoveryTarget& target, const std::string& why);

    std::vector<std::pair<TControllerId, TRecoveryTarget>> FRemembered;
    // The targets begun with, not connected since nor disconnected.
    std::vector<TRecoveryTarget> FAwaited;
    TReattachScheduler FScheduler;
    TReattachScheduler::TKey FNextKey = 1;
    std::vector<TFailure> FFailures;
};
