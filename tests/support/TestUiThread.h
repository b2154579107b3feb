#pragma once

#include "core/UiThread.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// A UI thread of the tests' (and benchmarks') own: one thread that runs what
// the core invokes or posts, in order, as the application's event loop would.
// Installed for the lifetime of the object.
class TTestUiThread final : public IUiThread {
public:
    TTestUiThread();
    ~TTestUiThread() override;

    void invoke(std::function<void()> fn) override;
    void post(std::function<void()> fn) override;

    // Runs fn on the UI thread and waits, as a window would act.
    void Run(std::function<void()> fn) { invoke(std::move(fn)); }

    // How often the core handed work over, waiting or not.
    std::atomic<long> Invoked{0};
    std::atomic<long> Posted{0};

private:
    void Enqueue(std::function<void()> fn);
    void Loop();

    std::mutex FLock;
    std::condition_variable FWake;
    std::deque<std::function<void()>> FQueue;
    bool FStop = false;
    std::thread FThread;
};
