#pragma once

#include "link/EventLog.h"

#include <cstdint>
#include <string>
#include <string_view>

// How one log line looks in the log window: made only when it is shown.

// Local date and time, " >>> ", sender, " >>> ", message.
std::string FormatLogLine(const TLogLine& line, std::string_view sender);

// The local date and time of a log line, "YYYY-MM-DD HH:MM:SS".
std::string FormatLogTime(std::chrono::system_clock::time_point time);

struct TLogLineStyle {
    std::uint32_t Rgb = 0; // 0xRRGGBB
    bool Bold = false;

    bool operator==(const TLogLineStyle&) const = default;
};

// Status 0 black, 1 red and bold, 2 green; anything else black.
TLogLineStyle LogLineStyle(std::uint8_t status);

// The note under the log when earlier lines were dropped; empty when none were.
std::string DroppedLinesText(std::uint64_t dropped);
