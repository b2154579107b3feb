#include "link/LogLineText.h"

#include <ctime>

std::string FormatLogTime(std::chrono::system_clock::time_point time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return std::string(text, length);
}

std::string FormatLogLine(const TLogLine& line, std::string_view sender) {
    std::string text = FormatLogTime(line.Time);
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

std::string DroppedLinesText(std::uint64_t dropped) {
    if (dropped == 0)
        return {};
    return std::to_string(dropped) + (dropped == 1 ? " earlier line was" : " earlier lines were") +
           " dropped to keep the log within its limit.";
}
