/*
 * Keeps a short history of position and speed for each controller and reduces it to plot columns.
 * SampleControllerLinks reads the live links into a TTrendStore, which finds or makes the
 * controller's buffer and passes on changes and keep-alives; TTrendBuffer then applies the spacing
 * and the age limit. DecimateTrend relies on the buffer being in rising order of time, which Add
 * ensures.
 */
#include "motion/TrendBuffer.h"

#include "core/CommonDatas.h"
#include "link/ControllerLink.h"
#include "link/LinkManager.h"

#include <algorithm>
#include <chrono>

bool TTrendBuffer::Add(const TTrendSample& sample) {
    // An earlier sample gives a negative difference and is refused here too, so Ms rises strictly
    // through the ring.
    if (FCount > 0 && sample.Ms - back().Ms < MinSpacingMs)
        return false;
    if (FCount == FRing.size()) {
        if (FRing.size() < Capacity) {
            // The ring is in full use but may still grow. The oldest must be at index 0 before the
            // push: with FFirst 1, [D, B, C] becomes [B, C, D] and the new sample follows D.
            std::rotate(FRing.begin(), FRing.begin() + static_cast<std::ptrdiff_t>(FFirst),
                        FRing.end());
            FFirst = 0;
            FRing.push_back(sample);
        } else {
            // Full: the oldest goes, which is a minute old by the spacing.
            FRing[FFirst] = sample;
            FFirst = (FFirst + 1) % FRing.size();
            // Cancels the increment below, so the count stays at Capacity.
            --FCount;
        }
    } else {
        FRing[(FFirst + FCount) % FRing.size()] = sample;
    }
    ++FCount;
    // A sample exactly KeepMs old stays; the newest one is never dropped.
    while (FCount > 1 && sample.Ms - (*this)[0].Ms > KeepMs) {
        FFirst = (FFirst + 1) % FRing.size();
        --FCount;
    }
    return true;
}

void TTrendBuffer::Clear() {
    FRing.clear();
    FFirst = 0;
    FCount = 0;
}

std::vector<TTrendSample> TTrendBuffer::Samples() const {
    std::vector<TTrendSample> out;
    out.reserve(FCount);
    for (std::size_t i = 0; i < FCount; ++i)
        out.push_back((*this)[i]);
    return out;
}

bool TTrendStore::Sample(const TControllerId& controller, const TTrendSample& sample) {
    if (controller.Empty())
        return false;
    auto it = std::find_if(FEntries.begin(), FEntries.end(),
                           [&](const TEntry& e) { return e.Controller == controller; });
    if (it == FEntries.end())
        it = FEntries.insert(FEntries.end(), TEntry{controller, {}});
    TTrendBuffer& buffer = it->Buffer;
    if (!buffer.empty()) {
        const TTrendSample& last = buffer.back();
        // A change is passed on at once, though Add still refuses it within MinSpacingMs of the
        // last sample.
        if (last.Position == sample.Position && last.Speed == sample.Speed &&
            sample.Ms - last.Ms < KeepAliveMs)
            return false;
    }
    return buffer.Add(sample);
}

// The reference points into FEntries, so a later Sample that adds a controller may invalidate it.
const TTrendBuffer& TTrendStore::Trend(const TControllerId& controller) const {
    static const TTrendBuffer none;
    const auto it = std::find_if(FEntries.begin(), FEntries.end(),
                                 [&](const TEntry& e) { return e.Controller == controller; });
    return it == FEntries.end() ? none : it->Buffer;
}

std::vector<TTrendColumn> DecimateTrend(const TTrendBuffer& trend, std::int64_t fromMs,
                                        std::int64_t toMs, int columns, std::int64_t holdMs) {
    std::vector<TTrendColumn> out(static_cast<std::size_t>(std::max(columns, 0)));
    if (columns <= 0 || toMs <= fromMs || trend.empty())
        return out;
    const std::size_t count = trend.size();
    // The first sample inside the range; the one before it reaches into the first slice.
    std::size_t low = 0;
    std::size_t high = count;
    while (low < high) {
        const std::size_t middle = (low + high) / 2;
        if (trend[middle].Ms < fromMs)
            low = middle + 1;
        else
            high = middle;
    }
    // `next` only moves forward over all the slices, so each sample is visited once; `held` is the
    // latest sample before it.
    std::size_t next = low;
    const TTrendSample* held = next > 0 ? &trend[next - 1] : nullptr;
    const std::int64_t span = toMs - fromMs;
    for (int c = 0; c < columns; ++c) {
        // Multiplying before dividing makes the slices meet without gaps: 0 to 1000 in 3 columns
        // gives 0-333, 333-666 and 666-1000. A slice excludes its end, except the last, which
        // takes a sample at toMs.
        const std::int64_t sliceStart = fromMs + span * c / columns;
        const bool lastSlice = c + 1 == columns;
        const std::int64_t sliceEnd = fromMs + span * (c + 1) / columns;
        TTrendColumn& column = out[static_cast<std::size_t>(c)];
        const auto take = [&column](const TTrendSample& s) {
            // The first sample sets both extremes; otherwise the default zeros would count as
            // values.
            if (!column.Any) {
                column = {true, s.Position, s.Position, s.Speed, s.Speed};
                return;
            }
            column.MinPosition = std::min(column.MinPosition, s.Position);
            column.MaxPosition = std::max(column.MaxPosition, s.Position);
            column.MinSpeed = std::min(column.MinSpeed, s.Speed);
            column.MaxSpeed = std::max(column.MaxSpeed, s.Speed);
        };
        // The held value joins even a slice that has samples, as the state at its start. With
        // holdMs 2000 and a last sample at 5000, a slice starting at 7000 is filled and one at
        // 7001 is not.
        if (held && sliceStart - held->Ms <= holdMs)
            take(*held);
        while (next < count &&
               (trend[next].Ms < sliceEnd || (lastSlice && trend[next].Ms <= toMs))) {
            take(trend[next]);
            held = &trend[next];
            ++next;
        }
    }
    return out;
}

double TrendAxisValue(std::int32_t steps, bool scaled, std::int32_t scale) {
    if (!scaled)
        return steps;
    // The cast keeps the fraction: 100 steps at scale 200 give 0.5.
    return static_cast<double>(steps) / std::max<std::int32_t>(scale, 1);
}

void SampleControllerLinks(TTrendStore& store, std::int64_t nowMs) {
    for (const Tcontroller& row : LinkManager().Rows()) {
        if (row.ConType == ConTypeDisconnected)
            continue;
        const auto link = LinkManager().Find(row.Id);
        // Values no poll renews are no sample: the trend stops where they were read.
        if (!link || !link->SocketConnected() || !link->PowerStep_Status_Received() ||
            !link->Readout(std::chrono::steady_clock::now()).Live())
            continue;
        // All controllers of one pass share nowMs, whatever time each link was polled.
        store.Sample(row.Id, {nowMs, link->AbsolutPosition(), link->CurrentSpeed()});
    }
}

std::int64_t TrendNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
