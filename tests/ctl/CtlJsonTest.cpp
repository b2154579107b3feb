/*
 * Checks the text TCtlJson builds: member order, escaping of keys and values, and nesting of
 * values handed over as ready JSON.
 */
#include "CtlJson.h"

#include <gtest/gtest.h>

namespace {

TEST(CtlJsonTest, FieldsKeepTheirOrderAndTypes) {
    EXPECT_EQ(TCtlJson().Text(), "{}");
    // The position is the lowest 32-bit signed value, which must come out as a plain number.
    EXPECT_EQ(TCtlJson()
                  .Str("command", "reset")
                  .Bool("ok", true)
                  .Int("result_code", 0)
                  .Int("abs_position", -2147483648LL)
                  .Text(),
              R"({"command":"reset","ok":true,"result_code":0,"abs_position":-2147483648})");
}

TEST(CtlJsonTest, EveryStringIsEscaped) {
    EXPECT_EQ(TCtlJson::Quote("a\"b\\c"), R"("a\"b\\c")");
    EXPECT_EQ(TCtlJson::Quote("\r\n\t\x01\x1f"), R"("\r\n\t\u0001\u001f")");
    // Valid UTF-8 passes unchanged, while the lone byte FF in the next case becomes U+FFFD, the
    // bytes EF BF BD.
    EXPECT_EQ(TCtlJson::Quote("Velocidad m\xc3\xa1xima"), "\"Velocidad m\xc3\xa1xima\"");
    // Bytes that are not UTF-8 still make valid JSON.
    EXPECT_EQ(TCtlJson::Quote("COM\xff"), "\"COM\xef\xbf\xbd\"");
    EXPECT_EQ(TCtlJson().Str("file\"", "C:\\p.txt").Text(), R"({"file\"":"C:\\p.txt"})");
}

TEST(CtlJsonTest, RawValuesNest) {
    // An object's text can serve as a raw value of another, here wrapped in brackets to make an
    // array.
    const std::string commands = "[" + TCtlJson().Str("code", "END").Int("data", 0).Text() + "]";
    EXPECT_EQ(TCtlJson().Int("words", 1).Raw("program", commands).Raw("speed", "1200").Text(),
              R"({"words":1,"program":[{"code":"END","data":0}],"speed":1200})");
    EXPECT_EQ(TCtlJson().Raw("program", "[]").Text(), R"({"program":[]})");
    // Raw text is parsed rather than pasted in, so an unclosed array throws.
    EXPECT_THROW(TCtlJson().Raw("program", "[{"), nlohmann::json::parse_error);
}

} // namespace
