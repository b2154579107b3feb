/*
 * Covers the way between the text an operator types and the number a command carries.
 * ConvertCommandParameter turns a field into a value or a fault, ExtCmdParam turns a parameter
 * back into the text of the scaled cell, and three helpers pack two entries into one decimal
 * parameter. The tests are tables of input and expected result, so a new rule usually means a new
 * row. Several parameters are packed by bytes or by ten-bit fields, and the packing and the
 * display tests have to agree on that layout.
 */
#include "model/ParameterConversion.h"

#include <gtest/gtest.h>

#include <variant>

namespace {

// What a typed field becomes: a field in the operator's units is scaled and
// rounded, halves to even; every value must be the command's own, nothing is
// cut to fit or read by a looser rule.
TEST(ParameterConversionTest, TypedTextsBecomeTheirCommandsDataOrAreRefusedWithTheReason) {
    using F = TDataFault;
    struct Case {
        TCOMMANDS_CMD_Type command;
        const char* text;
        bool needScale;
        std::int32_t scale;
        char separator;
        // Holds either the value or the reason for refusal, so a row cannot expect both.
        std::variant<std::int32_t, TDataFault> expected;
    };
    // With scaling, 12 times 200 gives 2400, while 2.5 times 3 is 7.5 and rounds to 8; without it
    // the text is the value. The range is tested after scaling: 100 fits SET_MAX_SPEED, but 100
    // times 200 is 20000 and does not. MOVE_F ends at 4194303, the largest 22-bit number, and
    // GO_TO runs from -2097152 to 2097151, the signed range of the same width. So 4194299, though
    // it is the data field of -5, is refused as a typed position.
    const Case cases[] = {
        {CMD_PowerSTEP01_MOVE_F, "12", true, 200, '.', 2400},
        {CMD_PowerSTEP01_MOVE_F, "12", false, 200, '.', 12},
        {CMD_PowerSTEP01_SET_ACC, "2.5", true, 1, '.', 2},
        {CMD_PowerSTEP01_SET_ACC, "3.5", true, 1, '.', 4},
        {CMD_PowerSTEP01_SET_ACC, "2,5", true, 3, ',', 8},
        {CMD_PowerSTEP01_GO_TO, "-5", true, 1, '.', -5},
        {CMD_PowerSTEP01_GO_TO, "-2097152", false, 1, '.', -2097152},
        {CMD_PowerSTEP01_GO_TO, "2097151", true, 1, '.', 2097151},
        {CMD_PowerSTEP01_MOVE_F, "4194303", false, 1, '.', 4194303},
        {CMD_PowerSTEP01_MOVE_F, " 7 ", false, 1, '.', 7},
        {CMD_PowerSTEP01_END, "0000", false, 1, '.', 0},
        {CMD_PowerSTEP01_MOVE_F, ".5", true, 1, '.', 0},
        // Refused, each with its reason.
        {CMD_PowerSTEP01_SET_WAIT, "abc", false, 1, '.', F::NotWhole},
        {CMD_PowerSTEP01_MOVE_F, "abc", true, 1, '.', F::NotNumber},
        {CMD_PowerSTEP01_MOVE_F, "", true, 1, '.', F::NotNumber},
        {CMD_PowerSTEP01_MOVE_F, "-5", false, 1, '.', F::Negative},
        {CMD_PowerSTEP01_MOVE_F, "-5", true, 1, '.', F::Negative},
        {CMD_PowerSTEP01_MOVE_F, "2,400.5", true, 1, '.', F::NotNumber},
        {CMD_PowerSTEP01_MOVE_F, "2,400", false, 1, '.', F::NotWhole},
        {CMD_PowerSTEP01_MOVE_F, "2.5", false, 1, '.', F::NotWhole},
        {CMD_PowerSTEP01_MOVE_F, "2.5", true, 1, ',', F::NotNumber},
        {CMD_PowerSTEP01_MOVE_F, "1e3", true, 1, '.', F::NotNumber},
        {CMD_PowerSTEP01_MOVE_F, "0x10", false, 1, '.', F::NotWhole},
        {CMD_PowerSTEP01_MOVE_F, "+7", false, 1, '.', F::NotWhole},
        {CMD_PowerSTEP01_MOVE_F, "1.2.3", true, 1, '.', F::NotNumber},
        {CMD_PowerSTEP01_MOVE_F, "1 2", false, 1, '.', F::NotWhole},
        {CMD_PowerSTEP01_MOVE_F, "nan", true, 1, '.', F::NotNumber},
        {CMD_PowerSTEP01_MOVE_F, "4194304", false, 1, '.', F::OutOfRange},
        {CMD_PowerSTEP01_MOVE_F, "99999999999999999999", true, 1, '.', F::OutOfRange},
        {CMD_PowerSTEP01_SET_MAX_SPEED, "99999", true, 1, '.', F::OutOfRange},
        {CMD_PowerSTEP01_SET_MAX_SPEED, "100", true, 200, '.', F::OutOfRange},
        {CMD_PowerSTEP01_GO_TO, "-2097153", false, 1, '.', F::OutOfRange},
        {CMD_PowerSTEP01_GO_TO, "4194299", true, 1, '.', F::OutOfRange},
        {CMD_PowerSTEP01_GO_UNTIL_F, "8", false, 1, '.', F::OutOfRange},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto converted =
            ConvertCommandParameter(c.command, c.text, c.needScale, c.scale, c.separator);
        if (const auto* fault = std::get_if<TDataFault>(&c.expected)) {
            ASSERT_TRUE(std::holds_alternative<TDataFault>(converted));
            EXPECT_EQ(std::get<TDataFault>(converted), *fault);
            // A refused row holds no number, and std::get for one would throw.
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<TCommandParameter>(converted));
        const auto& parameter = std::get<TCommandParameter>(converted);
        EXPECT_EQ(parameter.Value, std::get<std::int32_t>(c.expected));
        // Value keeps the sign, while CMD_Param is the same number as it is put into the command's
        // data field.
        EXPECT_EQ(parameter.CMD_Param, CommandDataField(parameter.Value));
    }
    const auto negative = ConvertCommandParameter(CMD_PowerSTEP01_GO_TO, "-5", true, 1, '.');
    ASSERT_TRUE(std::holds_alternative<TCommandParameter>(negative));
    // -5 plus 4194304, which is 2 to the power of 22, gives 4194299.
    EXPECT_EQ(std::get<TCommandParameter>(negative).CMD_Param, 4194299U)
        << "22-bit two's complement";
    EXPECT_EQ(std::get<TCommandParameter>(negative).CMD_Scaled_Param, -5);
}

TEST(ParameterConversionTest, TheScaledCellFollowsTheCommandGroup) {
    struct Case {
        TCOMMANDS_CMD_Type command;
        std::uint32_t param;
        double scaled;
        const char* expected;
    };
    // Mask cells show the top, the low and then the middle byte: 521 is 2 * 256 + 9, hence 0-9-2.
    // Program jumps split at 256, so 1023 becomes P:3; C:255, and loops split at 1024, so 2053
    // becomes 2-5. These come from the integer parameter, as the mask row with a scaled value of 0
    // shows. The other commands print the scaled value, with at most 15 significant digits.
    const Case cases[] = {
        {CMD_PowerSTEP01_SET_MASK_EVENT, 521, 521, "0-9-2"},
        {CMD_PowerSTEP01_SET_MASK_EVENT, 0x030201, 0, "3-1-2"},
        {CMD_PowerSTEP01_CALL_PROGRAM, 1023, 1023, "P:3; C:255"},
        {CMD_PowerSTEP01_GOTO_PROGRAM, 257, 257, "P:1; C:1"},
        {CMD_PowerSTEP01_GOTO_PROGRAM_IF_IN0, 512, 512, "P:2; C:0"},
        {CMD_PowerSTEP01_GOTO_PROGRAM_IF_IN1, 3, 3, "P:0; C:3"},
        {CMD_PowerSTEP01_LOOP_PROGRAM, 2053, 2053, "2-5"},
        {CMD_PowerSTEP01_MOVE_F, 2400, 12, "12"},
        {CMD_PowerSTEP01_SET_MIN_SPEED, 2, 2.5, "2.5"},
        {CMD_PowerSTEP01_GO_TO, 4294967291U, -5, "-5"},
        {CMD_PowerSTEP01_SET_ACC, 1, 0.1, "0.1"},
        {CMD_PowerSTEP01_SET_ACC, 0, 123456789012345678.0, "1.23456789012346e+17"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExtCmdParam(c.command, c.param, c.scaled, '.'), c.expected) << c.expected;
    // The separator passed in replaces the point in the output as well.
    EXPECT_EQ(ExtCmdParam(CMD_PowerSTEP01_MOVE_F, 2, 2.5, ','), "2,5");
}

TEST(ParameterConversionTest, CompositeParametersAndTheirRanges) {
    // The first argument is the low byte and the second the next one: 9 + 2 * 256 = 521.
    EXPECT_EQ(MaskWaitParameter(0x09, 0x02), "521");
    EXPECT_EQ(MaskWaitParameter(0xFF, 0xFF), "65535");

    // The program goes above the low byte: 3 * 256 + 255 = 1023 and 1 * 256 + 2 = 258. Program 4
    // and command 256 are each one past the end, and signs, hexadecimal, fractions and empty text
    // yield nullopt rather than a guess.
    const std::tuple<const char*, const char*, std::optional<std::string>> program[] = {
        {"3", "255", "1023"},       {"0", "0", "0"},
        {"1", "2", "258"},          {"4", "0", std::nullopt},
        {"+1", "2", std::nullopt},  {"1", "0x1", std::nullopt},
        {"0", "256", std::nullopt}, {"-1", "0", std::nullopt},
        {"x", "1", std::nullopt},   {"1", "", std::nullopt},
        {"1.0", "1", std::nullopt},
    };
    for (const auto& [prog, cmd, expected] : program)
        EXPECT_EQ(ProgramCommandParameter(prog, cmd), expected) << prog << " " << cmd;

    // The repeat count goes above the low ten bits: 5 + 2 * 1024 = 2053, and 1023 for both fills
    // twenty bits with 1048575. Unlike a jump target, neither number may be 0.
    const std::tuple<const char*, const char*, std::optional<std::string>> loop[] = {
        {"5", "2", "2053"},          {"1", "1", "1025"},       {"1023", "1023", "1048575"},
        {"0", "2", std::nullopt},    {"5", "0", std::nullopt}, {"1024", "1", std::nullopt},
        {"1", "1024", std::nullopt}, {"a", "1", std::nullopt},
    };
    for (const auto& [commands, times, expected] : loop)
        EXPECT_EQ(LoopParameter(commands, times), expected) << commands << " " << times;
}

} // namespace
