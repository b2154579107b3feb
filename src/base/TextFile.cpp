/*
 * Converts text between UTF-8 lines in memory and the bytes of a file in one of five encodings,
 * and clears out leftovers of interrupted saves. Reading goes from the file's bytes through
 * DecodeTextFile, which settles the encoding before it splits lines. Writing joins the lines,
 * encodes them, then decodes the result again as a trial before anything reaches the disk. Both
 * non-UTF-8 encoders draw their characters from CodePoints, so malformed input is replaced in one
 * place.
 */
#include "base/TextFile.h"

#include "base/TextEncoding.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

// Characters of the bytes 0x80 to 0x9F, indexed by byte minus 0x80: entry 0 is the euro sign, so
// U+20AC is byte 0x80. Entries such as 0x0081 map to themselves, which gives those bytes a
// character too.
constexpr std::array<char16_t, 32> Windows1252High{
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

constexpr char32_t Replacement = 0xFFFD;

// The code points of a UTF-8 text; a malformed byte gives U+FFFD.
std::vector<char32_t> CodePoints(std::string_view text) {
    std::vector<char32_t> out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // Length 0 marks a byte that can't start a sequence, such as a stray continuation byte;
        // the check below then fails at once.
        int length = 0;
        char32_t cp = 0;
        if (lead < 0x80) {
            length = 1;
            cp = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            cp = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            cp = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            cp = lead & 0x07;
        }
        // A sequence cut off by the end of the text fails here, before the loop could read past
        // it.
        bool ok = length > 0 && i + static_cast<std::size_t>(length) <= text.size();
        // Each continuation byte adds six bits: E2 82 AC starts as 2, becomes 0x82, then 0x20AC.
        for (int k = 1; ok && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (next & 0x3F);
        }
        if (!ok || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(Replacement);
            // Only the lead byte is skipped, so the bytes after it are looked at afresh: E2 41
            // gives U+FFFD and then "A".
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<std::size_t>(length);
    }
    return out;
}

// ASCII and 0xA0 to 0xFF have the same number in both sets; the rest is searched for in the table,
// where the index gives the byte. Nothing is returned for a character with no byte, and the caller
// picks the substitute.
std::optional<unsigned char> Windows1252Byte(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        return static_cast<unsigned char>(cp);
    for (std::size_t k = 0; k < Windows1252High.size(); ++k)
        if (Windows1252High[k] == cp)
            return static_cast<unsigned char>(0x80 + k);
    return std::nullopt;
}

bool IsPlainAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

TTextFileContent DecodeTextFile(const std::vector<unsigned char>& bytes) {
    const std::span<const unsigned char> all(bytes);
    TTextFileContent content;
    // The marks are tested before the guesses, since a mark settles the encoding whatever follows
    // it. The size checks come first in each condition, so short and empty files never index past
    // the end.
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        content.Encoding = TFileEncoding::Utf8Bom;
        content.Lines = DecodeTextLines(all);
    } else if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        content.Encoding = TFileEncoding::Utf16LeBom;
        content.Lines = SplitLines(DecodeUtf16Le(all.subspan(2)));
    } else if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
        content.Encoding = TFileEncoding::Utf16BeBom;
        // UTF-16 decoding starts after the two mark bytes, so the mark doesn't become part of the
        // first line.
        content.Lines = SplitLines(DecodeUtf16Be(all.subspan(2)));
    } else if (const std::string_view asText(reinterpret_cast<const char*>(bytes.data()),
                                             bytes.size());
               IsValidUtf8(asText) && !IsPlainAscii(asText)) {
        content.Encoding = TFileEncoding::Utf8;
        content.Lines = SplitLines(asText);
    } else {
        content.Encoding = TFileEncoding::Windows1252;
        content.Lines = SplitLines(DecodeWindows1252(all));
    }
    return content;
}

std::vector<unsigned char> EncodeWindows1252(std::string_view utf8) {
    std::vector<unsigned char> out;
    for (const char32_t cp : CodePoints(utf8))
        out.push_back(Windows1252Byte(cp).value_or('?'));
    return out;
}

std::vector<unsigned char> EncodeUtf16(std::string_view utf8, bool bigEndian) {
    std::vector<unsigned char> out;
    // Appends one 16-bit unit as two bytes, high byte first when bigEndian is set.
    auto unit = [&out, bigEndian](char32_t u) {
        const auto hi = static_cast<unsigned char>((u >> 8) & 0xFF);
        const auto lo = static_cast<unsigned char>(u & 0xFF);
        out.push_back(bigEndian ? hi : lo);
        out.push_back(bigEndian ? lo : hi);
    };
    for (const char32_t cp : CodePoints(utf8)) {
        // Characters above 0xFFFF take a surrogate pair: for U+1F600 the remainder 0xF600 gives
        // 0xD800 + 0x3D and 0xDC00 + 0x200, so D83D DE00.
        if (cp >= 0x10000) {
            unit(0xD800 + ((cp - 0x10000) >> 10));
            unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            unit(cp);
        }
    }
    return out;
}

std::vector<unsigned char> EncodeTextFile(const std::vector<std::string>& lines,
                                          TFileEncoding encoding) {
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += "\r\n";
    }
    std::vector<unsigned char> out;
    switch (encoding) {
    case TFileEncoding::Windows1252:
        return EncodeWindows1252(text);
    case TFileEncoding::Utf8:
        return {text.begin(), text.end()};
    case TFileEncoding::Utf8Bom:
        out = {0xEF, 0xBB, 0xBF};
        out.insert(out.end(), text.begin(), text.end());
        return out;
    case TFileEncoding::Utf16LeBom: {
        // EncodeUtf16 writes no mark, so it's put in front here; its byte order must agree with
        // the flag passed below.
        out = {0xFF, 0xFE};
        const auto body = EncodeUtf16(text, false);
        out.insert(out.end(), body.begin(), body.end());
        return out;
    }
    case TFileEncoding::Utf16BeBom: {
        out = {0xFE, 0xFF};
        const auto body = EncodeUtf16(text, true);
        out.insert(out.end(), body.begin(), body.end());
        return out;
    }
    }
    // Reached only with a value outside the enumerators, which yields no bytes.
    return out;
}

std::optional<TTextFileContent> ReadTextFile(const std::filesystem::path& path) {
    const auto bytes = ReadFileBytes(path);
    if (!bytes)
        return std::nullopt;
    return DecodeTextFile(*bytes);
}

std::error_code WriteTextFile(const std::filesystem::path& path,
                              const std::vector<std::string>& lines, TFileEncoding encoding) {
    // The reader guesses an unmarked file's encoding from its bytes: what it
    // would guess wrong is written with a byte-order mark, which every reader
    // of the station detects.
    std::vector<unsigned char> bytes = EncodeTextFile(lines, encoding);
    // Only the lines are compared, not the encoding: ASCII lines saved as Utf8 read back as
    // Windows1252 yet equal, and stay unmarked. The two characters U+00C3 U+00A9 in Windows-1252
    // become C3 A9, which reads back as the single U+00E9, so they go out with the mark.
    if (encoding != TFileEncoding::Utf8Bom && DecodeTextFile(bytes).Lines != lines)
        bytes = EncodeTextFile(lines, TFileEncoding::Utf8Bom);
    return WriteFileAtomically(path, bytes);
}

void RemoveStaleTemporaryFiles(const std::filesystem::path& folder,
                               std::chrono::seconds olderThan) {
    const auto now = std::filesystem::file_time_type::clock::now();
    std::error_code error;
    // The error_code overloads don't throw; a folder that can't be opened or read further just
    // ends the loop.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        const std::size_t mark = name.rfind(".tmp");
        // Needs a name before ".tmp" and at least one digit, and nothing else, after it:
        // "a.txt.tmp12" passes, while ".tmp12", "a.tmp" and "a.tmp1x" are left alone.
        if (mark == std::string::npos || mark == 0 || mark + 4 == name.size() ||
            name.find_first_not_of("0123456789", mark + 4) != std::string::npos)
            continue;
        std::error_code ignored;
        if (!it->is_regular_file(ignored))
            continue;
        const auto written = it->last_write_time(ignored);
        // A file whose time can't be read is kept, as is one dated in the future, whose age is
        // negative. A failed removal is passed over and the scan goes on.
        if (!ignored && now - written >= olderThan)
            std::filesystem::remove(it->path(), ignored);
    }
}
