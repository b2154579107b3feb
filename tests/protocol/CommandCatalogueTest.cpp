/*
 * Checks the command catalogue, a global table that gives each command its code, its fixed text
 * code and a description in the current language. FillCommandsArray writes the table from a TLang,
 * and the look-ups then search it by code, by text code or by description, with the argument's
 * type picking the overload. Text has to match exactly, down to case and trailing spaces. A fill
 * stays in force until the next one, so results depend on which language was filled last.
 */
#include "protocol/CommandCatalogue.h"
#include "base/Lang.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace {

const std::string Unknown = "unknown command";

TCOMMANDS_CMD_Type Cmd(int code) {
    return static_cast<TCOMMANDS_CMD_Type>(code);
}

class CommandCatalogueTest : public ::testing::Test {
protected:
    // Puts the global table back to English before each test, since some tests leave it filled
    // from another language.
    void SetUp() override {
        ASSERT_TRUE(FEnglish.LoadLangFromRes("EN"));
        ASSERT_TRUE(FSpanish.LoadLangFromRes("ESP"));
        FillCommandsArray(FEnglish);
    }
    TLang FEnglish;
    TLang FSpanish;
};

TEST_F(CommandCatalogueTest, RowsHoldTheirCodesAndRow61StaysEmpty) {
    for (int row = 0; row < CommandCount; ++row)
        EXPECT_EQ(ArrayOfCMDRec[row].Code, row) << row;
    // END has code 0, so row 61 and the four W_MEM rows after it repeat the code of row 0; from
    // here on the row number is no longer the code.
    EXPECT_EQ(ArrayOfCMDRec[61].Code, CMD_PowerSTEP01_END);
    EXPECT_EQ(ArrayOfCMDRec[61].TextCode, "");
    EXPECT_EQ(ArrayOfCMDRec[61].Text, "");
    for (int row = 62; row <= 65; ++row) {
        EXPECT_EQ(ArrayOfCMDRec[row].Code, CMD_PowerSTEP01_END) << row;
        EXPECT_EQ(ArrayOfCMDRec[row].TextCode, "W_MEM" + std::to_string(row - 62)) << row;
    }
    std::set<std::string> textCodes;
    for (const TCMD_POWERSTEP01_Rec& rec : ArrayOfCMDRec)
        textCodes.insert(rec.TextCode);
    // The set is as large as the table when no text code occurs twice, the empty one of row 61
    // included. A repeated text code would make the look-up by text code ambiguous.
    EXPECT_EQ(textCodes.size(), CommandCatalogueSize);
    // The longest is GOTO_PROGRAM_IF_IN_ZERO with its 23 characters.
    EXPECT_EQ(TheLongestCmdTextCode, 23);
}

TEST_F(CommandCatalogueTest, LookUpByCode) {
    struct Case {
        int code;
        std::string text;
        std::string textCode;
    };
    // Codes 61 and 65 are unknown although the table has rows 61 and 65, because those rows hold
    // END's code. Code 0 answers with row 0 and not with the later rows that share it.
    const Case cases[] = {
        {0, "End of program", "END"},
        {1, "Get speed", "GET_SPEED"},
        {8, "Deceleration", "SET_DEC"},
        {15, "Run Backward", "RUN_R"},
        {53, "Stop USB ", "STOP_USB"},
        {54, "Get min speed", "GET_MIN_SPEED"},
        {55, "Get max speed", "GET_MAX_SPEED"},
        {56, "GET_STACK", "GET_STACK"},
        {58, "GOTO_PROGRAM_IF_IN_ZERO", "GOTO_PROGRAM_IF_IN_ZERO"},
        {60, "SET_WAIT_2", "SET_WAIT_2"},
        {61, Unknown, Unknown},
        {65, Unknown, Unknown},
        {255, Unknown, Unknown},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetCommandText(Cmd(c.code)), c.text) << c.code;
        EXPECT_EQ(GetCommandTextCode(Cmd(c.code)), c.textCode) << c.code;
    }
}

TEST_F(CommandCatalogueTest, LookUpByTextCode) {
    struct Case {
        std::string textCode;
        std::string text;
        std::optional<int> code; // empty: the text code is unknown
    };
    // W_MEM2 gives code 0, the same as END, so a code does not lead back to a W_MEM row. For
    // unknown text codes the returned code is left unchecked.
    const Case cases[] = {
        {"END", "End of program", 0},
        {"SET_MODE", "Set motor parameters", 3},
        {"GOTO_PROGRAM_IF_IN_ZERO", "GOTO_PROGRAM_IF_IN_ZERO", 58},
        {"W_MEM2", "Write program 2", 0},
        {"", "", 0}, // row 61
        {"get_speed", Unknown, std::nullopt},
        {"GET_SPEED ", Unknown, std::nullopt},
        {"GET_SPEE", Unknown, std::nullopt},
        {Unknown, Unknown, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetCommandText(c.textCode), c.text) << c.textCode;
        if (c.code) {
            EXPECT_EQ(GetCommandCode(c.textCode), *c.code) << c.textCode;
        }
    }
}

TEST_F(CommandCatalogueTest, LookUpByText) {
    struct Case {
        std::string text;
        std::string textCode;
    };
    const Case cases[] = {
        {"Write program 3", "W_MEM3"},
        {"End of program", "END"},
        {"Stop USB ", "STOP_USB"},
        {"Stop USB", Unknown},
        {"write program 3", Unknown},
        {"SET_WAIT_2", "SET_WAIT_2"},
        {"", ""}, // row 61
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetCommandTextCode(c.text), c.textCode) << c.text;
}

TEST_F(CommandCatalogueTest, EveryCommandRoundTripsInBothLanguages) {
    // The way back from description to text code works only while each description is unique in
    // its language; a translation that repeats one would fail here.
    for (const TLang* lang : {&FEnglish, &FSpanish}) {
        FillCommandsArray(*lang);
        for (int code = 0; code < CommandCount; ++code) {
            const std::string textCode = GetCommandTextCode(Cmd(code));
            const std::string text = GetCommandText(Cmd(code));
            EXPECT_FALSE(text.empty()) << code;
            EXPECT_EQ(GetCommandCode(textCode), code) << textCode;
            EXPECT_EQ(GetCommandText(textCode), text) << textCode;
            EXPECT_EQ(GetCommandTextCode(text), textCode) << text;
        }
    }
}

TEST_F(CommandCatalogueTest, SwitchingLanguageChangesOnlyTheDescriptions) {
    // This has to be a copy: FillCommandsArray overwrites the table in place, so a reference would
    // compare the new texts with themselves.
    const auto before = ArrayOfCMDRec;
    FillCommandsArray(FSpanish);
    EXPECT_EQ(GetCommandText(CMD_PowerSTEP01_END), FSpanish.GetLangAddF(202));
    EXPECT_EQ(GetCommandText("W_MEM3"), FSpanish.GetLangAddF(264));
    EXPECT_EQ(GetCommandTextCode(FSpanish.GetLangAddF(264)), "W_MEM3");
    EXPECT_EQ(GetCommandTextCode("Write program 3"), Unknown);
    for (std::size_t row = 0; row < CommandCatalogueSize; ++row) {
        EXPECT_EQ(ArrayOfCMDRec[row].Code, before[row].Code) << row;
        EXPECT_EQ(ArrayOfCMDRec[row].TextCode, before[row].TextCode) << row;
        // Rows 56 to 60 have descriptions that do not come from the language and row 61 is empty,
        // so a change of language must leave these six rows alone.
        if (row < 56 || row > 61) {
            EXPECT_NE(ArrayOfCMDRec[row].Text, before[row].Text) << row;
        } else {
            EXPECT_EQ(ArrayOfCMDRec[row].Text, before[row].Text) << row;
        }
    }
    EXPECT_EQ(TheLongestCmdTextCode, 23);

    FillCommandsArray(FEnglish);
    for (std::size_t row = 0; row < CommandCatalogueSize; ++row)
        EXPECT_EQ(ArrayOfCMDRec[row].Text, before[row].Text) << row;
}

TEST_F(CommandCatalogueTest, MissingLanguageTextLeavesTheDescriptionEmpty) {
    // UTF-16 text, low byte first, after the FF FE mark: a single entry {203} with the text Spd,
    // which becomes the description of GET_SPEED. The main resource below holds just the mark.
    // Both vectors must outlive the load, since the callback hands out spans into them.
    const std::vector<unsigned char> general{0xFF, 0xFE, '{', 0,   '2', 0,   '0', 0,   '3',
                                             0,    '}',  0,   'S', 0,   'p', 0,   'd', 0};
    const std::vector<unsigned char> main{0xFF, 0xFE};
    TLang sparse([&](std::string_view name) -> std::optional<std::span<const unsigned char>> {
        if (name == "XX_LANG_F1")
            return std::span<const unsigned char>(main);
        if (name == "XX_LANG_ADDF")
            return std::span<const unsigned char>(general);
        return std::nullopt;
    });
    ASSERT_TRUE(sparse.LoadLangFromRes("XX"));
    FillCommandsArray(sparse);
    EXPECT_EQ(GetCommandText(CMD_PowerSTEP01_GET_SPEED), "Spd");
    EXPECT_EQ(GetCommandText(CMD_PowerSTEP01_END), "");
    EXPECT_EQ(GetCommandText("W_MEM0"), "");
    EXPECT_EQ(GetCommandText(CMD_PowerSTEP01_WAIT_CONTINUE), "WAIT_CONTINUE");
    // Several rows now share the empty description; the last of them, W_MEM3, answers.
    EXPECT_EQ(GetCommandTextCode(""), "W_MEM3");
}

} // namespace
