/*
 * Turns stored log lines into the text, colours and file the operator sees. LogTextLines is the
 * centre: it reads the log block by block, drops what the filter rejects and formats the rest, and
 * SaveLogToFile writes that same list. The sender's name travels beside the line, as the log's
 * Read hands it over, so both the filter and the formatter take it separately.
 */
#include "link/LogLineText.h"

#include "base/TextFile.h"

#include <algorithm>
#include <ctime>

std::string FormatLogTime(std::chrono::system_clock::time_point time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    // Both variants fill this local struct instead of the static one std::localtime shares between
    // threads; note that their arguments come in opposite order.
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    // The text takes 19 characters with a four-digit year. strftime returns 0 when the buffer is
    // too small, which would give an empty string.
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return std::string(text, length);
}

std::string ProposedLogFileName(std::chrono::system_clock::time_point time) {
    std::string stamp = FormatLogTime(time); // "YYYY-MM-DD HH:MM:SS"
    // The dashes must go before the space becomes one, or the new dash would be erased too. A time
    // of 14:07:09 ends up as "-140709".
    std::erase(stamp, '-');
    std::erase(stamp, ':');
    std::replace(stamp.begin(), stamp.end(), ' ', '-');
    return "log-" + stamp + ".txt";
}

std::string FormatLogLine(const TLogLine& line, std::string_view sender) {
    std::string text = FormatLogTime(line.Time);
    // The 10 is the two separators of five characters each.
    text.reserve(text.size() + sender.size() + line.Message.size() + 10);
    text += " >>> ";
    text += sender;
    text += " >>> ";
    text += line.Message;
    return text;
}

TLogLineStyle LogLineStyle(std::uint8_t status) {
    switch (status) {
    case 1:
        return {0xFF0000, true};
    case 2:
        return {0x008000, false};
    default:
        return {0x000000, false};
    }
}

std::string DroppedLinesText(std::uint64_t dropped, std::string_view note) {
    if (dropped == 0)
        return {};
    return std::string(note) + std::to_string(dropped);
}

bool TLogFilter::Matches(const TLogLine& line, std::string_view sender) const {
    if (ErrorsOnly && line.Status != LogStatusError)
        return false;
    // With no sender chosen every name passes; otherwise the match is exact and comes on top of
    // the error test above.
    return !Sender || *Sender == sender;
}

std::vector<std::string> LogTextLines(const TEventLog& log, const TLogFilter& filter) {
    // In blocks, so that writers never wait long for the log's lock.
    constexpr std::uint64_t Block = 4096;
    std::vector<std::string> lines;
    // The end is taken once, so the loop finishes even while other threads keep logging; lines
    // added later are left out.
    const std::uint64_t end = log.End();
    for (std::uint64_t from = log.First(); from < end; from += Block)
        log.Read(from, std::min(end, from + Block),
                 [&](std::uint64_t, const TLogLine& line, std::string_view sender) {
                     if (filter.Matches(line, sender))
                         lines.push_back(FormatLogLine(line, sender));
                 });
    return lines;
}

std::error_code SaveLogToFile(const std::filesystem::path& path, const TEventLog& log,
                              const TLogFilter& filter) {
    return WriteTextFile(path, LogTextLines(log, filter), TFileEncoding::Utf8);
}
