#pragma once

#include "core/UiThread.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// The bridge's UI thread: the thread that calls Run. Once every period it
// runs, in order, what the links and the broker client posted since, then
// the owner's tick; an invoke wakes it at once. The station's runtime
// installs it as the process's UI thread.
class TBridgeLoop final : public IUiThread {
public:
    TBridgeLoop();
    ~TBridgeLoop() override;
    TBridgeLoop(const TBridgeLoop&) = delete;
    TBridgeLoop& operator=(const TBridgeLoop&) = delete;

    void invoke(std::function<void()> fn) override;
    void post(std::function<void()> fn) override;
    void BeginShutdown() override;

    // Turns until Quit.
    void Run(const std::function<void()>& tick, std::chrono::milliseconds period);
    // From any thread, a signal handler's flag aside.
    void Quit();

private:
    std::mutex FLock;
    std::condition_variable FWake;
    std::deque<std::function<void()>> FQueue;
    bool FQuit = false;
    bool FWoken = false; // an invoke waits
    bool FShuttingDown = false;
    std::thread::id FOwner;
};
