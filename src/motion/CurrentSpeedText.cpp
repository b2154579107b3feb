/*
 * Formats a motor speed for display, with the status word's motor state taking precedence over the
 * number.
 */
#include "motion/CurrentSpeedText.h"

#include "protocol/PowerStepStatus.h"

std::string CurrentSpeedText(std::int32_t speed, std::int32_t minSpeed, std::uint16_t status) {
    if (GETPowerStep_STATUS(status).MOT_STATUS == 0)
        return "0";
    if (minSpeed < speed)
        return std::to_string(speed);
    return "<=" + std::to_string(minSpeed);
}
