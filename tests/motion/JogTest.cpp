/*
 * Follows a jog through its holds. A press returns the run command to send and, if another
 * direction or controller was held, the stop that must go out before it. The end of a hold returns
 * one last stop and clears the state, so each check depends on the presses before it.
 */
#include "motion/Jog.h"

#include <gtest/gtest.h>

namespace {

const TControllerId Bench{2, "127.0.0.1:5000", 1};
const TControllerId Other{2, "127.0.0.1:5001", 2};

TEST(JogTest, AHoldRunsAtThePermanentMotionSpeedAndItsEndStopsSoftlyOnce) {
    TCommandPanelValues panel;
    panel.EditConstantMoveSpeed = "3000";
    panel.RBtnForward = false; // the jog's own direction counts, not the radio button
    TJog jog;

    const TJog::TPress forward = jog.Press(TJogDirection::Forward, Bench, panel);
    EXPECT_FALSE(forward.Stop);
    // Apart from the speed this equals what the panel's constant move button composes, down to the
    // 57.
    EXPECT_EQ(forward.Run, (TComposedCommand{CMD_PowerSTEP01_RUN_F, "3000", true, 57}));
    EXPECT_TRUE(jog.Held());

    // A key's auto-repeat sends nothing more.
    const TJog::TPress again = jog.Press(TJogDirection::Forward, Bench, panel);
    EXPECT_FALSE(again.Stop);
    EXPECT_FALSE(again.Run);

    const auto stop = jog.End(panel);
    // The optional is dereferenced below, so an empty one has to end the test here.
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->Controller, Bench);
    EXPECT_EQ(stop->Command.Command_Code, CMD_PowerSTEP01_SOFT_STOP);
    EXPECT_FALSE(jog.Held());
    EXPECT_FALSE(jog.End(panel)) << "a second end of the same hold sends nothing";
}

TEST(JogTest, TurningOrChangingControllerStopsTheHeldMotorFirst) {
    TCommandPanelValues panel;
    TJog jog;
    jog.Press(TJogDirection::Forward, Bench, panel);

    const TJog::TPress back = jog.Press(TJogDirection::Backward, Bench, panel);
    ASSERT_TRUE(back.Stop);
    EXPECT_EQ(back.Stop->Controller, Bench);
    ASSERT_TRUE(back.Run);
    EXPECT_EQ(back.Run->Command_Code, CMD_PowerSTEP01_RUN_R);

    // The direction stays the same, so the change of controller alone brings the stop, and it goes
    // to the controller that was held, not to the new one.
    const TJog::TPress elsewhere = jog.Press(TJogDirection::Backward, Other, panel);
    ASSERT_TRUE(elsewhere.Stop);
    EXPECT_EQ(elsewhere.Stop->Controller, Bench);
    ASSERT_TRUE(jog.End(panel));
    // Once the hold has ended no controller is remembered.
    EXPECT_EQ(jog.Controller(), TControllerId{});
}

TEST(JogTest, EveryEndOfAHoldKeepsThePhasesEnergisedWhateverTheStopSectionShows) {
    TCommandPanelValues panel;
    // With this value the panel's own stop button would compose SOFT_HI_Z, so a jog that followed
    // the panel would fail below.
    panel.rBtnPhasesEnergized = false;
    TJog jog;
    jog.Press(TJogDirection::Backward, Bench, panel);
    // Turning ends the first hold, the second ends on its own.
    const TJog::TPress turn = jog.Press(TJogDirection::Forward, Bench, panel);
    ASSERT_TRUE(turn.Stop);
    EXPECT_EQ(turn.Stop->Command.Command_Code, CMD_PowerSTEP01_SOFT_STOP);
    const auto stop = jog.End(panel);
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->Command.Command_Code, CMD_PowerSTEP01_SOFT_STOP);
    // The panel's own soft stop still follows the Stop section.
    EXPECT_EQ(ComposePanelCommand(TPanelButton::SoftStop, panel, 0, 0)->Command_Code,
              CMD_PowerSTEP01_SOFT_HI_Z);
}

} // namespace
