#pragma once

#include <cstdint>

// Log statuses: the colour of a log line. Every failure, and every loss of a
// controller, is an error line: the log's "errors only" must show them all.
// Green is kept for what succeeded (a connection made or authorised, motor
// settings confirmed); progress, dumps and the operator's own disconnections
// are black.
inline constexpr std::uint8_t LogStatusNormal = 0; // black
inline constexpr std::uint8_t LogStatusError = 1;  // red, bold
inline constexpr std::uint8_t LogStatusGood = 2;   // green
