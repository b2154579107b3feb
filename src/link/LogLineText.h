#pragma once

#include "link/EventLog.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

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

// The note under the log when earlier lines were dropped: the language's note
// and the count; empty when none were.
std::string DroppedLinesText(std::uint64_t dropped, std::string_view note);

// Which lines the log window shows and saves: one sender's (a controller's
// name, or the station's own) and, or, the error lines only.
struct TLogFilter {
    std::optional<std::string> Sender;
    bool ErrorsOnly = false;

    bool Active() const { return Sender.has_value() || ErrorsOnly; }
    bool Matches(const TLogLine& line, std::string_view sender) const;

    bool operator==(const TLogFilter&) const = default;
};

// The lines of the log that pass the filter, as the window shows them.
std::vector<std::string> LogTextLines(const TEventLog& log, const TLogFilter& filter);

// The name the save dialog offers: "log-YYYYMMDD-HHMMSS.txt", local time.
std::string ProposedLogFileName(std::chrono::system_clock::time_point time);

// Writes those lines to a UTF-8 text file, CR LF ended; the error on failure.
std::error_code SaveLogToFile(const std::filesystem::path& path, const TEventLog& log,
                              const TLogFilter& filter);
