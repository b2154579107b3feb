/*
 * Runs work from other threads on one thread, in order of arrival, through a locked queue. invoke
 * waits for its function to finish, while post returns at once. On destruction the loop first
 * empties the queue, then ends and is joined.
 */
#include "support/TestUiThread.h"

#include <future>

TTestUiThread::TTestUiThread() : FThread([this] { Loop(); }) {
    SetUiThread(this);
}

TTestUiThread::~TTestUiThread() {
    SetUiThread(nullptr);
    {
        std::lock_guard guard(FLock);
        FStop = true;
    }
    FWake.notify_all();
    FThread.join();
}

void TTestUiThread::invoke(std::function<void()> fn) {
    ++Invoked;
    // Queued from the UI thread itself, the call would wait for a loop that is waiting for it.
    if (std::this_thread::get_id() == FThread.get_id()) {
        fn();
        return;
    }
    std::promise<void> done;
    Enqueue([&] {
        fn();
        done.set_value();
    });
    done.get_future().wait();
}

void TTestUiThread::post(std::function<void()> fn) {
    ++Posted;
    Enqueue(std::move(fn));
}

void TTestUiThread::Enqueue(std::function<void()> fn) {
    // Signalled under the lock: a link thread posting while the test ends
    // must not touch the condition after the loop has gone.
    std::lock_guard guard(FLock);
    FQueue.push_back(std::move(fn));
    FWake.notify_one();
}

void TTestUiThread::Loop() {
    std::unique_lock lock(FLock);
    for (;;) {
        FWake.wait(lock, [this] { return FStop || !FQueue.empty(); });
        if (FQueue.empty())
            return;
        auto fn = std::move(FQueue.front());
        FQueue.pop_front();
        // Unlocked while fn runs, so that it can post more work.
        lock.unlock();
        fn();
        lock.lock();
    }
}
