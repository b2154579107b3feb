/*
 * Converts bytes of unknown encoding into UTF-8 strings and lines. Detection looks for a
 * byte-order mark and then tests for valid UTF-8; decoding skips the mark and hands the rest to
 * the matching decoder. Code points are written out through AppendUtf8, while sequences that are
 * already valid UTF-8 are copied. One sequence checker serves both the validity test and the
 * tolerant decoding, so the two agree on what is well-formed. No state is kept between calls.
 */
#include "base/TextEncoding.h"

#include <array>
#include <cstdint>

namespace {

constexpr char32_t ReplacementCharacter = 0xFFFD;

// The first half of a pair in UTF-16; the second comes from the range just above. Neither is a
// character alone.
bool IsHighSurrogate(char32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(char32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

std::string DecodeUtf16(std::span<const unsigned char> bytes, bool bigEndian) {
    std::string out;
    // Only a first estimate: one two-byte unit can need three bytes in UTF-8, and the string then
    // grows.
    out.reserve(bytes.size());
    const std::size_t units = bytes.size() / 2;
    auto unitAt = [&](std::size_t i) -> char32_t {
        const unsigned first = bytes[2 * i];
        const unsigned second = bytes[2 * i + 1];
        // The bytes 41 00 give 0x0041 in little-endian order and 0x4100 in big-endian order.
        return bigEndian ? (first << 8 | second) : (second << 8 | first);
    };
    for (std::size_t i = 0; i < units; ++i) {
        const char32_t unit = unitAt(i);
        // The bound is tested before looking ahead, so a high half in the last unit is not read
        // past.
        if (IsHighSurrogate(unit) && i + 1 < units && IsLowSurrogate(unitAt(i + 1))) {
            const char32_t low = unitAt(++i);
            // Each half carries ten bits above 0x10000: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
            // 0x1F600.
            AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
            // Only this unit is replaced. The next one is judged by itself, so an ordinary
            // character after a lone half survives.
            AppendUtf8(out, ReplacementCharacter);
        } else {
            AppendUtf8(out, unit);
        }
    }
    if (bytes.size() % 2 != 0)
        AppendUtf8(out, ReplacementCharacter);
    return out;
}

// Windows-1252 differs from Latin-1 only in 0x80-0x9F; the five unassigned bytes keep
// their Latin-1 meaning, as the platform's own conversion does.
constexpr std::array<char16_t, 32> Windows1252High{
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Length of the well-formed UTF-8 sequence at text[i], 0 when it is malformed (overlong,
// surrogate, beyond U+10FFFF, cut short).
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i) {
    // Plain char may be signed; without the cast, bytes from 0x80 up could compare as negative
    // numbers.
    const auto lead = static_cast<std::uint8_t>(text[i]);
    std::size_t length = 0;
    char32_t codePoint = 0;
    // The smallest code point that needs this many bytes. C0 80 decodes to 0, below 0x80, and is
    // refused as overlong.
    char32_t minimum = 0;
    if (lead < 0x80) {
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        codePoint = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        codePoint = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        codePoint = lead & 0x07;
        minimum = 0x10000;
    } else {
        // A continuation byte (0x80-0xBF) or a lead from 0xF8 up cannot start a sequence.
        return 0;
    }
    // Keeps the loop below from reading past the end of the text.
    if (text.size() - i < length)
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<std::uint8_t>(text[i + k]);
        if ((next & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

void AppendUtf8(std::string& out, char32_t codePoint) {
    // Replaced before encoding, so that what is appended is always well-formed UTF-8.
    if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        codePoint = ReplacementCharacter;
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        // Three bytes hold 4, 6 and 6 bits: 0x20AC becomes E2 82 AC, the reverse of
        // Utf8SequenceLength.
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

bool IsValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = Utf8SequenceLength(text, i);
        // Must leave here, since adding a length of 0 would loop forever.
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

TTextEncodingInfo DetectTextEncoding(std::span<const unsigned char> bytes) {
    // A mark settles the matter without a look at the rest: malformed text after it still counts
    // as UTF-8 and does not fall back to Windows-1252.
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        return {TTextEncoding::Utf8, 3};
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE)
        return {TTextEncoding::Utf16Le, 2};
    if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF)
        return {TTextEncoding::Utf16Be, 2};
    const std::string_view asText(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Plain ASCII and empty input are valid UTF-8, so Ansi needs at least one byte that breaks the
    // UTF-8 rules.
    return {IsValidUtf8(asText) ? TTextEncoding::Utf8 : TTextEncoding::Ansi, 0};
}

std::string DecodeUtf16Le(std::span<const unsigned char> bytes) {
    return DecodeUtf16(bytes, false);
}

std::string DecodeUtf16Be(std::span<const unsigned char> bytes) {
    return DecodeUtf16(bytes, true);
}

std::string DecodeWindows1252(std::span<const unsigned char> bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const unsigned char byte : bytes) {
        // Byte 0x80 takes entry 0, the euro sign 0x20AC. Outside this range the byte value is the
        // code point itself.
        if (byte >= 0x80 && byte <= 0x9F)
            AppendUtf8(out, Windows1252High[byte - 0x80]);
        else
            AppendUtf8(out, byte);
    }
    return out;
}

std::string DecodeText(std::span<const unsigned char> bytes) {
    const TTextEncodingInfo info = DetectTextEncoding(bytes);
    const auto body = bytes.subspan(info.bomSize);
    switch (info.encoding) {
    case TTextEncoding::Utf16Le:
        return DecodeUtf16Le(body);
    case TTextEncoding::Utf16Be:
        return DecodeUtf16Be(body);
    case TTextEncoding::Utf8: {
        // Well-formed sequences are kept; each byte that starts no valid sequence becomes U+FFFD.
        const std::string_view asText(reinterpret_cast<const char*>(body.data()), body.size());
        std::string out;
        out.reserve(asText.size());
        for (std::size_t i = 0; i < asText.size();) {
            const std::size_t length = Utf8SequenceLength(asText, i);
            if (length == 0) {
                AppendUtf8(out, ReplacementCharacter);
                // Moves on by a single byte, so a good character behind a broken sequence is kept:
                // E2 82 41 gives two U+FFFD and then "A".
                ++i;
            } else {
                out.append(asText.substr(i, length));
                i += length;
            }
        }
        return out;
    }
    case TTextEncoding::Ansi:
        break;
    }
    return DecodeWindows1252(body);
}

// Empty text gives no lines, while an empty line between two line ends is kept as an empty string.
std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
        // Takes CR LF as one line end: "a\r\n\nb" gives "a", "" and "b". The bound is tested first
        // because the CR may be the last character.
        if (text[end] == '\r' && start < text.size() && text[start] == '\n')
            ++start;
    }
    return lines;
}

std::vector<std::string> DecodeTextLines(std::span<const unsigned char> bytes) {
    return SplitLines(DecodeText(bytes));
}
