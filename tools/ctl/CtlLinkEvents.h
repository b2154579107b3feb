#pragma once

#include "link/ControllerLink.h"
#include "link/EventLog.h"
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
#include <string_view>
#include <vector>

// What one request came to: its outcome, and what the link told while it
// carried that request out (its own Write pass), never what a poll or an
// earlier request left behind.
struct TCtlExchange {
    // False when the link took nothing: it refused the request's arguments.
    bool Queued = true;
    // Nothing when no outcome came by the deadline.
    std::optional<TRequestOutcome> Outcome;
    // The link ended with the request unanswered (it never went out, went
    // unanswered for the read delay, or the connection was lost meanwhile).
    bool LinkEnded = false;
    std::vector<int> VerdictTexts;       // Verdict notices (a reply of the wrong size, ...)
    std::vector<std::string> ReplyLines; // the link's log lines, byte dumps aside
};

// What the link tells xqj-ctl: its notices (through a subscription the
// session holds), the outcomes of the requests a command puts on its queue
// and the event log's lines. No UI thread is installed, so all of them come
// on the link thread; the main thread waits with deadlines. Made shared, so
// that a completion or notice that comes late (after its waiter gave up)
// still finds it.
class TCtlLinkEvents : public std::enable_shared_from_this<TCtlLinkEvents> {
public:
    using TClock = std::chrono::steady_clock;

    static std::shared_ptr<TCtlLinkEvents> Create();

    // The link whose notices count and whose pass tells a request's reports
    // from a poll's; before one is attached every notice counts.
    void Attach(std::shared_ptr<TControllerLink> link);
    void Detach();

    // Fed by the session's notice subscription and the event log's listener.
    void OnNotice(const TLinkNotice& notice);
    void OnLogLine(const TLogLine& line, std::string_view sender);

    // Verdict texts and connect-box messages seen so far.
    std::vector<int> VerdictTexts() const;
    std::vector<std::string> ConnectMessages() const;

    // One request: Begin gives the completion to put on the link with it;
    // Wait waits for its outcome until the deadline. `queued` is false when
    // the link refused the request's arguments (nothing will complete).
    TRequestCompletion BeginExchange();
    TCtlExchange WaitExchange(TClock::time_point deadline, bool queued);

    // Waits until more than `seen` complete poll cycles (CycleDone with no
    // poll of the cycle failing) have been told; the state after the newest,
    // or nothing at the deadline, when the link ended or when it stopped
    // polling.
    std::optional<TLinkState> WaitCycle(std::uint64_t& seen, TClock::time_point deadline);
    // Whether a poll went without a usable answer since the last complete
    // cycle, and the link's last log line about a poll's answer.
    bool PollFailedSinceCycle() const;
    std::string LastPollLine() const;
    // The link polls no more: it said it stopped since the last complete
    // cycle, or its thread idles with no request waiting.
    bool PollingStopped() const;

    // Waits for a condition, woken by anything the link tells; the condition
    // runs without the lock.
    bool WaitFor(const std::function<bool()>& condition, TClock::time_point deadline);

private:
    TCtlLinkEvents() = default;

    void Completed(std::uint64_t exchange, const TRequestOutcome& outcome);
    // Whether what the link tells now belongs to the open exchange: the link
    // is in the Write pass of its request; FLock held.
    bool InExchange() const;
    bool PollingStoppedLocked() const;

    mutable std::mutex FLock;
    std::condition_variable FChanged;
    std::shared_ptr<TControllerLink> FLink;
    std::optional<TControllerId> FLinkId;
    std::vector<int> FVerdictTexts;
    std::vector<std::string> FConnectMessages;

    // The exchange under way, numbered so a late outcome finds only its own.
    std::uint64_t FExchangeNumber = 0;
    bool FExchangeOpen = false;
    TCtlExchange FExchange;

    std::uint64_t FCycles = 0;
    TLinkState FLastState;
    bool FCycleSpoiled = false; // a poll of the cycle under way failed
    bool FPollFailed = false;
    bool FPollingStopped = false;
    std::string FLastPollLine;
};

// The line a link logs when a request of its goes unanswered for the read
// delay, just before it ends.
inline constexpr std::string_view CtlUnansweredLine = ": connection error";

// The link polls no more: its thread idles with no request waiting.
bool LinkIdles(const TControllerLink& link);
