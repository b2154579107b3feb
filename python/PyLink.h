#pragma once

#include "link/ControllerLink.h"
#include "link/LinkManager.h"
#include "link/LinkNotices.h"
#include "link/LinkRequest.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class TPortNumbering;

// Where and how the Python module connects one controller: the checks are
// xqj-ctl's, made on the texts a script gives.
struct TPyTarget {
    std::string Tcp;    // "HOST:PORT", or empty
    std::string Serial; // "COM<n>", or empty
    std::string Ports;  // the folder of COM<n> links; empty: the station's
    std::string Password;
    int ReadDelayMs = -1; // -1 keeps the station's
    std::chrono::milliseconds Timeout{5000};
};

// How a wait of the module ended.
enum class TPyWait : std::uint8_t {
    Done,
    TimedOut,
    Interrupted, // the caller's check said stop (a signal is pending)
    LinkEnded,   // the link ended meanwhile
};

// How a connection attempt ended, and why when it failed.
struct TPyConnectResult {
    TPyWait Wait = TPyWait::Done;
    std::optional<TConnectEnd> End;
    std::string Reason;
};

// A request's end as the module tells it.
struct TPyExchange {
    TPyWait Wait = TPyWait::Done;
    std::optional<TRequestOutcome> Outcome;
};

// One poll cycle's state and when it was told.
struct TPyState {
    TLinkState State;
    std::uint64_t Cycle = 0; // 0: no cycle yet
    std::chrono::steady_clock::time_point At{};
};

// Whether a status word says the motor stands: no motion, and the driver
// not busy (its BUSY bit is active low), which a command just taken already
// is while the motion it began still shows none.
bool MotorStands(std::uint16_t status);

// One controller's link for the Python module: connected and authorised
// through the link manager, polled, its requests carried out with
// completions and its notices heard, all without a UI thread (what the links
// post runs at once on their threads). Callers wait with deadlines, in short
// slices between which `interrupted` is asked, so that Ctrl+C ends a wait.
// Any thread may call it; it never calls into Python.
class TPyLink {
public:
    using TCheck = std::function<bool()>;
    // Puts a request on the link with the completion given; its number, 0
    // when the link took nothing.
    using TQueue = std::function<std::uint32_t(TControllerLink&, TRequestCompletion)>;

    TPyLink();
    ~TPyLink();
    TPyLink(const TPyLink&) = delete;
    TPyLink& operator=(const TPyLink&) = delete;

    // Connects and authorises; polling runs when the result is Done with the
    // end Authorized. Throws std::invalid_argument, with xqj-ctl's reason, for
    // a target or password that is not well-formed.
    TPyConnectResult Connect(const TPyTarget& target, const TCheck& interrupted);
    // Closes the link and waits for its thread, within the bound.
    void Close();
    bool Open() const;
    std::string Name() const { return FName; }

    // Puts one request on the link and waits for its outcome until the
    // deadline; throws std::invalid_argument when the link refused its arguments.
    TPyExchange Exchange(const TQueue& queue, std::chrono::milliseconds timeout,
                         const TCheck& interrupted);

    // The newest complete poll cycle.
    TPyState State() const;
    // Waits for a cycle newer than `seen`.
    TPyWait WaitCycle(std::uint64_t seen, std::chrono::milliseconds timeout,
                      const TCheck& interrupted, TPyState& state);
    // Waits until a reply that came after the call says the motor stands.
    TPyWait WaitStopped(std::chrono::milliseconds timeout, const TCheck& interrupted,
                        TLinkState& state);

private:
    struct TShared;

    std::shared_ptr<TControllerLink> Link() const;
    // Waits until `done` holds (asked under FShared's lock), the time is up,
    // `interrupted` says stop or, when `watchLink`, the link has ended.
    TPyWait Wait(const std::function<bool()>& done, std::chrono::milliseconds timeout,
                 const TCheck& interrupted, bool watchLink);

    std::shared_ptr<TShared> FShared;
    mutable std::mutex FLinkLock;
    std::shared_ptr<TControllerLink> FLink; // null once closed
    std::unique_ptr<TPortNumbering> FNumbering;
    TNoticeSubscription FNotices;
    std::string FName;
};
