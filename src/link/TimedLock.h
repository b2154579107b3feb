#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

// A binary lock with bounded waits, for a buffer that a thread may wait for
// only so long. Built on a plain mutex and a condition variable, so every
// waiter is woken by the release and thread checkers see the hand-over.
class TTimedLock {
public:
    void lock() {
        std::unique_lock guard(FMutex);
        FFree.wait(guard, [this] { return !FHeld; });
        FHeld = true;
    }

    template <class Rep, class Period> bool try_lock_for(std::chrono::duration<Rep, Period> limit) {
        std::unique_lock guard(FMutex);
        if (!FFree.wait_for(guard, limit, [this] { return !FHeld; }))
            return false;
        FHeld = true;
        return true;
    }

    void unlock() {
        {
            std::lock_guard guard(FMutex);
            FHeld = false;
        }
        FFree.notify_one();
    }

private:
    std::mutex FMutex;
    std::condition_variable FFree;
    bool FHeld = false;
};
