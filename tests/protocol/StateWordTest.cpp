/*
 * Pins down where each setting sits in the packed state word and how a driver status word is split
 * into its fields. Settings go in through one setter at a time or as four raw bytes, then are read
 * back through the getters, the whole word and SetModeArgument, which in these cases equals the
 * word shifted right by 10. Status words are decoded and compared as whole structs, so a bit
 * landing in the wrong member fails the row.
 */
#include "protocol/StateWord.h"
#include "protocol/PowerStepStatus.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

TEST(StateWordTest, SettersAcceptOnlyValuesThatFitTheirField) {
    struct Case {
        const char* field;
        std::function<void(TZoltState&, std::uint8_t)> set;
        std::function<std::uint8_t(const TZoltState&)> get;
        std::uint8_t largest;
        int shift;
    };
    const Case cases[] = {
        {"Current_or_Voltage", &TZoltState::SetCurrent_or_Voltage, &TZoltState::Current_or_Voltage,
         1, 10},
        {"TypeMotor", &TZoltState::SetTypeMotor, &TZoltState::TypeMotor, 63, 11},
        {"Microstepping", &TZoltState::SetMicrostepping, &TZoltState::Microstepping, 7, 17},
        {"RatedCurrent", &TZoltState::SetRatedCurrent, &TZoltState::RatedCurrent, 127, 20},
        {"StopCurrent", &TZoltState::SetStopCurrent, &TZoltState::StopCurrent, 3, 27},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        // A fresh state for each row lets the whole word be compared with one shifted value; this
        // relies on a new state starting at zero.
        TZoltState state;
        c.set(state, c.largest);
        EXPECT_EQ(c.get(state), c.largest);
        EXPECT_EQ(state.ZOLT_STATE(), std::uint32_t{c.largest} << c.shift);
        // One past the largest value needs an extra bit. For TypeMotor, 64 shifted by 11 would set
        // bit 17, the lowest bit of Microstepping. The setter has to drop such a value and keep
        // the old one, not mask it to 0.
        c.set(state, static_cast<std::uint8_t>(c.largest + 1));
        EXPECT_EQ(c.get(state), c.largest);
        EXPECT_EQ(state.ZOLT_STATE(), std::uint32_t{c.largest} << c.shift);
    }
}

TEST(StateWordTest, FieldsDoNotOverlapAndStayInBits10To28) {
    TZoltState state;
    state.SetCurrent_or_Voltage(1);
    state.SetTypeMotor(63);
    state.SetMicrostepping(7);
    state.SetRatedCurrent(127);
    state.SetStopCurrent(3);
    // The widths 1 + 6 + 3 + 7 + 2 make 19 bits, so full fields give 0x7FFFF, and shifted up by 10
    // that is 0x1FFFFC00. A gap or an overlap would change the number.
    EXPECT_EQ(state.ZOLT_STATE(), 0x1FFFFC00u);
    EXPECT_EQ(SetModeArgument(state.ZOLT_STATE()), 0x7FFFFu);
}

TEST(StateWordTest, GetModeReturnValueIsDecodedFromBits0To18Only) {
    // Current control, motor 5, microstepping 3, rated 100, holding 2, and
    // every bit above 18 set.
    const std::uint32_t packed = 1u | (5u << 1) | (3u << 7) | (100u << 10) | (2u << 17);
    const std::uint32_t value = packed | 0xFFF80000u;
    TZoltState state;
    // The bytes go in lowest first. The rated current spans bits 10 to 16, so the top bit of 100
    // arrives in the third byte and the rest in the second.
    state.UpdateControllerSettings(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF,
                                   value >> 24);
    EXPECT_EQ(state.Current_or_Voltage(), 1);
    EXPECT_EQ(state.TypeMotor(), 5);
    EXPECT_EQ(state.Microstepping(), 3);
    EXPECT_EQ(state.RatedCurrent(), 100);
    EXPECT_EQ(state.StopCurrent(), 2);
    EXPECT_EQ(SetModeArgument(state.ZOLT_STATE()), packed);
}

TEST(PowerStepStatusTest, DecodesTheLowByteOnly) {
    struct Case {
        std::uint16_t word;
        TpowerSTEP_STATUS_Byte expected;
    };
    // Bits 5 and 6 form one two-bit number with bit 5 as the low one: 0x20 gives 1, 0x40 gives 2
    // and 0x60 gives 3. The rows with bits in the high byte alone must equal an empty struct.
    const Case cases[] = {
        {0x0000, {}},
        {0x0100, {}},
        {0xFF00, {}},
        {0x0060, {0, 0, 0, 0, 0, 3, 0}},
        {0x0020, {0, 0, 0, 0, 0, 1, 0}},
        {0x0040, {0, 0, 0, 0, 0, 2, 0}},
        {0x0001, {1, 0, 0, 0, 0, 0, 0}},
        {0x0002, {0, 1, 0, 0, 0, 0, 0}},
        {0x0004, {0, 0, 1, 0, 0, 0, 0}},
        {0x0008, {0, 0, 0, 1, 0, 0, 0}},
        {0x0010, {0, 0, 0, 0, 1, 0, 0}},
        {0x0080, {0, 0, 0, 0, 0, 0, 1}},
        {0xFFFF, {1, 1, 1, 1, 1, 3, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GETPowerStep_STATUS(c.word), c.expected) << std::hex << c.word;
}

} // namespace
