/*
 * Checks how a motion trend is recorded and then thinned for drawing. TTrendBuffer holds
 * time-ordered samples for KeepMs, TTrendStore keeps one such trend per controller and drops
 * samples that add nothing, and DecimateTrend turns a trend into a fixed number of columns with
 * the lowest and highest values of each time slice. The times are plain numbers passed in by the
 * tests, so nothing here waits on a clock.
 */
#include "motion/TrendBuffer.h"

#include <gtest/gtest.h>

namespace {

TTrendSample At(std::int64_t ms, std::int32_t position = 0, std::int32_t speed = 0) {
    return {ms, position, speed};
}

TEST(TrendBufferTest, KeepsTheLastMinuteInOrderThroughManyTurnsOfTheRing) {
    TTrendBuffer trend;
    // Three minutes at the closest spacing: the ring turns over several times.
    const std::int64_t step = TTrendBuffer::MinSpacingMs;
    // KeepMs has to be a whole multiple of the step, or no sample would fall exactly on last or on
    // last - KeepMs and the checks on both ends would fail.
    const std::int64_t last = 3 * TTrendBuffer::KeepMs;
    for (std::int64_t ms = 0; ms <= last; ms += step)
        ASSERT_TRUE(trend.Add(At(ms, static_cast<std::int32_t>(ms))));
    ASSERT_LE(trend.size(), TTrendBuffer::Capacity);
    EXPECT_EQ(trend[0].Ms, last - TTrendBuffer::KeepMs);
    EXPECT_EQ(trend.back().Ms, last);
    for (std::size_t i = 1; i < trend.size(); ++i)
        ASSERT_EQ(trend[i].Ms - trend[i - 1].Ms, step) << i;
    EXPECT_EQ(trend.back().Position, last);
}

TEST(TrendBufferTest, OldSamplesGoWhenANewOneComesAndCloseOrEarlierOnesAreNotKept) {
    TTrendBuffer trend;
    EXPECT_TRUE(trend.Add(At(1000, 1)));
    EXPECT_TRUE(trend.Add(At(2000, 2)));
    EXPECT_FALSE(trend.Add(At(2000 + TTrendBuffer::MinSpacingMs - 1, 3))) << "too close";
    EXPECT_FALSE(trend.Add(At(1500, 4))) << "earlier than the last";
    EXPECT_TRUE(trend.Add(At(1000 + TTrendBuffer::KeepMs, 5)));
    // Exactly a minute old stays; older goes.
    EXPECT_EQ(trend.Samples(), (std::vector<TTrendSample>{At(1000, 1), At(2000, 2),
                                                          At(1000 + TTrendBuffer::KeepMs, 5)}));
    // The cut-off moves to 2001 here, so the samples at 1000 and 2000 both go, the second for
    // being a single millisecond too old.
    EXPECT_TRUE(trend.Add(At(2001 + TTrendBuffer::KeepMs, 6)));
    EXPECT_EQ(trend.Samples(), (std::vector<TTrendSample>{At(1000 + TTrendBuffer::KeepMs, 5),
                                                          At(2001 + TTrendBuffer::KeepMs, 6)}));
    // After a long silence only the newest remains.
    EXPECT_TRUE(trend.Add(At(10 * TTrendBuffer::KeepMs, 7)));
    EXPECT_EQ(trend.Samples(), (std::vector<TTrendSample>{At(10 * TTrendBuffer::KeepMs, 7)}));
}

TEST(TrendStoreTest, KeepsChangesAndAKeepAliveAndEachControllerApart) {
    TTrendStore store;
    const TControllerId first{2, "127.0.0.1: 5000", 1};
    const TControllerId second{2, "127.0.0.1: 5001", 2};
    struct Case {
        TControllerId controller;
        TTrendSample sample;
        bool kept;
    };
    // The rows run in order against one store, so each result depends on the rows above. For the
    // first controller 0, 200, 300 and 300 + KeepAliveMs are kept, the four samples counted below.
    // The second controller's 400 is earlier than the first one's newest time, yet it is taken,
    // because time order is judged within one trend.
    const Case cases[] = {
        {{}, At(0, 1, 1), false}, // no controller
        {first, At(0, 1, 1), true},
        {first, At(100, 1, 1), false}, // nothing changed
        {first, At(200, 5, 1), true},
        {first, At(300, 5, 9), true},
        {first, At(300 + TTrendStore::KeepAliveMs, 5, 9), true}, // the time goes on
        {second, At(400, 5, 9), true}, // another controller starts its own trend
        {second, At(500, 7, 0), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sample.Ms);
        EXPECT_EQ(store.Sample(c.controller, c.sample), c.kept);
    }
    EXPECT_EQ(store.Trend(first).size(), 4u);
    EXPECT_EQ(store.Trend(first).back(), At(300 + TTrendStore::KeepAliveMs, 5, 9));
    EXPECT_EQ(store.Trend(second).Samples(),
              (std::vector<TTrendSample>{At(400, 5, 9), At(500, 7, 0)}));
    EXPECT_TRUE(store.Trend({2, "127.0.0.1: 5002", 3}).empty());
    EXPECT_TRUE(store.Trend({}).empty());
}

TEST(DecimateTrendTest, EachColumnHoldsItsExtremesAndTheValueCarriedIntoIt) {
    TTrendBuffer trend;
    // Position rises to 50 and falls back while the speed steps; 100 ms slices.
    trend.Add(At(50, 10, 0));   // before the range: carried into the first slice
    trend.Add(At(120, 50, 3));  // slice 0
    trend.Add(At(150, -20, 4)); // slice 0
    trend.Add(At(350, 0, 0));   // slice 2
    trend.Add(At(500, 8, 1));   // the range's end: the last slice
    trend.Add(At(600, 99, 99)); // after the range
    // Four columns over 100 to 500 start at 100, 200, 300 and 400, and the hold of 1000 ms
    // outlasts the gaps, so no column is empty. Column 2 shows the carry: -20 at speed 4 holds
    // until 350, then comes 0 at speed 0, so the column spans -20 to 0 and 0 to 4.
    const auto columns = DecimateTrend(trend, 100, 500, 4, 1000);
    ASSERT_EQ(columns.size(), 4u);
    const auto check = [](const TTrendColumn& c, std::int32_t minP, std::int32_t maxP,
                          std::int32_t minS, std::int32_t maxS) {
        EXPECT_TRUE(c.Any);
        EXPECT_EQ(c.MinPosition, minP);
        EXPECT_EQ(c.MaxPosition, maxP);
        EXPECT_EQ(c.MinSpeed, minS);
        EXPECT_EQ(c.MaxSpeed, maxS);
    };
    check(columns[0], -20, 50, 0, 4);
    check(columns[1], -20, -20, 4, 4); // no sample: the last one holds
    check(columns[2], -20, 0, 0, 4);
    check(columns[3], 0, 8, 0, 1);
}

TEST(DecimateTrendTest, EmptyBeforeTheFirstSampleAndAfterTheHoldRunsOut) {
    TTrendBuffer trend;
    trend.Add(At(250, 1, 1));
    // The sample at 250 holds for 200 ms, until 450. With 100 ms slices that touches columns 2, 3
    // and 4; column 1 ends before the sample and column 5 starts after the hold.
    const auto columns = DecimateTrend(trend, 0, 1000, 10, 200);
    ASSERT_EQ(columns.size(), 10u);
    for (int c = 0; c < 10; ++c)
        EXPECT_EQ(columns[static_cast<std::size_t>(c)].Any, c >= 2 && c <= 4) << c;
    EXPECT_TRUE(DecimateTrend(trend, 0, 1000, 0, 200).empty());
    // A range of no length and an empty trend still return columns, so [0] can be read; a column
    // count of zero gives an empty result instead.
    EXPECT_FALSE(DecimateTrend(trend, 1000, 1000, 3, 200)[0].Any);
    EXPECT_FALSE(DecimateTrend(TTrendBuffer(), 0, 1000, 3, 200)[0].Any);
}

TEST(DecimateTrendTest, AFullMinuteFitsAnyWidthWithoutLosingAPeak) {
    TTrendBuffer trend;
    // 7'770 and 31'230 must be multiples of MinSpacingMs, or the loop steps over them and the
    // spikes are never added. Each spike is one sample wide, so picking single samples per column
    // could lose it at width 7, where a column covers about 8.5 seconds.
    for (std::int64_t ms = 0; ms <= TTrendBuffer::KeepMs; ms += TTrendBuffer::MinSpacingMs)
        trend.Add(At(ms, ms == 31'230 ? 1'000'000 : 0, ms == 7'770 ? -500 : 0));
    for (const int width : {1, 7, 333, 1920}) {
        SCOPED_TRACE(width);
        const auto columns = DecimateTrend(trend, 0, TTrendBuffer::KeepMs, width, 1000);
        std::int32_t maxPosition = 0;
        std::int32_t minSpeed = 0;
        for (const TTrendColumn& column : columns) {
            ASSERT_TRUE(column.Any);
            maxPosition = std::max(maxPosition, column.MaxPosition);
            minSpeed = std::min(minSpeed, column.MinSpeed);
        }
        EXPECT_EQ(maxPosition, 1'000'000);
        EXPECT_EQ(minSpeed, -500);
    }
}

TEST(TrendAxisValueTest, ScaledUnitsDivideByTheControllersScale) {
    EXPECT_EQ(TrendAxisValue(2400, false, 200), 2400);
    EXPECT_EQ(TrendAxisValue(2400, true, 200), 12);
    // The fraction has to survive: -300 / 200 is -1.5, which integer division would turn into -1.
    EXPECT_EQ(TrendAxisValue(-300, true, 200), -1.5);
    EXPECT_EQ(TrendAxisValue(7, true, 0), 7) << "a scale below 1 counts as 1";
    EXPECT_EQ(TrendAxisValue(7, true, -4), 7);
}

} // namespace
