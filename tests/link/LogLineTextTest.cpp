#include "link/LogLineText.h"
#include "app/LanguageSwitch.h"
#include "base/Lang.h"
#include "core/CommandCatalogue.h"
#include "core/CommonDatas.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

TEST(LogLineText, JoinsTimeSenderAndMessage) {
    TLogLine line;
    line.Time = std::chrono::system_clock::now();
    line.Message = "Authorization OK";
    const std::string text = FormatLogLine(line, "127.0.0.1:5000");
    EXPECT_TRUE(std::regex_match(
        text,
        std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d >>> 127\.0\.0\.1:5000 >>> Authorization OK)")))
        << text;
}

TEST(LogLineText, ColoursByStatus) {
    EXPECT_EQ(LogLineStyle(0), (TLogLineStyle{0x000000, false}));
    EXPECT_EQ(LogLineStyle(1), (TLogLineStyle{0xFF0000, true}));
    EXPECT_EQ(LogLineStyle(2), (TLogLineStyle{0x008000, false}));
    EXPECT_EQ(LogLineStyle(7), (TLogLineStyle{0x000000, false}));
}

TEST(LogLineText, TellsHowManyLinesWereDropped) {
    EXPECT_EQ(DroppedLinesText(0), "");
    EXPECT_EQ(DroppedLinesText(1).rfind("1 earlier line was dropped", 0), 0u);
    EXPECT_EQ(DroppedLinesText(2500).rfind("2500 earlier lines were dropped", 0), 0u);
}

TEST(LanguageSwitch, RefillsTheCatalogueOnlyWhenTheTablesLoad) {
    TCommonDatas datas;
    TLang lang;
    ASSERT_TRUE(SwitchLanguage(datas, lang, "EN"));
    const std::string english = GetCommandText(CMD_PowerSTEP01_GET_SPEED);
    ASSERT_TRUE(SwitchLanguage(datas, lang, "ESP"));
    EXPECT_EQ(datas.Language, "ESP");
    EXPECT_NE(GetCommandText(CMD_PowerSTEP01_GET_SPEED), english);

    EXPECT_FALSE(SwitchLanguage(datas, lang, "XX"));
    EXPECT_EQ(datas.Language, "XX") << "the name is kept and saved at exit";
    EXPECT_NE(GetCommandText(CMD_PowerSTEP01_GET_SPEED), english) << "nothing changed";

    ASSERT_TRUE(SwitchLanguage(datas, lang, "EN"));
    EXPECT_EQ(GetCommandText(CMD_PowerSTEP01_GET_SPEED), english);
}

} // namespace
