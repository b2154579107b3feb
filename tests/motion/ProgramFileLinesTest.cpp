#include "motion/ProgramFileLines.h"

#include "base/Lang.h"
#include "protocol/CommandCatalogue.h"

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;

class ProgramFileLinesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(Lang.LoadLangFromRes("EN"));
        FillCommandsArray(Lang);
    }
};

std::vector<int> TakenLines(const TNumberedProgram& program) {
    std::vector<int> lines;
    for (const TNumberedCommand& command : program.Commands)
        lines.push_back(command.Line);
    return lines;
}

std::vector<int> SkippedLines(const TNumberedProgram& program) {
    std::vector<int> lines;
    for (const TSkippedProgramLine& line : program.Skipped)
        lines.push_back(line.Line);
    return lines;
}

struct TCase {
    const char* Name;
    Lines File;
    std::vector<int> Taken;
    std::vector<int> Skipped;
};

TEST_F(ProgramFileLinesTest, TakesWhatTheLoaderTakesAndNamesTheLinesItSkips) {
    const TCase cases[] = {
        {"plain", {"MOVE_F -> 2400", "", "END -> 0"}, {1, 3}, {}},
        {"unknown code", {"MOVE_F -> 1", "MOVE_X -> 2", "END -> 0"}, {1, 3}, {2}},
        {"blanks only", {"   ", "END -> 0"}, {2}, {1}},
        {"trailing blank mode line", {"numerical_order=true ", "END -> 0"}, {2}, {1}},
        {"numbered in order",
         {"numerical_order=true", "0 SET_MIN_SPEED -> 1000   //100", "1 MOVE_F -> 2400   //12"},
         {2, 3},
         {}},
        {"numbered out of order",
         {"numerical_order=true", "0 MOVE_F -> 1", "2 MOVE_F -> 2", "1 END -> 0"},
         {2, 4},
         {3}},
        {"numbering switched off",
         {"numerical_order=true", "0 MOVE_F -> 1", "numerical_order=false", "END -> 0"},
         {2, 4},
         {}},
        {"parameter beyond 32 bits", {"MOVE_F -> 99999999999", "END -> 0"}, {2}, {1}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TNumberedProgram program = ParseProgramLinesNumbered(c.File);
        EXPECT_EQ(TakenLines(program), c.Taken);
        EXPECT_EQ(SkippedLines(program), c.Skipped);
        std::vector<TLoadedCommand> commands;
        for (const TNumberedCommand& command : program.Commands)
            commands.push_back(command.Command);
        EXPECT_EQ(commands, ParseProgramLines(c.File));
    }
}

TEST_F(ProgramFileLinesTest, SkippedNumberedLineCarriesTheNumberItNeeded) {
    const TNumberedProgram program =
        ParseProgramLinesNumbered({"numerical_order=true", "0 MOVE_F -> 1", "5 END -> 0"});
    ASSERT_EQ(program.Skipped.size(), 1u);
    EXPECT_EQ(program.Skipped[0].Line, 3);
    EXPECT_EQ(program.Skipped[0].Text, "5 END -> 0");
    EXPECT_EQ(program.Skipped[0].ExpectedNumber, 1);
}

TEST_F(ProgramFileLinesTest, NumberingWrapsAtTheLoadersEightBitCount) {
    // The 257th numbered command carries 256 (0 in eight bits); the next one
    // would need 1 (257 in eight bits).
    Lines file = {"numerical_order=true"};
    for (int i = 0; i < 256; ++i)
        file.push_back(std::to_string(i) + " MOVE_F -> " + std::to_string(i));
    file.push_back("256 END -> 0");
    file.push_back("5 END -> 0");
    const TNumberedProgram program = ParseProgramLinesNumbered(file);
    EXPECT_EQ(program.Commands.size(), 257u);
    EXPECT_EQ(SkippedLines(program), std::vector<int>{259});
    ASSERT_EQ(program.Skipped.size(), 1u);
    EXPECT_EQ(program.Skipped[0].ExpectedNumber, 1);
    EXPECT_EQ(program.Commands.size(), ParseProgramLines(file).size());
}

} // namespace
