/*
 * Checks the byte-level text functions with tables of input bytes and expected UTF-8. DecodeText
 * and DetectTextEncoding look at the byte order mark first and then at whether the bytes are valid
 * UTF-8, while DecodeUtf16Le and DecodeUtf16Be are told the form and take a mark as text. Broken
 * input gives U+FFFD (EF BF BD) in place of an error.
 */
#include "base/TextEncoding.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using ::testing::ElementsAreArray;

namespace {

using Bytes = std::vector<unsigned char>;

TEST(TextEncodingTest, DecodeTextFollowsTheByteOrderMark) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::string utf8;
    };
    // Worked pair: 3D D8 00 DE in little endian is D83D DE00, and 0x10000 + (0x3D << 10) + 0x200 =
    // 0x1F600, in UTF-8 F0 9F 98 80. A half without its partner gives one U+FFFD and the unit
    // after it is still decoded; an odd last byte gives one too.
    const Case cases[] = {
        {"empty", {}, ""},
        {"UTF-16 LE mark only", {0xFF, 0xFE}, ""},
        {"UTF-16 LE", {0xFF, 0xFE, 'A', 0, 0xF1, 0, 0x20, 0x20}, "A\xC3\xB1\xE2\x80\xA0"},
        {"UTF-16 BE", {0xFE, 0xFF, 0, 'A', 0, 0xF1}, "A\xC3\xB1"},
        {"UTF-16 LE surrogate pair",
         {0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE, 'x', 0},
         "\xF0\x9F\x98\x80x"},
        {"UTF-16 BE surrogate pair", {0xFE, 0xFF, 0xD8, 0x3D, 0xDE, 0x00}, "\xF0\x9F\x98\x80"},
        {"lone high surrogate at the end", {0xFF, 0xFE, 'a', 0, 0x3D, 0xD8}, "a\xEF\xBF\xBD"},
        {"high surrogate before a plain unit",
         {0xFF, 0xFE, 0x3D, 0xD8, 'b', 0},
         "\xEF\xBF\xBD"
         "b"},
        {"lone low surrogate",
         {0xFF, 0xFE, 0x00, 0xDE, 'c', 0},
         "\xEF\xBF\xBD"
         "c"},
        {"odd byte count", {0xFF, 0xFE, 'a', 0, 'b'}, "a\xEF\xBF\xBD"},
        {"UTF-8 mark removed", {0xEF, 0xBB, 0xBF, 'o', 0xC3, 0xB1}, "o\xC3\xB1"},
        {"UTF-8 mark over a broken byte",
         {0xEF, 0xBB, 0xBF, 0xC3, 0xB1, 0xFF, 'z'},
         "\xC3\xB1\xEF\xBF\xBDz"},
        {"no mark, valid UTF-8", {'E', 'N', 0xC3, 0xA9}, "EN\xC3\xA9"},
        {"no mark, 8-bit text", {'a', 0xE9, ' ', 0x80, 0x9C}, "a\xC3\xA9 \xE2\x82\xAC\xC5\x93"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeText(c.bytes), c.utf8) << c.name;
}

TEST(TextEncodingTest, DetectsEncodingAndMarkSize) {
    struct Case {
        Bytes bytes;
        TTextEncoding encoding;
        std::size_t bomSize;
    };
    // Without a mark the bytes decide: LANG is valid UTF-8, but F1 opens a four-byte sequence that
    // never follows, so the second unmarked case is Ansi.
    const Case cases[] = {
        {{0xFF, 0xFE, 'a', 0}, TTextEncoding::Utf16Le, 2},
        {{0xFE, 0xFF, 0, 'a'}, TTextEncoding::Utf16Be, 2},
        {{0xEF, 0xBB, 0xBF}, TTextEncoding::Utf8, 3},
        {{'L', 'A', 'N', 'G'}, TTextEncoding::Utf8, 0},
        {{'L', 0xF1}, TTextEncoding::Ansi, 0},
    };
    for (const Case& c : cases) {
        const TTextEncodingInfo info = DetectTextEncoding(c.bytes);
        EXPECT_EQ(info.encoding, c.encoding);
        EXPECT_EQ(info.bomSize, c.bomSize);
    }
}

TEST(TextEncodingTest, DecodersWithoutMarkTakeTheBytesAsTheyAre) {
    const Bytes le{0xFF, 0xFE, 'a', 0};
    // Without mark detection the mark is an ordinary character (U+FEFF).
    EXPECT_EQ(DecodeUtf16Le(le), "\xEF\xBB\xBF"
                                 "a");
    EXPECT_EQ(DecodeUtf16Be(Bytes{0xD8, 0x3D, 0xDE, 0x00}), "\xF0\x9F\x98\x80");
}

TEST(TextEncodingTest, SplitLinesAtCrLfLfOrALoneCr) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    };
    // A line end closes a line and does not open another, so a final one adds no empty line. In
    // the last case CR LF ends a, LF ends an empty line, CR ends b, and CR LF ends one more empty
    // line.
    const Case cases[] = {
        {"", {}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"\r\n", {""}},
        {" keep \r\n", {" keep "}},
        {"a\rb", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\r\rb", {"a", "", "b"}},
        {"a\n\rb", {"a", "", "b"}},
        {"a\r\n\nb\r\r\n", {"a", "", "b", ""}},
    };
    for (const Case& c : cases)
        EXPECT_THAT(SplitLines(c.text), ElementsAreArray(c.lines)) << c.text;
}

TEST(TextEncodingTest, Utf8Validation) {
    struct Case {
        const char* text;
        bool valid;
    };
    const Case cases[] = {
        {"plain", true},
        {"\xC3\xB1", true},
        {"\xF0\x9F\x98\x80", true},
        {"\xC0\x80", false},         // overlong
        {"\xED\xA0\x80", false},     // surrogate
        {"\xF4\x90\x80\x80", false}, // beyond U+10FFFF
        {"\xE2\x82", false},         // cut short
        {"\x80", false},             // continuation without lead
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidUtf8(c.text), c.valid) << c.text;
}

TEST(TextEncodingTest, AppendUtf8ReplacesWhatIsNoCharacter) {
    // 0x20AC is encoded as it is. 0xD800 is a surrogate and 0x110000 lies one past the last code
    // point, so each adds U+FFFD to the string.
    std::string out;
    AppendUtf8(out, 0x20AC);
    AppendUtf8(out, 0xD800);
    AppendUtf8(out, 0x110000);
    EXPECT_EQ(out, "\xE2\x82\xAC\xEF\xBF\xBD\xEF\xBF\xBD");
}

} // namespace
