/*
 * Checks the rules that turn commands, faults and controller answers into the texts of the direct
 * control table. A composed command becomes either the cells of a row or a fault, and a fault
 * becomes a message naming the field and its range. The end of a request and its code then give
 * the result cell. The texts come from the global Lang and the command catalogue, so both must be
 * filled before a test runs.
 */
#include "motion/DirectControlRules.h"

#include "base/Lang.h"
#include "base/TextNumbers.h"
#include "protocol/CommandCatalogue.h"
#include "protocol/CommandCodes.h"
#include "protocol/LanCommand.h"

#include <gtest/gtest.h>

namespace {

using TRowCells = std::variant<TCommandRowCells, TDataFault>;

class DirectControlRulesTest : public ::testing::Test {
protected:
    // The catalogue takes its texts from Lang, so the language is loaded first. If that fails, the
    // fatal assertion ends the setup and the test body is not run.
    void SetUp() override {
        ASSERT_TRUE(Lang.LoadLangFromRes("EN"));
        FillCommandsArray(Lang);
    }
};

TEST_F(DirectControlRulesTest, RowCellsOfComposedCommands) {
    struct Case {
        TComposedCommand command;
        std::int32_t scale;
        TCommandRowCells cells;
    };
    // The flag in the command decides whether the scale applies: MOVE_F gives 12 x 200 = 2400,
    // while SCAN_ZERO_F stays 15600 at scale 200. A negative position keeps its sign in the cells
    // but is sent as 22-bit two's complement: 4194304 - 5 = 4194299. The event mask is shown by
    // its parts, where 9 + 2 x 256 = 521.
    const Case cases[] = {
        {{CMD_PowerSTEP01_MOVE_F, "12", true}, 200, {"", "12", "2400", "MOVE_F", 2400}},
        {{CMD_PowerSTEP01_SET_MIN_SPEED, "100", true},
         10,
         {"", "100", "1000", "SET_MIN_SPEED", 1000}},
        {{CMD_PowerSTEP01_SCAN_ZERO_F, "15600", false},
         200,
         {"", "15600", "15600", "SCAN_ZERO_F", 15600}},
        {{CMD_PowerSTEP01_GO_TO, "-5", true}, 1, {"", "-5", "-5", "GO_TO", 4194299}},
        {{CMD_PowerSTEP01_SET_MASK_EVENT, "521", false},
         1,
         {"", "0-9-2", "521", "SET_MASK_EVENT", 521}},
    };
    for (const Case& c : cases) {
        auto expected = c.cells;
        // The cases leave the first cell empty because its text depends on the language; it is
        // taken from the catalogue here.
        expected.Command = GetCommandText(c.command.Command_Code);
        // Comparing the whole variant makes a fault returned in place of cells fail as well.
        EXPECT_EQ(CommandRowCells(c.command, c.scale, '.'), TRowCells(expected))
            << c.command.CMD_Text_Param;
    }
    // Leading digits are not enough: "12a" is refused, not read as 12.
    EXPECT_EQ(CommandRowCells({CMD_PowerSTEP01_MOVE_F, "12a", true}, 1, '.'),
              TRowCells(TDataFault::NotNumber));
    // The range is checked after scaling: 100 x 200 = 20000 is above the 15625 allowed, though 100
    // alone would fit.
    EXPECT_EQ(CommandRowCells({CMD_PowerSTEP01_SET_MAX_SPEED, "100", true}, 200, '.'),
              TRowCells(TDataFault::OutOfRange));
}

// A refused field is named with what was typed, what is wrong and what is
// allowed; a scaled one with the scale its value was taken by.
TEST_F(DirectControlRulesTest, ARefusedParameterNamesItsFieldAndWhatIsAllowed) {
    const TComposedCommand pause{CMD_PowerSTEP01_SET_WAIT, "abc", false, 62};
    EXPECT_EQ(CommandDataMessage(pause, TDataFault::NotWhole, 200, Lang),
              "Pause: abc: is not a whole decimal number; allowed: 0 .. 4194303");
    const TComposedCommand speed{CMD_PowerSTEP01_SET_MAX_SPEED, "100", true, 52};
    EXPECT_EQ(CommandDataMessage(speed, TDataFault::OutOfRange, 200, Lang),
              "Set MAX speed: 100: is out of range; allowed: 0 .. 15625 (the value times the "
              "scale 200)");
    // The note about the scale is left out when the scale is 1. The value 100 would fit here,
    // which shows that the message words the fault it is handed and does not judge the value
    // again.
    EXPECT_EQ(CommandDataMessage(speed, TDataFault::OutOfRange, 1, Lang),
              "Set MAX speed: 100: is out of range; allowed: 0 .. 15625");
    // With no fourth value there is no panel field to name, so the message opens with the
    // catalogue text of the command.
    const TComposedCommand loaded{CMD_PowerSTEP01_GO_TO, "-5", false};
    EXPECT_EQ(CommandDataMessage(loaded, TDataFault::OutOfRange, 1, Lang),
              GetCommandText(CMD_PowerSTEP01_GO_TO) +
                  ": -5: is out of range; allowed: -2097152 .. 2097151");
    // 2048 is 0 + 1024 x 2, so its commands part is 0, below the smallest allowed 1.
    const TComposedCommand loop{CMD_PowerSTEP01_LOOP_PROGRAM, "2048", false};
    EXPECT_EQ(CommandDataMessage(loop, TDataFault::OutOfRange, 1, Lang),
              GetCommandText(CMD_PowerSTEP01_LOOP_PROGRAM) +
                  ": 2048: is out of range; allowed: commands 1 .. 1023 + 1024 x times 1 .. 1023");
}

TEST_F(DirectControlRulesTest, ResultCells) {
    const std::pair<std::uint8_t, const char*> cases[] = {
        {OK, "Ok"},
        {ERROR_NO_COMMAND, "Error"},
        {ERROR_RANGE, "Error"},
        {ERROR_PROGRAMS, "Error"},
        {NO_NEXT, "Error"},
        {END_PROGRAMS, "end prog"},
        {COMMAND_GET_STATUS_IN_EVENT, "IN_EVENT"},
        {COMMAND_GET_MODE, "GET_MODE"},
        {COMMAND_GET_ABS_POS, "ABS_POS"},
        {COMMAND_GET_EL_POS, "EL_POS"},
        {COMMAND_GET_SPEED, "GET_SPEED"},
        {STATUS_RELE_SET, "RELE_SET"},
        {STATUS_RELE_CLR, "RELE_CLR"},
        {ERROR_WRITE, "error"},
        {COMMAND_GET_MIN_SPEED, "error"},
    };
    // The cast prints the code as a number; a std::uint8_t would be streamed as a character.
    for (const auto& [code, text] : cases)
        EXPECT_EQ(ResultCellText(code), text) << int(code);
}

TEST_F(DirectControlRulesTest, PollCommandsAreSentWithoutARow) {
    for (TCOMMANDS_CMD_Type code : {CMD_PowerSTEP01_STATUS_IN_EVENT, CMD_PowerSTEP01_GET_RELE,
                                    CMD_PowerSTEP01_GET_EL_POS, CMD_PowerSTEP01_GET_ABS_POS})
        EXPECT_FALSE(IsLoggedCommand(code)) << int(code);
    // Being a read does not decide it: GET_SPEED and GET_STATUS_AND_CLR get a row, unlike the
    // reads above.
    for (TCOMMANDS_CMD_Type code : {CMD_PowerSTEP01_MOVE_F, CMD_PowerSTEP01_GET_SPEED,
                                    CMD_PowerSTEP01_SET_MODE, CMD_PowerSTEP01_GET_STATUS_AND_CLR})
        EXPECT_TRUE(IsLoggedCommand(code)) << int(code);
}

TEST_F(DirectControlRulesTest, MemoryItemsStartTheirPrograms) {
    EXPECT_EQ(StartProgramCommand(0), CMD_PowerSTEP01_START_PROGRAM_MEM0);
    EXPECT_EQ(StartProgramCommand(1), CMD_PowerSTEP01_START_PROGRAM_MEM1);
    EXPECT_EQ(StartProgramCommand(3), CMD_PowerSTEP01_START_PROGRAM_MEM3);
    // Outside 0 .. 3 the result is empty, so a caller has to check it before sending.
    EXPECT_FALSE(StartProgramCommand(-1));
    EXPECT_FALSE(StartProgramCommand(4));
}

TEST_F(DirectControlRulesTest, ControllerTexts) {
    Tcontroller row;
    row.alias = "press";
    row.parameters = "127.0.0.1: 5000";
    row.scale = 200;
    row.ConType = ConTypeEthernet;
    EXPECT_EQ(ControllerItemText(row, "Disconnected "), "press");
    EXPECT_EQ(ControllerLabelText(row, "Scale"), "127.0.0.1: 5000;  Scale: 200");
    row.ConType = ConTypeDisconnected;
    // The two blanks are right: one ends the prefix passed in, the other is put between prefix and
    // alias. A connected row ignores the prefix.
    EXPECT_EQ(ControllerItemText(row, "Disconnected "), "Disconnected  press");
}

TEST_F(DirectControlRulesTest, ARowShowsItsRequestsCodeOrWhyNoneCame) {
    // The command defaults to MOVE_F because the text of a refusal depends on it: ERROR_PROGRAMS
    // gives "Error" for a move but a longer explanation for a program start.
    const auto outcome = [](TRequestEnd end, std::optional<std::uint8_t> code,
                            std::uint8_t command = CMD_PowerSTEP01_MOVE_F) {
        TRequestOutcome o;
        o.End = end;
        o.Code = code;
        o.Command = command;
        return o;
    };
    const std::pair<TRequestOutcome, std::string> cases[] = {
        {outcome(TRequestEnd::Answered, OK), "Ok"},
        {outcome(TRequestEnd::Answered, COMMAND_GET_SPEED), "GET_SPEED"},
        {outcome(TRequestEnd::Refused, ERROR_RANGE), "Error"},
        {outcome(TRequestEnd::Refused, ERROR_PROGRAMS), "Error"},
        // A start the controller refused says why it may have been.
        {outcome(TRequestEnd::Refused, ERROR_PROGRAMS, CMD_PowerSTEP01_START_PROGRAM_MEM2),
         Lang.GetLangAddF(TextStartProgramRefused)},
        {outcome(TRequestEnd::Answered, OK, CMD_PowerSTEP01_START_PROGRAM_MEM0), "Ok"},
        {outcome(TRequestEnd::NotSent, std::nullopt), "not connected"},
        {outcome(TRequestEnd::NoAnswer, std::nullopt), "no answer"},
        {outcome(TRequestEnd::LinkLost, std::nullopt), "no answer"},
        {outcome(TRequestEnd::QueueFull, std::nullopt), "no answer"},
        {[&] {
             // Only this case needs a Reason, which is appended to the text, so the outcome is
             // completed in place.
             TRequestOutcome o = outcome(TRequestEnd::Unusable, std::nullopt);
             o.Reason = "reply length 8 rejected";
             return o;
         }(),
         "unusable answer: reply length 8 rejected"},
    };
    for (const auto& [request, text] : cases)
        EXPECT_EQ(OutcomeCellText(request, Lang), text) << static_cast<int>(request.End);
}

} // namespace
