#pragma once

#include <cstdint>
#include <string>

// The text a speed field shows: "0" while the motor stands, else the speed,
// or "<=" and the minimum speed when the speed is not above it.
std::string CurrentSpeedText(std::int32_t speed, std::int32_t minSpeed, std::uint16_t status);
