/*
 * Checks that text bound for a terminal cannot carry control sequences to it. TerminalText is
 * tried alone first, then through the three ways TCtlOutput writes a line, and last in JSON mode,
 * which has escapes of its own.
 */
#include "CtlOutput.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

TEST(CtlOutputTest, ControlCharactersAreShownAsEscapes) {
    const struct {
        std::string Text;
        std::string Shown;
    } cases[] = {
        {"plain text, Velocidad m\xc3\xa1xima \xe2\x82\xac",
         "plain text, Velocidad m\xc3\xa1xima \xe2\x82\xac"},
        {"two\nlines", "two\nlines"},
        {"\x1b[2J\x1b]0;title\x07", "\\x1B[2J\\x1B]0;title\\x07"},
        {"a\rb\tc\x7f", "a\\x0Db\\x09c\\x7F"},
        {"C1 \xc2\x9b"
         "31m \xc2\x85",
         "C1 \\u009B31m \\u0085"},
        {"no UTF-8 \x9b\xff\xc3", "no UTF-8 \\x9B\\xFF\\xC3"},
        {"C:\\p.txt", "C:\\p.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Shown);
        EXPECT_EQ(TerminalText(c.Text), c.Shown);
    }
}

TEST(CtlOutputTest, EveryLineATerminalGetsIsEscaped) {
    std::ostringstream out;
    std::ostringstream err;
    TCtlOutput output(out, err, false);
    output.Text("file \x1b[31mred");
    output.Note("note \x07");
    output.Fail(4, "write-program", "prog.txt:1: Wrong command: \x1b]0;x\x07");
    EXPECT_EQ(out.str(), "file \\x1B[31mred\n");
    EXPECT_EQ(err.str(), "note \\x07\nxqj-ctl: prog.txt:1: Wrong command: \\x1B]0;x\\x07\n");

    std::ostringstream json;
    // In JSON mode the failure goes to the output stream as an object, not to the error stream.
    TCtlOutput jsonOutput(json, err, true);
    jsonOutput.Fail(4, "write-program", "\x1b\x7f\xc2\x9b");
    EXPECT_EQ(json.str(),
              R"({"command":"write-program","ok":false,"exit":4,"error":"\u001b\u007f\u009b"})"
              "\n");
}

} // namespace
