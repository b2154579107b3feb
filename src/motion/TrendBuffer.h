#pragma once

#include "core/ControllerId.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// One look at a controller's polled state: when (milliseconds of a monotonic
// clock), where (steps) and how fast (the speed value the controller reports).
struct TTrendSample {
    std::int64_t Ms = 0;
    std::int32_t Position = 0;
    std::int32_t Speed = 0;

    bool operator==(const TTrendSample&) const = default;
};

// The last minute of one controller's samples, oldest first. A ring of fixed
// size: samples closer than MinSpacingMs to the previous one are not
// kept, so a flood of notices cannot grow it.
class TTrendBuffer {
public:
    static constexpr std::int64_t KeepMs = 60'000;
    static constexpr std::int64_t MinSpacingMs = 10;
    static constexpr std::size_t Capacity = KeepMs / MinSpacingMs + 1;

    // Keeps the sample unless it is earlier than, or too close to, the last
    // one; drops the samples more than KeepMs older than it. Whether kept.
    bool Add(const TTrendSample& sample);
    void Clear();

    std::size_t size() const { return FCount; }
    bool empty() const { return FCount == 0; }
    // Sample i, 0 the oldest.
    const TTrendSample& operator[](std::size_t i) const {
        return FRing[(FFirst + i) % FRing.size()];
    }
    const TTrendSample& back() const { return (*this)[FCount - 1]; }
    // Every kept sample, oldest first.
    std::vector<TTrendSample> Samples() const;

private:
    std::vector<TTrendSample> FRing;
    std::size_t FFirst = 0;
    std::size_t FCount = 0;
};

// The trends of all controllers, by identity: a controller keeps its trend
// across reconnects and whatever registry row it takes, and one trend never
// joins two controllers.
class TTrendStore {
public:
    // Samples controller `controller`: a sample is kept when the state
    // differs from its last one, or the last is KeepAliveMs old (the time
    // axis goes on while the motor stands). Whether kept.
    bool Sample(const TControllerId& controller, const TTrendSample& sample);
    // The controller's trend; an empty one for a controller never sampled.
    const TTrendBuffer& Trend(const TControllerId& controller) const;

    static constexpr std::int64_t KeepAliveMs = 1000;

private:
    struct TEntry {
        TControllerId Controller;
        TTrendBuffer Buffer;
    };
    std::vector<TEntry> FEntries;
};

// One pixel column of a plot: the extremes of the samples that fall in it.
struct TTrendColumn {
    bool Any = false;
    std::int32_t MinPosition = 0;
    std::int32_t MaxPosition = 0;
    std::int32_t MinSpeed = 0;
    std::int32_t MaxSpeed = 0;
};

// The samples of [fromMs, toMs] in `columns` equal slices of time, each
// slice's minimum and maximum, so a plot draws every peak whatever the
// number of samples. A slice without a sample holds the value before it
// (the state stays as last polled); slices before the first sample stay
// empty, and so do slices more than holdMs after the last sample (a link
// gone quiet). The cost is samples + columns.
std::vector<TTrendColumn> DecimateTrend(const TTrendBuffer& trend, std::int64_t fromMs,
                                        std::int64_t toMs, int columns, std::int64_t holdMs);

// A value on the trend's axis: the steps as they are or, scaled, in the
// controller's units (steps / scale, as a command's Scaled cell counts them;
// a scale below 1 counts as 1).
double TrendAxisValue(std::int32_t steps, bool scaled, std::int32_t scale);

// Samples every connected controller whose link has reported a status and
// polls it still (its readout live): the values the polls left in the links,
// read without any exchange with a controller.
void SampleControllerLinks(TTrendStore& store, std::int64_t nowMs);

// Milliseconds of the monotonic clock the trends are taken by.
std::int64_t TrendNowMs();
