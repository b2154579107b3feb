/*
 * Checks how log lines become text, a style, a filtered view and a saved file, and how a language
 * switch refills the command texts. TLogFilter decides which lines pass, and SaveLogToFile takes
 * the same filter to choose what it writes. The language test goes through GetCommandText, which
 * reads a catalogue shared by the whole process, so its switches outlast the local objects.
 */
#include "link/LogLineText.h"

#include "app/LanguageSwitch.h"
#include "base/Lang.h"
#include "base/TextFile.h"
#include "core/CommonDatas.h"
#include "protocol/CommandCatalogue.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <ctime>
#include <mutex>
#include <regex>

namespace {

TEST(LogLineText, JoinsTimeSenderAndMessage) {
    TLogLine line;
    line.Time = std::chrono::system_clock::now();
    line.Message = "Authorization OK";
    const std::string text = FormatLogLine(line, "127.0.0.1:5000");
    // The line carries the current time, so only the shape of the date is checked; regex_match
    // needs the whole text to fit.
    EXPECT_TRUE(std::regex_match(
        text,
        std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d >>> 127\.0\.0\.1:5000 >>> Authorization OK)")))
        << text;
}

TEST(LogLineText, ColoursByStatus) {
    EXPECT_EQ(LogLineStyle(0), (TLogLineStyle{0x000000, false}));
    EXPECT_EQ(LogLineStyle(1), (TLogLineStyle{0xFF0000, true}));
    EXPECT_EQ(LogLineStyle(2), (TLogLineStyle{0x008000, false}));
    // A status without a style of its own, such as 7, looks like status 0.
    EXPECT_EQ(LogLineStyle(7), (TLogLineStyle{0x000000, false}));
}

TEST(LogLineText, TellsHowManyLinesWereDropped) {
    // Nothing dropped gives no text at all, not a count of 0.
    EXPECT_EQ(DroppedLinesText(0, "Dropped: "), "");
    EXPECT_EQ(DroppedLinesText(2500, "Dropped: "), "Dropped: 2500");
}

TEST(LogLineText, TheFilterPassesOneSendersLinesAndOrTheErrors) {
    TLogLine error;
    error.Status = LogStatusError;
    TLogLine good;
    good.Status = LogStatusGood;
    struct Case {
        TLogFilter filter;
        bool errorFromA, goodFromA, errorFromB;
    };
    // Both conditions must hold, and an unset sender means any. With both set, the good line from
    // A fails as no error and the error from COM3 fails on its sender.
    const Case cases[] = {
        {{}, true, true, true},
        {{"127.0.0.1: 5000", false}, true, true, false},
        {{std::nullopt, true}, true, false, true},
        {{"127.0.0.1: 5000", true}, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter.Sender.value_or("any") + (c.filter.ErrorsOnly ? ", errors" : ""));
        EXPECT_EQ(c.filter.Matches(error, "127.0.0.1: 5000"), c.errorFromA);
        EXPECT_EQ(c.filter.Matches(good, "127.0.0.1: 5000"), c.goodFromA);
        EXPECT_EQ(c.filter.Matches(error, "COM3"), c.errorFromB);
    }
}

TEST(LogLineText, TheSavedLogHoldsTheLinesAsShownAndAFailureSaysWhy) {
    std::mutex lock;
    // The log holds three lines, so the fourth Add pushes out the first, and the file starts with
    // "Controller connected". The mutex is declared first because the log uses it and must not
    // outlive it.
    TEventLog log(lock, 3);
    log.Add("COM3", "dropped", LogStatusNormal);
    log.Add("COM3", "Controller connected", LogStatusGood);
    log.Add("127.0.0.1: 5000", ": connection error", LogStatusError);
    log.Add("COM3", "Se\xC3\xB1or \xE2\x82\xAC", LogStatusError);

    TTempFolder folder;
    const auto path = folder.Path / "log.txt";
    // The returned error code converts to false on success.
    ASSERT_FALSE(SaveLogToFile(path, log, {}));
    const auto all = ReadTextFile(path);
    ASSERT_TRUE(all.has_value());
    EXPECT_EQ(all->Encoding, TFileEncoding::Utf8);
    ASSERT_EQ(all->Lines.size(), 3u);
    EXPECT_TRUE(all->Lines[0].ends_with(" >>> COM3 >>> Controller connected"));
    EXPECT_TRUE(all->Lines[2].ends_with(" >>> COM3 >>> Se\xC3\xB1or \xE2\x82\xAC"));

    // Of the three kept lines only the last is both from COM3 and an error. A count of 1 also
    // shows that the earlier file was replaced, not extended.
    ASSERT_FALSE(SaveLogToFile(path, log, {"COM3", true}));
    EXPECT_EQ(ReadTextFile(path)->Lines.size(), 1u);

    const std::error_code failed = SaveLogToFile(folder.Path / "no-folder" / "log.txt", log, {});
    EXPECT_EQ(failed, std::errc::no_such_file_or_directory);
    EXPECT_FALSE(failed.message().empty());
}

TEST(LogLineText, TheSaveDialogOffersANameWithTheTime) {
    std::tm moment{};
    moment.tm_year = 2026 - 1900;
    moment.tm_mon = 11;
    moment.tm_mday = 15;
    moment.tm_hour = 9;
    moment.tm_min = 5;
    moment.tm_sec = 7;
    // Lets mktime work out daylight saving itself, so the local time stays 09:05:07.
    moment.tm_isdst = -1;
    const auto time = std::chrono::system_clock::from_time_t(std::mktime(&moment));
    EXPECT_EQ(ProposedLogFileName(time), "log-20261215-090507.txt");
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

    // Also leaves the shared catalogue in English for tests that run later.
    ASSERT_TRUE(SwitchLanguage(datas, lang, "EN"));
    EXPECT_EQ(GetCommandText(CMD_PowerSTEP01_GET_SPEED), english);
}

} // namespace
