#pragma once

#include <cstdint>

// Log statuses: the colour of a log line.
inline constexpr std::uint8_t LogStatusNormal = 0; // black
inline constexpr std::uint8_t LogStatusError = 1;  // red, bold
inline constexpr std::uint8_t LogStatusGood = 2;   // green
