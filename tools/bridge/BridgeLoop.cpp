#include "BridgeLoop.h"

#include <future>

TBridgeLoop::TBridgeLoop() : FOwner(std::this_thread::get_id()) {}

TBridgeLoop::~TBridgeLoop() = default;

void TBridgeLoop::invoke(std::function<void()> fn) {
    if (std::this_thread::get_id() == FOwner) {
        fn();
        return;
    }
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> ran = done->get_future();
    {
        std::lock_guard guard(FLock);
        if (FShuttingDown)
            return;
        FQueue.push_back([fn = std::move(fn), done] {
            fn();
            done->set_value();
        });
        FWoken = true;
    }
    FWake.notify_one();
    // A loop that ends drops its queue, and the promise with it: the wait
    // ends then too.
    try {
        ran.get();
    } catch (const std::future_error&) {
    }
}

void TBridgeLoop::post(std::function<void()> fn) {
    // No wake-up: the loop takes what was posted at its next turn. Each poll
    // reply posts a notice, and waking the loop for every one cost more
    // than everything the bridge does with them.
    std::lock_guard guard(FLock);
    if (!FShuttingDown)
        FQueue.push_back(std::move(fn));
}

void TBridgeLoop::BeginShutdown() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard guard(FLock);
        FShuttingDown = true;
        dropped.swap(FQueue);
    }
}

void TBridgeLoop::Quit() {
    {
        std::lock_guard guard(FLock);
        FQuit = true;
    }
    FWake.notify_one();
}

void TBridgeLoop::Run(const std::function<void()>& tick, std::chrono::milliseconds period) {
    auto nextTurn = std::chrono::steady_clock::now();
    for (;;) {
        std::deque<std::function<void()>> work;
        {
            std::unique_lock lock(FLock);
            FWake.wait_until(lock, nextTurn, [&] { return FQuit || FWoken; });
            if (FQuit)
                return;
            FWoken = false;
            work.swap(FQueue);
        }
        for (const auto& fn : work)
            fn();
        if (const auto now = std::chrono::steady_clock::now(); now >= nextTurn) {
            tick();
            nextTurn = now + period;
        }
    }
}
