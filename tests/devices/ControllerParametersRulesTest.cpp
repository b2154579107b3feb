/*
 * Checks the rules behind the controller parameters window: which lamps a status word lights, when
 * silence blanks them, which scale texts and rows are accepted, and how an open flow holds polls
 * back. The lamp and scale tests work on values alone. The last two tests use the shared link
 * manager and polling flag, so they set up their own state before checking.
 */
#include "base/TextNumbers.h"
#include "devices/ControllerParametersFlow.h"
#include "link/ControllerLink.h"

#include "support/ManagedLinks.h"

#include <gtest/gtest.h>

namespace {

// The enumerator's value is the index, so the order of TLamp has to match the order of the states.
TLampState At(const TLampStates& lamps, TLamp lamp) {
    return lamps[static_cast<std::size_t>(lamp)];
}

} // namespace

TEST(ControllerParametersRules, LampsFollowTheStatusBits) {
    using S = TLampState;
    struct Case {
        std::uint16_t status;
        TLamp lamp;
        S state;
    };
    // Bit 0 lights HIZ when clear. Bit 1 lights Standby when set and Busy when clear, and bit 4
    // chooses between Forward and Backward. Bits 5 and 6 together are one motion state: 0x20 is
    // Accel, 0x40 is Decel, 0x60 is MotorRun, and zero is Stopped.
    const Case cases[] = {
        {0x0000, TLamp::HIZ, S::On},        {0x0001, TLamp::HIZ, S::Off},
        {0x0002, TLamp::Standby, S::On},    {0x0002, TLamp::Busy, S::Off},
        {0x0000, TLamp::Busy, S::On},       {0x0004, TLamp::SW_F, S::On},
        {0x0008, TLamp::SW_EVN, S::On},     {0x0010, TLamp::Forward, S::On},
        {0x0010, TLamp::Backward, S::Off},  {0x0000, TLamp::Backward, S::On},
        {0x0000, TLamp::Stopped, S::On},    {0x0020, TLamp::Accel, S::On},
        {0x0040, TLamp::Decel, S::On},      {0x0060, TLamp::MotorRun, S::On},
        {0x0060, TLamp::Stopped, S::Off},   {0x0080, TLamp::CMD_ERROR, S::On},
        {0x0000, TLamp::CMD_ERROR, S::Off},
    };
    for (const Case& c : cases)
        EXPECT_EQ(At(LampStates(c.status), c.lamp), c.state)
            << std::hex << c.status << " lamp " << static_cast<int>(c.lamp);
    // Exactly one motion lamp is lit.
    for (std::uint16_t mot = 0; mot < 4; ++mot) {
        // The shift places 0 to 3 in bits 5 and 6, for example 3 << 5 is 0x60.
        const TLampStates lamps = LampStates(static_cast<std::uint16_t>(mot << 5));
        int lit = 0;
        for (TLamp lamp : {TLamp::Stopped, TLamp::Accel, TLamp::Decel, TLamp::MotorRun})
            lit += At(lamps, lamp) == S::On;
        EXPECT_EQ(lit, 1);
    }
    // The motion state 0 is a standing motor, not an alarm: it has a caption of its own.
    EXPECT_EQ(LampCaption(TLamp::Stopped).Text, TextStopped);
}

TEST(ControllerParametersRules, LampsBlankOnTheFifthSilentTick) {
    TLampBlanking blanking;
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(blanking.Tick());
    EXPECT_TRUE(blanking.Tick());
    // The count starts again after blanking...
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(blanking.Tick());
    EXPECT_TRUE(blanking.Tick());
    // ...and a report every second keeps the lamps lit.
    for (int i = 0; i < 20; ++i) {
        // A reset before each tick keeps the count from building up, so twenty ticks, four times
        // the limit, still blank nothing.
        blanking.Reset();
        EXPECT_FALSE(blanking.Tick());
    }
}

TEST(ControllerParametersRules, ScaleMustBeAPositiveInteger) {
    EXPECT_EQ(PositiveScale("200"), 200);
    EXPECT_EQ(PositiveScale("1"), 1);
    // The whole text has to be a positive number. Blanks around it, a fraction or a value beyond
    // 32 bits gives no scale at all, not a partial one such as 3 from "3.5".
    for (const char* bad : {"0", "-5", "", "ten", "3.5", " 4", "4 ", "99999999999"})
        EXPECT_FALSE(PositiveScale(bad).has_value()) << bad;
}

TEST(ControllerParametersRules, WindowOpensOnAValidRowOrTheFirst) {
    // Named so that it lives to the end of the test; an unnamed object would be gone before the
    // rows are added.
    const TOwnLinkManager links;
    EXPECT_FALSE(ParametersWindowRow(-1).has_value());
    // An empty list has no first row to fall back on.
    EXPECT_FALSE(ParametersWindowRow(0).has_value());
    LinkManager().AppendRow(Tcontroller{});
    LinkManager().AppendRow(Tcontroller{});
    EXPECT_EQ(ParametersWindowRow(1), 1);
    EXPECT_EQ(ParametersWindowRow(-1), 0);
    EXPECT_EQ(ParametersWindowRow(2), 0);
}

TEST(ControllerParametersRules, FlowSuspendsPollsForItsLifetime) {
    const TOwnLinkManager links;
    // Shared by the whole program, so it is cleared first; a leftover true would satisfy the next
    // check without the flow.
    PollsSuspended = false;
    {
        // The inner block ends the flow before the last check, which shows that its destructor
        // lets the polls run again.
        TControllerParametersFlow flow;
        EXPECT_TRUE(PollsSuspended);
        EXPECT_EQ(flow.ControllerNumber(), -1);
        EXPECT_EQ(flow.Link(), nullptr);
    }
    EXPECT_FALSE(PollsSuspended);
}
