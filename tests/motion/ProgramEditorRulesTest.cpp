/*
 * Checks the rules a program editor table follows, from plain cell texts and without a window. The
 * number cell decides what a row is: digits make it a program command, "del" a command marked
 * deleted, and an empty cell a result row that tells how a request ended. The tests renumber such
 * cells, pick the command rows out for sending and preview, and turn request outcomes, read-back
 * words and refused file lines into the texts shown. The expected texts come from the global Lang,
 * which the fixture loads once for the suite.
 */
#include "motion/ProgramEditorRules.h"

#include "base/Lang.h"
#include "protocol/CommandCatalogue.h"
#include "protocol/CommandWord.h"
#include "protocol/LanCommand.h"

#include <gtest/gtest.h>

namespace {

class ProgramEditorRulesTest : public ::testing::Test {
protected:
    // The order matters: FillCommandsArray takes Lang, so the language has to be loaded before the
    // command texts are filled from it.
    static void SetUpTestSuite() {
        ASSERT_TRUE(Lang.LoadLangFromRes("EN"));
        FillCommandsArray(Lang);
    }
};

TEST_F(ProgramEditorRulesTest, MarkingARowDeletedAndBackRenumbersTheOthers) {
    // Three commands, a result row between them, the click on the second.
    std::vector<std::string> cells{"0", "", "1", "2"};
    // The toggle changes this one cell and leaves the others as they are, so RenumberCommandRows
    // has to follow to close the gap in the count.
    cells[2] = ToggledNumberCell(cells[2]);
    EXPECT_EQ(cells[2], "del");
    // The return value is the count of numbered rows, which is also the next free number because
    // numbering starts at 0. Here "0" stays, "del" and the empty cell are passed over, and the old
    // "2" becomes 1, so 2 comes back.
    EXPECT_EQ(RenumberCommandRows(cells), 2) << "the next appended row is numbered 2";
    EXPECT_EQ(cells, std::vector<std::string>({"0", "", "del", "1"}));

    // Toggling "del" makes the cell count as a command again; the renumbering then gives it 1 by
    // its position and moves the last row back to 2.
    cells[2] = ToggledNumberCell(cells[2]);
    EXPECT_EQ(RenumberCommandRows(cells), 3);
    EXPECT_EQ(cells, std::vector<std::string>({"0", "", "1", "2"}));

    EXPECT_EQ(ToggledNumberCell(""), "") << "a result row stays one";
}

// Of the four rows, the "del" row and the result row drop out, although both carry a code in their
// last cell. The number cell alone tells them from the commands.
TEST_F(ProgramEditorRulesTest, OnlyNumberedRowsAreProgramCommands) {
    const std::vector<TProgramRow> rows{{"0", "2400", "MOVE_F"},
                                        {"del", "5", "GO_TO"},
                                        {"", "", "START_PROGRAM_MEM1"},
                                        {"1", "0", "END"}};
    const auto commands = ProgramCommandRows(rows);
    // ASSERT rather than EXPECT, because the lines below index into commands and must not run on a
    // shorter vector.
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].Number, 0);
    EXPECT_EQ(commands[1].Number, 1);
    EXPECT_EQ(commands[1].TextCode, "END");
    // The parameter sits above the low ten bits of a word: 2400 * 1024 = 2457600, and MOVE_F adds
    // 256, which gives 2457856. END with 0 gives the word 0.
    EXPECT_EQ(ProgramRowsToWords(commands, Lang).Words, std::vector<std::uint32_t>({2457856, 0}));
}

// The operation is found from the frame type and, for CODE_CMD_POWERSTEP01, from the command byte
// too. A memory write carries its memory number in the type itself, so W_MEM0 + 2 is W_MEM2 and
// takes text 261 + 2 = 263.
TEST_F(ProgramEditorRulesTest, ResultRowsNameTheOperationAndTheAnswer) {
    struct Case {
        std::uint8_t answer;
        std::uint8_t frame;
        std::uint8_t command;
        TResultRowCells cells;
    };
    // The later rows are the odd ones. END_PROGRAMS reads as Ok, GET_STATUS_AND_CLR is named in
    // the text but leaves the code cell empty, and a read answered with OK has no name before the
    // colon. ERROR_XOR on MOVE_F gives neither a name nor an answer text.
    const Case cases[] = {
        {OK,
         CODE_CMD_POWERSTEP01,
         CMD_PowerSTEP01_START_PROGRAM_MEM1,
         {Lang.GetLangAddF(248) + ": Ok", "START_PROGRAM_MEM1"}},
        {OK, CODE_CMD_POWERSTEP01_W_MEM0, 0, {Lang.GetLangAddF(261) + ": Ok", "W_MEM0"}},
        {ERROR_PROGRAMS,
         CODE_CMD_POWERSTEP01_W_MEM0 + 2,
         0,
         {Lang.GetLangAddF(263) + ": Error _PROGRAMS", "W_MEM2"}},
        {END_PROGRAMS,
         CODE_CMD_POWERSTEP01,
         CMD_PowerSTEP01_STOP_PROGRAM_MEM,
         {Lang.GetLangAddF(251) + ": Ok", "STOP_PROGRAM_MEM"}},
        {NO_NEXT,
         CODE_CMD_POWERSTEP01,
         CMD_PowerSTEP01_HARD_HI_Z,
         {Lang.GetLangAddF(234) + ": Error _NEXT", "HARD_HI_Z"}},
        {ERROR_RANGE,
         CODE_CMD_POWERSTEP01,
         CMD_PowerSTEP01_GET_STATUS_AND_CLR,
         {"GET_STATUS_AND_CLR: Error _RANGE", ""}},
        {ERROR_XOR, CODE_CMD_POWERSTEP01, CMD_PowerSTEP01_MOVE_F, {": ", ""}},
        {OK, CODE_CMD_POWERSTEP01_R_MEM0, 0, {": Ok", ""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProgramResultRowCells(c.answer, c.frame, c.command, Lang), c.cells)
            << c.cells.Command;
}

// An outcome becomes a row when its answer is one to show, or when the request got no answer or
// was not sent. For the last two there is no answer code, so the text after the operation comes
// from End instead.
TEST_F(ProgramEditorRulesTest, ARequestsResultRowIsNamedByTheRequestAnswered) {
    struct Case {
        TRequestEnd end;
        std::optional<std::uint8_t> code;
        bool showsResult;
        std::uint8_t type;
        std::uint8_t command;
        std::optional<TResultRowCells> row;
    };
    // ShowsResult is false for NoAnswer and NotSent too, yet those rows appear, so the flag
    // settles the matter just for answered requests. Reads give nullopt even when the answer
    // stayed out.
    const Case cases[] = {
        {TRequestEnd::Answered, OK, true, CODE_CMD_POWERSTEP01, CMD_PowerSTEP01_START_PROGRAM_MEM1,
         TResultRowCells{Lang.GetLangAddF(248) + ": Ok", "START_PROGRAM_MEM1"}},
        {TRequestEnd::Refused, ERROR_PROGRAMS, true, CODE_CMD_POWERSTEP01_W_MEM0 + 2, 0,
         TResultRowCells{Lang.GetLangAddF(263) + ": Error _PROGRAMS", "W_MEM2"}},
        {TRequestEnd::NoAnswer, std::nullopt, false, CODE_CMD_POWERSTEP01_W_MEM0 + 2, 0,
         TResultRowCells{Lang.GetLangAddF(263) + ": no answer", "W_MEM2"}},
        {TRequestEnd::NotSent, std::nullopt, false, CODE_CMD_POWERSTEP01,
         CMD_PowerSTEP01_STOP_PROGRAM_MEM,
         TResultRowCells{Lang.GetLangAddF(251) + ": not connected", "STOP_PROGRAM_MEM"}},
        // A code the windows never showed as a result, and reads, give no row.
        {TRequestEnd::Answered, COMMAND_GET_STATUS_IN_EVENT, false, CODE_CMD_POWERSTEP01,
         CMD_PowerSTEP01_GET_STATUS_AND_CLR, std::nullopt},
        {TRequestEnd::Answered, std::nullopt, false, CODE_CMD_POWERSTEP01_R_MEM0 + 1, 0,
         std::nullopt},
        {TRequestEnd::NoAnswer, std::nullopt, false, CODE_CMD_POWERSTEP01_R_MEM0 + 1, 0,
         std::nullopt},
    };
    for (const Case& c : cases) {
        TRequestOutcome outcome;
        outcome.End = c.end;
        outcome.Code = c.code;
        outcome.ShowsResult = c.showsResult;
        outcome.RequestType = c.type;
        outcome.Command = c.command;
        // The casts to int make a failure print numbers; a uint8_t would be streamed as a
        // character.
        EXPECT_EQ(EditorResultRow(outcome, Lang), c.row)
            << int(c.type) << " " << int(c.command) << " " << int(c.end);
    }
}

// The second argument is the number of the first new row, so two words read back into a table that
// already holds rows 0 to 2 become 3 and 4.
TEST_F(ProgramEditorRulesTest, ReadBackRowsAreNumberedOnWithoutAScaledCell) {
    const std::vector<std::uint32_t> words{ComposeCommandWord(CMD_PowerSTEP01_SET_MIN_SPEED, 1000),
                                           ComposeCommandWord(CMD_PowerSTEP01_END, 0)};
    // The scaled cell stays empty, since a word holds just the raw value: 1000 appears as the
    // parameter text and again as the number.
    const std::vector<TReadBackRow> expected{
        {"3", {GetCommandText(CMD_PowerSTEP01_SET_MIN_SPEED), "", "1000", "SET_MIN_SPEED", 1000}},
        {"4", {GetCommandText(CMD_PowerSTEP01_END), "", "0", "END", 0}}};
    EXPECT_EQ(ReadBackRows(words, 3), expected);
    EXPECT_TRUE(ReadBackRows({}, 3).empty());
}

TEST_F(ProgramEditorRulesTest, WithoutAControllerChosenValuesGoInUnscaled) {
    const TComposedCommand move{CMD_PowerSTEP01_MOVE_F, "12", true};
    const std::string text = GetCommandText(CMD_PowerSTEP01_MOVE_F);
    using TRowCells = std::variant<TCommandRowCells, TDataFault>;
    // With a factor of 200 the typed 12 becomes 12 * 200 = 2400 in the parameter, while the scaled
    // cell keeps what was typed.
    EXPECT_EQ(EditorCommandRowCells(move, 200, '.'),
              TRowCells(TCommandRowCells{text, "12", "2400", "MOVE_F", 2400}));
    // Without a factor the typed number is taken as the raw value, so both cells read 12.
    EXPECT_EQ(EditorCommandRowCells(move, std::nullopt, '.'),
              TRowCells(TCommandRowCells{text, "12", "12", "MOVE_F", 12}));
    // A missing factor does not loosen the number check: the variant then holds a fault instead of
    // cells.
    EXPECT_EQ(EditorCommandRowCells({CMD_PowerSTEP01_MOVE_F, "x", true}, std::nullopt, '.'),
              TRowCells(TDataFault::NotNumber));
}

TEST_F(ProgramEditorRulesTest, SkippedLinesAreCountedAndTheFirstFewNamed) {
    EXPECT_EQ(SkippedLinesMessage({}, Lang), "");
    const TNumberedProgram program =
        ParseProgramLinesNumbered({"MOVE_F -> 1", "MOVE_SIDEWAYS -> 1", "", "numerical_order=true",
                                   "1 END -> 0", "3 END -> 0", "2 MOVE_F -> abc"});
    ASSERT_EQ(program.Commands.size(), 2u);
    EXPECT_EQ(SkippedLinesMessage(program.Skipped, Lang),
              "Lines of the file not loaded: 3\n"
              "line 2 (Wrong command): MOVE_SIDEWAYS -> 1\n"
              "line 6 (number expected: 2): 3 END -> 0\n"
              "line 7 (Wrong command data: is not a whole decimal number; allowed: 0 .. "
              "4194303): 2 MOVE_F -> abc");

    std::vector<TSkippedProgramLine> many;
    for (int line = 1; line <= 8; ++line)
        many.push_back({line, "x"});
    const std::string message = SkippedLinesMessage(many, Lang);
    EXPECT_TRUE(message.starts_with("Lines of the file not loaded: 8\nline 1 (Wrong command): x\n"))
        << message;
    EXPECT_TRUE(message.ends_with("line 5 (Wrong command): x\n...")) << message;
}

TEST_F(ProgramEditorRulesTest, ThePreviewTakesTheCommandRowsAndKnowsWhereEachCameFrom) {
    const std::vector<TProgramRow> rows{
        {"del", "5", "GO_TO"}, {"0", "2400", "MOVE_F"}, {"", "", "W_MEM0"}, {"1", "0", "END"}};
    const TPreviewTableRows preview = PreviewRowsOfTable(rows);
    ASSERT_EQ(preview.Rows.size(), 2u);
    EXPECT_EQ(preview.Rows[0].Code, "MOVE_F");
    EXPECT_EQ(preview.Rows[0].Param, "2400");
    EXPECT_EQ(preview.Rows[1].Code, "END");
    // TableRows runs parallel to Rows and holds table indexes, not command numbers: command 0
    // stands in table row 1 and command 1 in table row 3.
    EXPECT_EQ(preview.TableRows, std::vector<int>({1, 3}));
}

TEST_F(ProgramEditorRulesTest, AResultOfSeveralControllersNamesItsController) {
    // The name goes in front of the text; an empty name is replaced by "#" and the number, so the
    // row still tells which controller it is about.
    EXPECT_EQ(TargetResultText("axis X", 2, "Write memory 1: Ok"), "axis X: Write memory 1: Ok");
    EXPECT_EQ(TargetResultText("", 2, "no answer"), "#2: no answer");

    TRequestOutcome outcome;
    outcome.RequestType = CODE_CMD_POWERSTEP01_W_MEM0 + 1;
    outcome.End = TRequestEnd::Answered;
    outcome.Code = OK;
    EXPECT_EQ(TargetResultRow("axis X", 2, outcome, Lang),
              (TResultRowCells{"axis X: " + Lang.GetLangAddF(262) + ": Ok", "W_MEM1"}));
    // Without an answer the text is just the controller and the ending; the operation is left out
    // of it and can be read from the code cell, W_MEM1. The old code is reset because such an
    // outcome has none.
    outcome.End = TRequestEnd::NoAnswer;
    outcome.Code.reset();
    EXPECT_EQ(TargetResultRow("", 2, outcome, Lang), (TResultRowCells{"#2: no answer", "W_MEM1"}));
}

} // namespace
