/*
 * Checks the item texts of the motor lists and the number sent to set the motor mode. The lists
 * are built by position, and a chosen position is what goes into TMotorControls, so the number of
 * items and their order matter as much as the wording. SetModeParameterText packs the selections
 * into one word and keeps the last valid ones in the TZoltState it is given.
 */
#include "devices/MotorTexts.h"
#include "devices/CmdMotorParameters.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace {

TEST(MotorTextsTest, MicrosteppingAndHoldingCurrentItems) {
    const auto micro = MicrosteppingItems("Microstepping");
    ASSERT_EQ(micro.size(), 8U);
    // Position i stands for a step divided by 2 to the power i: position 4 is 1/16 and position 7
    // is 1/128.
    EXPECT_EQ(micro[0], "Microstepping: 1");
    EXPECT_EQ(micro[4], "Microstepping: 1/16");
    EXPECT_EQ(micro[7], "Microstepping: 1/128");
    // The caption passed here brings its own colon; the microstepping and rated current lists add
    // one themselves.
    EXPECT_EQ(StopCurrentItems("Holding current:"),
              (std::vector<std::string>{"Holding current: 25%", "Holding current: 50%",
                                        "Holding current: 75%", "Holding current: 100%"}));
}

TEST(MotorTextsTest, RatedCurrentItemsUseTheLocalesSeparatorAndTheShortestForm) {
    const auto dot = RatedCurrentItems("Rated current", '.');
    // The positions 0 to 43 are tenths of an ampere. Position 15 reads 1.5A, and position 10 drops
    // the fraction and reads 1A.
    ASSERT_EQ(dot.size(), 44U);
    const std::pair<int, const char*> cases[] = {
        {0, "Rated current: 0A"},    {1, "Rated current: 0.1A"},  {3, "Rated current: 0.3A"},
        {10, "Rated current: 1A"},   {15, "Rated current: 1.5A"}, {20, "Rated current: 2A"},
        {43, "Rated current: 4.3A"},
    };
    for (const auto& [index, text] : cases)
        EXPECT_EQ(dot[static_cast<std::size_t>(index)], text);
    EXPECT_EQ(RatedCurrentItems("I", ',')[15], "I: 1,5A");
}

TEST(MotorTextsTest, FortyMotorModelRowsInTheirForm) {
    const auto items = MotorTypeItems();
    ASSERT_EQ(items.size(), 40U);
    EXPECT_EQ(items[0], "0)   NO MOTOR");
    // Number, padding, a designation without blanks, the step angle, and an optional (p) or (s).
    // Row 0 has no motor and is left out of the loop.
    const std::regex form(R"((\d+)\) +(\S+) (1\.8|0\.9) deg( \([ps]\))?)");
    std::set<std::string> distinct;
    for (std::size_t i = 1; i < items.size(); ++i) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(items[i], match, form)) << items[i];
        EXPECT_EQ(match[1].str(), std::to_string(i));
        // Only the text after the number is collected, as two rows with the same motor would
        // otherwise still differ by their number.
        distinct.insert(items[i].substr(items[i].find(')') + 1));
    }
    EXPECT_EQ(distinct.size(), 39U) << "every row names a different motor";
    // Row 10 has one digit more, so its bracket stands one place further right; the padding evens
    // that out.
    EXPECT_EQ(items[9].find(')'), items[10].find(')') - 1) << "designations line up";
    EXPECT_EQ(items[9].find('X'), items[10].find('X'));
}

TEST(CmdMotorParametersTest, TheStateWordComposesTheSetModeData) {
    struct Case {
        const char* name;
        TMotorControls selection;
        const char* expected;
    };
    // The word holds the control flag in bit 0, the motor type from bit 1, microstepping from bit
    // 7, rated current from bit 10 and holding current from bit 17. The first row is 1 + 4 * 128 +
    // 15 * 1024 + 131072 = 146945; motor type 0 adds nothing.
    const Case cases[] = {
        {"example: 1/16, 1.5 A, 50 %", {true, 4, 0, 15, 1}, "146945"},
        {"the dialog's initial selections", {true, 1, 1, 1, 1}, "132227"},
        {"voltage control clears bit 0", {false, 1, 1, 1, 1}, "132226"},
        {"every field at its largest", {true, 7, 39, 43, 3}, "438223"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh for each case, since the state carries selections from one call to the next.
        TZoltState state;
        EXPECT_EQ(SetModeParameterText(c.selection, state), c.expected);
    }
}

TEST(CmdMotorParametersTest, AnUnselectedOrTooLargeItemKeepsThePreviousValue) {
    TZoltState state;
    ASSERT_EQ(SetModeParameterText({true, 4, 0, 15, 1}, state), "146945");
    // -1 is a list without a selection. 64, 128 and 4 are each one more than their fields of six,
    // seven and two bits can hold.
    EXPECT_EQ(SetModeParameterText({true, -1, 64, 128, 4}, state), "146945");
    EXPECT_EQ(state.Microstepping(), 4);
    EXPECT_EQ(state.TypeMotor(), 0);
}

} // namespace
