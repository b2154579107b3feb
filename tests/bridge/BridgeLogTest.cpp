// What the bridge's log lets through to a terminal.

#include "BridgeLog.h"

#include <gtest/gtest.h>

namespace {

// Escaping works byte by byte, as \x and two uppercase hex digits: C2 9B is valid UTF-8 but still
// a control character, so it becomes \xC2\x9B.
TEST(BridgeLogTest, ControlCharactersAndBytesThatAreNotUtf8AreEscaped) {
    // The nul case passes its length, because a plain literal would end at the zero byte. Literals
    // are split where a following hex digit would join the \x escape.
    const struct {
        std::string Text;
        std::string Shown;
    } cases[] = {
        {"plain text, 42", "plain text, 42"},
        {"\x1b]0;owned\x07\x1b[2J", "\\x1B]0;owned\\x07\\x1B[2J"},
        {"two\nlines\r", "two\\x0Alines\\x0D"},
        {std::string("nul\0", 4), "nul\\x00"},
        {"del\x7f", "del\\x7F"},
        {"csi \xc2\x9b"
         "31m",
         "csi \\xC2\\x9B31m"},
        {"Ma\xc3\xa4"
         "e \xe2\x82\xac \xf0\x9f\x99\x82",
         "Ma\xc3\xa4"
         "e \xe2\x82\xac \xf0\x9f\x99\x82"},
        {"latin-1 \x9b\xe4", "latin-1 \\x9B\\xE4"},
        {"cut \xe2\x82", "cut \\xE2\\x82"},
        {"overlong \xc0\xaf surrogate \xed\xa0\x80",
         "overlong \\xC0\\xAF surrogate \\xED\\xA0\\x80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Shown);
        EXPECT_EQ(EscapeControls(c.Text), c.Shown);
    }
}

} // namespace
