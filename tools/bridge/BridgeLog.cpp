/*
 * Writes log lines to the standard error in a form that cannot steer a terminal. BridgeLog stamps
 * a line and passes it through EscapeControls, which walks the bytes and asks SequenceLength
 * whether those above ASCII form a valid character. The one shared state is a mutex inside
 * BridgeLog that keeps lines from different threads whole.
 */
#include "BridgeLog.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace {

// The length of the well-formed UTF-8 sequence at the start of `text`, or 0.
std::size_t SequenceLength(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(0);
    std::size_t length = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    // The lead byte sets the length and narrows the second byte: E0 and F0 exclude overlong forms,
    // ED the surrogates, F4 what lies above U+10FFFF. Other leads, ASCII included, keep length 0.
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    }
    if (length == 0 || text.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    return length;
}

} // namespace

std::string EscapeControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto escape = [&](std::string_view bytes) {
        for (const char c : bytes) {
            char code[5];
            // Four characters and the closing zero fill `code`. The cast keeps a negative char
            // from printing as FFFFFFFF.
            std::snprintf(code, sizeof code, "\\x%02X", static_cast<std::uint8_t>(c));
            out += code;
        }
    };
    while (!text.empty()) {
        const auto lead = static_cast<std::uint8_t>(text.front());
        if (lead < 0x80) {
            if (lead < 0x20 || lead == 0x7F)
                escape(text.substr(0, 1));
            else
                out += text.front();
            text.remove_prefix(1);
            continue;
        }
        const std::size_t length = SequenceLength(text);
        // An invalid sequence costs one byte, so reading resumes at the next: a cut-off E2 82
        // becomes \xE2\x82.
        const std::size_t taken = length == 0 ? 1 : length;
        // Not UTF-8, or a C1 control (U+0080..U+009F).
        if (length == 0 || (lead == 0xC2 && static_cast<std::uint8_t>(text[1]) < 0xA0))
            escape(text.substr(0, taken));
        else
            out += text.substr(0, taken);
        text.remove_prefix(taken);
    }
    return out;
}

void BridgeLog(const std::string& line) {
    static std::mutex lock;
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
    const std::string shown = EscapeControls(line);
    std::lock_guard guard(lock);
    // A zero byte in the line is \x00 by now, so %s does not stop early.
    std::fprintf(stderr, "%s.%03dZ %s\n", stamp, static_cast<int>(millis), shown.c_str());
    std::fflush(stderr);
}
