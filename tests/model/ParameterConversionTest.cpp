#include "model/ParameterConversion.h"

#include <gtest/gtest.h>

namespace {

TEST(ParameterConversionTest, TextsAreScaledRoundedHalfToEvenAndKeptAsLow32Bits) {
    struct Case {
        const char* text;
        bool needScale;
        std::int32_t scale;
        char separator;
        std::uint32_t param;
        double scaled;
    };
    const Case cases[] = {
        {"12", true, 200, '.', 2400, 12},
        {"12", false, 200, '.', 12, 12},
        {"2.5", true, 1, '.', 2, 2.5},
        {"3.5", true, 1, '.', 4, 3.5},
        {"-2.5", false, 1, '.', 4294967294U, -2.5},
        {"0.5", false, 1, '.', 0, 0.5},
        {"-5", true, 1, '.', 4294967291U, -5},
        {"2,5", true, 3, ',', 8, 2.5},
        {"4194303", false, 1, '.', 4194303, 4194303},
        {"4294967296", false, 1, '.', 0, 4294967296.0},
        {" 7 ", false, 1, '.', 7, 7},
        {"+7", false, 1, '.', 7, 7},
        {"1e3", false, 1, '.', 1000, 1000},
        {"0000", false, 1, '.', 0, 0},
        {".5", false, 1, '.', 0, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto converted = ConvertCommandParameter(c.text, c.needScale, c.scale, c.separator);
        ASSERT_TRUE(converted.has_value());
        EXPECT_EQ(converted->CMD_Param, c.param);
        EXPECT_EQ(converted->CMD_Scaled_Param, c.scaled);
    }
}

TEST(ParameterConversionTest, TextsThatAreNoNumberAreRejected) {
    for (const char* text :
         {"", " ", "abc", "1.2.3", "2,5", "1e", "--1", "0x10", "1 2", "nan", "inf", "1e999"}) {
        EXPECT_FALSE(ConvertCommandParameter(text, false, 1, '.').has_value()) << text;
    }
    EXPECT_FALSE(ConvertCommandParameter("2.5", false, 1, ',').has_value());
    EXPECT_FALSE(ConvertCommandParameter("1e30", false, 1, '.').has_value())
        << "beyond a 64-bit integer";
}

TEST(ParameterConversionTest, TheScaledCellFollowsTheCommandGroup) {
    struct Case {
        TCOMMANDS_CMD_Type command;
        std::uint32_t param;
        double scaled;
        const char* expected;
    };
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
    EXPECT_EQ(ExtCmdParam(CMD_PowerSTEP01_MOVE_F, 2, 2.5, ','), "2,5");
}

TEST(ParameterConversionTest, CompositeParametersAndTheirRanges) {
    EXPECT_EQ(MaskWaitParameter(0x09, 0x02), "521");
    EXPECT_EQ(MaskWaitParameter(0xFF, 0xFF), "65535");

    const std::tuple<const char*, const char*, std::optional<std::string>> program[] = {
        {"3", "255", "1023"},       {"0", "0", "0"},
        {"1", "2", "258"},          {"4", "0", std::nullopt},
        {"0", "256", std::nullopt}, {"-1", "0", std::nullopt},
        {"x", "1", std::nullopt},   {"1", "", std::nullopt},
        {"1.0", "1", std::nullopt},
    };
    for (const auto& [prog, cmd, expected] : program)
        EXPECT_EQ(ProgramCommandParameter(prog, cmd), expected) << prog << " " << cmd;

    const std::tuple<const char*, const char*, std::optional<std::string>> loop[] = {
        {"5", "2", "2053"},          {"1", "1", "1025"},       {"1023", "1023", "1048575"},
        {"0", "2", std::nullopt},    {"5", "0", std::nullopt}, {"1024", "1", std::nullopt},
        {"1", "1024", std::nullopt}, {"a", "1", std::nullopt},
    };
    for (const auto& [commands, times, expected] : loop)
        EXPECT_EQ(LoopParameter(commands, times), expected) << commands << " " << times;
}

} // namespace
