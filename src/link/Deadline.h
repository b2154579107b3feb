#pragma once

#include <chrono>

// A point in time on the monotonic clock that a blocking call must not pass.
// Loops that wait ask it for the time left on each turn, so an interrupted or
// partial wait never stretches the total.
class TDeadline {
public:
    using Clock = std::chrono::steady_clock;

    explicit TDeadline(std::chrono::milliseconds span) : FEnd(Clock::now() + span) {}
    explicit TDeadline(Clock::time_point end) : FEnd(end) {}

    bool Expired() const { return Clock::now() >= FEnd; }

    // Time left, never negative.
    std::chrono::milliseconds Remaining() const {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(FEnd - Clock::now());
        return left.count() > 0 ? left : std::chrono::milliseconds(0);
    }

    // Time left in whole milliseconds, for calls that take an int.
    int RemainingMs() const { return static_cast<int>(Remaining().count()); }

    Clock::time_point End() const { return FEnd; }

private:
    Clock::time_point FEnd;
};
