/*
 * Checks a deadline set five seconds in the past and one 30 ms ahead, waiting out the second to
 * show that the remaining time stops at zero and does not turn negative.
 */
#include "link/Deadline.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(DeadlineTest, CountsDownAndNeverGoesNegative) {
    const TDeadline past(TDeadline::Clock::now() - 5s);
    EXPECT_TRUE(past.Expired());
    EXPECT_EQ(past.Remaining(), 0ms);
    EXPECT_EQ(past.RemainingMs(), 0);

    const TDeadline soon(30ms);
    EXPECT_FALSE(soon.Expired());
    EXPECT_GT(soon.RemainingMs(), 0);
    EXPECT_LE(soon.RemainingMs(), 30);
    while (!soon.Expired())
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(soon.Remaining(), 0ms);
}

} // namespace
