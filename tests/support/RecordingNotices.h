#pragma once

#include "link/LinkNotices.h"
#include "link/LinkRequest.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

// What the links tell, recorded as lines of text for the tests: every notice
// ("status 7", "verdict 128", "message ...", "inputs 1 2 3", "relay on",
// "position 5", "speed 9", "motor", "cycle"), every rebuild of the lists
// ("renew"), and the outcome of each request made with Completion ("result
// <name> <end> <code> <number>", then "word <w>" per word read back and
// "lan a.b.c.d" for a LAN block). Subscribed for the recorder's lifetime.
class TRecordingNotices {
public:
    TRecordingNotices();
    ~TRecordingNotices();

    // A completion that records the request's outcome under `name`.
    TRequestCompletion Completion(std::string name = "request");

    std::vector<std::string> Calls() const;
    void ClearCalls();
    // Waits until a recorded line starts with `prefix`.
    bool WaitForCall(const std::string& prefix, std::chrono::milliseconds timeout) const;
    std::size_t CountCalls(const std::string& prefix) const;
    // The outcomes recorded, in order.
    std::vector<TRequestOutcome> Outcomes() const;
    // Waits until `count` outcomes have been recorded.
    bool WaitForOutcomes(std::size_t count, std::chrono::milliseconds timeout) const;
    // Only the notices of this controller are recorded (none set: all).
    void Only(const TControllerId& controller);

    // "answered", "refused", "no-answer", "link-lost", "not-sent", "queue-full".
    static std::string EndName(TRequestEnd end);

    // Records a line as if told; the controller list renew goes here.
    void Record(std::string call);

private:
    void Notice(const TLinkNotice& notice);

    mutable std::mutex FLock;
    mutable std::condition_variable FChanged;
    std::vector<std::string> FCalls;
    std::vector<TRequestOutcome> FOutcomes;
    TControllerId FOnly;
    TNoticeSubscription FSubscription;
};
