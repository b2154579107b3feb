#include "motion/ProgramFile.h"

#include "base/Lang.h"
#include "base/TextFile.h"
#include "protocol/CommandCatalogue.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using Lines = std::vector<std::string>;

class ProgramFileTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(Lang.LoadLangFromRes("EN"));
        FillCommandsArray(Lang);
    }
    static std::string Blanks(std::size_t n) { return std::string(n, ' '); }
};

TEST_F(ProgramFileTest, EditorRowsSaveAsAlignedCommandLines) {
    ASSERT_EQ(TheLongestCmdTextCode, 23);
    const std::vector<TProgramRow> rows = {
        {"0", "2400", "MOVE_F"},
        {"del", "5", "SET_ACC"},
        {"", "", "START_PROGRAM_MEM1"},
        {"1", "0", "END"},
        {"", "", ""},
    };
    EXPECT_EQ(EditorProgramLines(rows),
              (Lines{"MOVE_F" + Blanks(18) + " -> 2400", "END" + Blanks(21) + " -> 0"}));
    EXPECT_EQ(ProgramCommandLine("GOTO_PROGRAM_IF_IN_ZERO", "1"), "GOTO_PROGRAM_IF_IN_ZERO  -> 1");
    EXPECT_EQ(ProgramCommandLine("A_CODE_LONGER_THAN_ALL_OTHERS", "1"),
              "A_CODE_LONGER_THAN_ALL_OTHERS -> 1");
}

TEST_F(ProgramFileTest, TheRecorderNumbersItsEntriesAndNeverResetsTheCount) {
    TCommandRecorder recorder;
    EXPECT_EQ(recorder.Lines(), Lines{"numerical_order=true"});
    recorder.AddCommandToTextList("A");
    recorder.AddCommandToTextList("B");
    recorder.AddNumericalFalse();
    recorder.AddCommandToTextList("C");
    recorder.ClearList();
    EXPECT_FALSE(recorder.CommandsToBeNumered());
    recorder.AddCommandToTextList("D");
    recorder.AddNumericalTrue();
    recorder.AddCommandToTextList("E");
    EXPECT_EQ(recorder.Lines(), (Lines{"D", "numerical_order=true", "2 E"}));
    EXPECT_EQ(RecorderCommandText("MOVE_F", "2400", "12"),
              "MOVE_F" + Blanks(18) + " -> 2400   //12");
}

TEST_F(ProgramFileTest, LoadingReadsEveryKindOfLine) {
    const std::string minSpeed = RecorderCommandText("SET_MIN_SPEED", "1000", "100");
    const std::string move = RecorderCommandText("MOVE_F", "2400", "12");
    struct Case {
        const char* name;
        Lines lines;
        std::vector<std::pair<TCOMMANDS_CMD_Type, std::string>> expected;
    };
    const Case cases[] = {
        {"a recorder file",
         {"numerical_order=true", "0 " + minSpeed, "1 " + move},
         {{CMD_PowerSTEP01_SET_MIN_SPEED, "01000"}, {CMD_PowerSTEP01_MOVE_F, "02400"}}},
        {"numbers that do not follow the count",
         {"numerical_order=true", "2 " + minSpeed, "3 " + move},
         {}},
        {"an editor file",
         {ProgramCommandLine("MOVE_F", "2400"), "", ProgramCommandLine("END", "0")},
         {{CMD_PowerSTEP01_MOVE_F, "02400"}, {CMD_PowerSTEP01_END, "00"}}},
        {"stray characters among the digits",
         {"MOVE_F -> 24x00"},
         {{CMD_PowerSTEP01_MOVE_F, "02400"}}},
        {"a mode line with a trailing blank is skipped and numbering stays off",
         {"numerical_order=true ", "5 MOVE_F -> 1"},
         {{CMD_PowerSTEP01_MOVE_F, "01"}}},
        {"unknown codes and blank lines",
         {"JUMP -> 5", "     ", "\t", "move_f -> 1", "MOVE_F -> 3"},
         {{CMD_PowerSTEP01_MOVE_F, "03"}}},
        {"a parameter beyond a 32-bit integer",
         {"GO_TO -> 4294967291", "GO_TO -> 2147483647"},
         {{CMD_PowerSTEP01_GO_TO, "02147483647"}}},
        {"signs and points are ignored",
         {"GO_TO -> -5", "SET_ACC -> 2.5 // 99"},
         {{CMD_PowerSTEP01_GO_TO, "05"}, {CMD_PowerSTEP01_SET_ACC, "025"}}},
        {"the counter counts plain lines too",
         {"MOVE_F -> 1", "numerical_order=true", "1 MOVE_F -> 2", "1 MOVE_F -> 3", "2 END -> 0",
          "numerical_order=false", "7 END -> 9"},
         {{CMD_PowerSTEP01_MOVE_F, "01"},
          {CMD_PowerSTEP01_MOVE_F, "02"},
          {CMD_PowerSTEP01_END, "00"},
          {CMD_PowerSTEP01_END, "09"}}},
        {"a number without digits", {"numerical_order=true", "x MOVE_F -> 1"}, {}},
        {"tabs separate too",
         {"numerical_order=true", "0\tMOVE_F\t->\t7"},
         {{CMD_PowerSTEP01_MOVE_F, "07"}}},
        {"no parameter gives 0", {"RESET_POS"}, {{CMD_PowerSTEP01_RESET_POS, "0"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto commands = ParseProgramLines(c.lines);
        ASSERT_EQ(commands.size(), c.expected.size());
        for (std::size_t i = 0; i < commands.size(); ++i) {
            EXPECT_EQ(commands[i].Code, c.expected[i].first);
            EXPECT_EQ(commands[i].ParamText, c.expected[i].second);
            EXPECT_EQ(commands[i].TextCode, GetCommandTextCode(c.expected[i].first));
        }
    }
}

TEST_F(ProgramFileTest, TheNumberCounterWrapsAt256) {
    Lines lines{"numerical_order=true"};
    for (int i = 0; i < 300; ++i)
        lines.push_back(std::to_string(i % 256) + " END -> " + std::to_string(i));
    lines.push_back("300 END -> 1"); // 300 mod 256 = 44, the counter is at 300 mod 256 = 44
    EXPECT_EQ(ParseProgramLines(lines).size(), 301U);
}

TEST_F(ProgramFileTest, FilesAreProposedWrittenAndReadBack) {
    TTempFolder folder{"xqj-prog"};
    EXPECT_EQ(ProposedProgramFileName(folder.Path), "LanProgram-1.txt");
    const Lines lines{"numerical_order=true", "0 " + RecorderCommandText("MOVE_F", "2400", "12")};
    ASSERT_FALSE(WriteProgramFile(folder.Path / "LanProgram-1.txt", lines));
    ASSERT_FALSE(WriteProgramFile(folder.Path / "LanProgram-3.txt", lines));
    EXPECT_EQ(ProposedProgramFileName(folder.Path), "LanProgram-2.txt");

    std::ifstream raw(folder.Path / "LanProgram-1.txt", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(raw)),
                            std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, lines[0] + "\r\n" + lines[1] + "\r\n");

    std::error_code error;
    const auto back = ReadProgramFile(folder.Path / "LanProgram-1.txt", error);
    ASSERT_TRUE(back.has_value());
    EXPECT_FALSE(error);
    EXPECT_EQ(*back, lines);
    const auto loaded = ParseProgramLines(*back);
    ASSERT_EQ(loaded.size(), 1U);
    EXPECT_EQ(loaded[0].ParamText, "02400");

    EXPECT_FALSE(ReadProgramFile(folder.Path / "none.txt", error).has_value());
    EXPECT_TRUE(error);
    EXPECT_TRUE(WriteProgramFile(folder.Path / "no-folder" / "p.txt", lines));
}

} // namespace
