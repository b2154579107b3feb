/*
 * Checks how the lines of a program file become commands. Lines go into ParseProgramLinesNumbered
 * and come out in two lists: commands taken, and lines skipped with a fault; directives and blank
 * lines land in neither but still count for the line numbers. A numerical_order directive switches
 * on or off the check that each line's leading number is the next one due. SkippedLineReason then
 * words a fault through Lang, so the language and the command texts must be loaded first.
 */
#include "motion/ProgramFileLines.h"

#include "base/Lang.h"
#include "protocol/CommandCatalogue.h"

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;

class ProgramFileLinesTest : public ::testing::Test {
protected:
    // Runs once for the suite. The parser's codes are compared with GetCommandTextCode and its
    // reasons with English texts, so both tables have to be filled before the first test.
    static void SetUpTestSuite() {
        ASSERT_TRUE(Lang.LoadLangFromRes("EN"));
        FillCommandsArray(Lang);
    }
};

// Param is the text after reading, not as it stood in the file: "0025" is expected as "25".
struct TTaken {
    int Line;
    TCOMMANDS_CMD_Type Code;
    std::string Param;
};

// Data has a meaning just for BadData; its default NotWhole covers a missing value as well as a
// malformed one, so cases name it when they expect another fault.
struct TRefused {
    int Line;
    TLineFault Fault;
    TDataFault Data = TDataFault::NotWhole; // for BadData
};

struct TCase {
    const char* Name;
    Lines File;
    std::vector<TTaken> Taken;
    std::vector<TRefused> Refused;
};

// Every line is taken as written or refused with its reason; nothing is read
// by a looser rule (digits picked out of other characters, signs dropped).
TEST_F(ProgramFileLinesTest, EachLineIsTakenAsWrittenOrRefusedWithItsReason) {
    using enum TLineFault;
    // Built by the recorder's own function, so the padding and the trailing // part of real
    // recorder lines go through the parser too.
    const std::string minSpeed = RecorderCommandText("SET_MIN_SPEED", "1000", "100");
    const std::string move = RecorderCommandText("MOVE_F", "2400", "12");
    // A refused line does not use up its number. In the second case "2" is refused while 0 is due,
    // then "0" and "1" fit, and "00" is refused because 2 is due. Directives must match exactly:
    // with a trailing blank, numerical_order=true is an unknown code. GO_TO takes signed 22-bit
    // values, -2097152 to 2097151, while MOVE_F takes 0 to 4194303. The value 4294967291 is 2^32 -
    // 5 and would pass as -5 if it were wrapped to 32 bits. After numerical_order=false a leading
    // 7 is read over, and the line fails on its value 9.
    const TCase cases[] = {
        {"a recorder file",
         {"numerical_order=true", "0 " + minSpeed, "1 " + move},
         {{2, CMD_PowerSTEP01_SET_MIN_SPEED, "1000"}, {3, CMD_PowerSTEP01_MOVE_F, "2400"}},
         {}},
        {"numbers that do not follow the count",
         {"numerical_order=true", "2 " + minSpeed, "0 " + move, "1 END -> 0", "00 END -> 0",
          "x MOVE_F -> 1"},
         {{3, CMD_PowerSTEP01_MOVE_F, "2400"}, {4, CMD_PowerSTEP01_END, "0"}},
         {{2, WrongNumber}, {5, WrongNumber}, {6, WrongNumber}}},
        {"an editor file with empty and blank lines",
         {ProgramCommandLine("MOVE_F", "2400"), "", "  \t", ProgramCommandLine("END", "0")},
         {{1, CMD_PowerSTEP01_MOVE_F, "2400"}, {4, CMD_PowerSTEP01_END, "0"}},
         {}},
        {"codes that are no command of the controller",
         {"JUMP -> 5", "move_f -> 1", "W_MEM0 -> 0", "numerical_order=true ", "-> 5",
          "MOVE_F -> 3"},
         {{6, CMD_PowerSTEP01_MOVE_F, "3"}},
         {{1, UnknownCode},
          {2, UnknownCode},
          {3, UnknownCode},
          {4, UnknownCode},
          {5, UnknownCode}}},
        {"values that are no plain decimal integer",
         {"MOVE_F -> abc", "MOVE_F -> 24x00", "MOVE_F -> 2,400.5", "MOVE_F -> 1e3",
          "MOVE_F -> 0x10", "MOVE_F -> +5", "MOVE_F ->", "RESET_POS", "SET_ACC -> 2.5 // 99"},
         {},
         {{1, BadData},
          {2, BadData},
          {3, BadData},
          {4, BadData},
          {5, BadData},
          {6, BadData},
          {7, BadData},
          {8, BadData},
          {9, BadData}}},
        {"signs and ranges are the command's own",
         {"GO_TO -> -2097152", "GO_TO_F -> 2097151", "GO_TO -> 2097152", "GO_TO -> 4294967291",
          "MOVE_F -> -5", "MOVE_F -> 4194304", "SET_MAX_SPEED -> 99999", "END -> 1",
          "LOOP_PROGRAM -> 2048"},
         {{1, CMD_PowerSTEP01_GO_TO, "-2097152"}, {2, CMD_PowerSTEP01_GO_TO_F, "2097151"}},
         {{3, BadData, TDataFault::OutOfRange},
          {4, BadData, TDataFault::OutOfRange},
          {5, BadData, TDataFault::Negative},
          {6, BadData, TDataFault::OutOfRange},
          {7, BadData, TDataFault::OutOfRange},
          {8, BadData, TDataFault::OutOfRange},
          {9, BadData, TDataFault::OutOfRange}}},
        {"blanks, tabs, comments, leading zeros and a missing arrow",
         {"numerical_order=true", "0\tMOVE_F\t->\t7", "1 SET_ACC -> 0025   // 99", "2 MOVE_R 5"},
         {{2, CMD_PowerSTEP01_MOVE_F, "7"},
          {3, CMD_PowerSTEP01_SET_ACC, "25"},
          {4, CMD_PowerSTEP01_MOVE_R, "5"}},
         {}},
        {"the count counts plain lines too; unnumbered lines may carry a number",
         {"MOVE_F -> 1", "numerical_order=true", "1 MOVE_F -> 2", "1 MOVE_F -> 3", "2 END -> 0",
          "numerical_order=false", "7 END -> 9"},
         {{1, CMD_PowerSTEP01_MOVE_F, "1"},
          {3, CMD_PowerSTEP01_MOVE_F, "2"},
          {5, CMD_PowerSTEP01_END, "0"}},
         {{4, WrongNumber}, {7, BadData, TDataFault::OutOfRange}}},
    };
    for (const TCase& c : cases) {
        // Adds the case name to a failure below, which would otherwise show no more than the
        // shared loop's line.
        SCOPED_TRACE(c.Name);
        const TNumberedProgram program = ParseProgramLinesNumbered(c.File);
        // The size check comes first and is fatal, so the loop can index both lists by the same i.
        ASSERT_EQ(program.Commands.size(), c.Taken.size());
        for (std::size_t i = 0; i < c.Taken.size(); ++i) {
            const TNumberedCommand& taken = program.Commands[i];
            EXPECT_EQ(taken.Line, c.Taken[i].Line);
            EXPECT_EQ(taken.Command.Code, c.Taken[i].Code);
            // The stored text code must be the catalogue's spelling for the parsed code, so code
            // and text cannot drift apart.
            EXPECT_EQ(taken.Command.TextCode, GetCommandTextCode(c.Taken[i].Code));
            EXPECT_EQ(taken.Command.ParamText, c.Taken[i].Param);
        }
        ASSERT_EQ(program.Skipped.size(), c.Refused.size());
        for (std::size_t i = 0; i < c.Refused.size(); ++i) {
            const TSkippedProgramLine& skipped = program.Skipped[i];
            SCOPED_TRACE(skipped.Text);
            EXPECT_EQ(skipped.Line, c.Refused[i].Line);
            // Line counts from 1, hence the - 1. The skipped text must equal the file line
            // unchanged, with its tabs, blanks and comments, so that a user can find it again.
            EXPECT_EQ(skipped.Text, c.File[static_cast<std::size_t>(skipped.Line) - 1]);
            EXPECT_EQ(skipped.Fault, c.Refused[i].Fault);
            // DataFault is compared just for BadData, because the other faults have nothing to say
            // about the value.
            if (skipped.Fault == BadData) {
                EXPECT_EQ(skipped.DataFault, c.Refused[i].Data);
            }
        }
    }
}

TEST_F(ProgramFileLinesTest, EveryReasonIsNamed) {
    // Number 1 stays due through two refusals: "5 END" has the wrong number and "1 MOVE_X" the
    // wrong code, so "1 GO_TO" still fits. Its -9 is taken because GO_TO is signed, which makes
    // two commands.
    const TNumberedProgram program = ParseProgramLinesNumbered(
        {"numerical_order=true", "0 MOVE_F -> 1", "5 END -> 0", "1 MOVE_X -> 1", "1 GO_TO -> -9"});
    ASSERT_EQ(program.Skipped.size(), 2u);
    EXPECT_EQ(program.Skipped[0].ExpectedNumber, 1);
    EXPECT_EQ(SkippedLineReason(program.Skipped[0], Lang), "number expected: 1");
    EXPECT_EQ(SkippedLineReason(program.Skipped[1], Lang), "Wrong command");
    EXPECT_EQ(program.Commands.size(), 2u);

    // The allowed range is part of the reason: 0 to 4194303 is what 22 unsigned bits hold.
    const TNumberedProgram data = ParseProgramLinesNumbered({"MOVE_F -> -5"});
    ASSERT_EQ(data.Skipped.size(), 1u);
    EXPECT_EQ(SkippedLineReason(data.Skipped[0], Lang),
              "Wrong command data: may not be negative; allowed: 0 .. 4194303");
}

// A program memory holds 255 commands: the line of a 256th is refused and
// reading stops there, whatever follows.
TEST_F(ProgramFileLinesTest, ReadingStopsAtTheFirstCommandBeyondAMemory) {
    Lines file = {"numerical_order=true"};
    for (std::size_t i = 0; i < ProgramMaxWords; ++i)
        file.push_back(std::to_string(i) + " MOVE_F -> " + std::to_string(i));
    // 255 is the number due here and the line is otherwise well formed, so room is the one thing
    // it can fail on.
    file.push_back("255 END -> 0");
    file.push_back("JUNK");
    const TNumberedProgram program = ParseProgramLinesNumbered(file);
    EXPECT_EQ(program.Commands.size(), ProgramMaxWords);
    // One entry, not two: JUNK would be an unknown code, but it comes after the stop and is not
    // reported.
    ASSERT_EQ(program.Skipped.size(), 1u);
    EXPECT_EQ(program.Skipped[0].Line, 257);
    EXPECT_EQ(program.Skipped[0].Fault, TLineFault::TooManyCommands);
    EXPECT_EQ(SkippedLineReason(program.Skipped[0], Lang),
              "more commands than a program memory holds; at most: 255");
}

} // namespace
