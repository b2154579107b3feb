#include "motion/CurrentSpeedText.h"

#include <gtest/gtest.h>

namespace {

// The motion bits of the driver's status word (bits 5 and 6).
constexpr std::uint16_t Stopped = 0;
constexpr std::uint16_t Accelerating = 1 << 5;
constexpr std::uint16_t ConstantSpeed = 3 << 5;

TEST(CurrentSpeedTextTest, ShowsTheSpeedOnlyWhileTheMotorRunsAndAboveTheMinimum) {
    struct Case {
        std::int32_t speed;
        std::int32_t minSpeed;
        std::uint16_t status;
        const char* text;
    };
    const Case cases[] = {
        {500, 10, Stopped, "0"},         // a standing motor shows 0, whatever was read
        {500, 10, ConstantSpeed, "500"}, // above the minimum
        {500, 10, Accelerating, "500"},  // every motion state but the stop
        {10, 10, Accelerating, "<=10"},  // at the minimum
        {3, 10, ConstantSpeed, "<=10"},  // below it
        {-5, -20, ConstantSpeed, "-5"},  // the values as they came
        {0xFFFF, 0, 0xFF9F, "0"},        // the other status bits do not count
    };
    for (const Case& c : cases)
        EXPECT_EQ(CurrentSpeedText(c.speed, c.minSpeed, c.status), c.text)
            << c.speed << " " << c.minSpeed << " " << c.status;
}

} // namespace
