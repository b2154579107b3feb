/*
 * Checks which command a panel button composes from the panel's fields and radio buttons. The
 * first test presses buttons on a panel with default texts and varies only the three radio
 * choices. The second edits the texts and shows which inputs lead to another command or to none at
 * all. A composed command holds its code, the parameter as text, whether the scale applies and,
 * for some buttons, a number that names the field in messages. An empty result means that the
 * button does nothing.
 */
#include "motion/PanelCommands.h"

#include <gtest/gtest.h>

namespace {

// Forward chooses between the _F and _R commands, inc between MOVE and GO_TO, and energized
// between a STOP and a HI_Z. A button that does not depend on a choice must give the same command
// whatever it is: the shortest way stays GO_TO although forward is false.
TEST(PanelCommandsTest, ButtonsComposeByTheirRadioButtons) {
    struct Case {
        const char* name;
        TPanelButton button;
        bool forward;
        bool inc;
        bool energized;
        TComposedCommand expected;
    };
    // The parameter texts are the panel's defaults, so changing a default means changing its case
    // here too. Commands without a value carry "0000" and no scaling. Speeds, accelerations and
    // steps are scaled, but the two searches, the pause and the signal number are sent as typed.
    // The loop packs two numbers into one: 1023 commands + 1024 x 1023 times = 1048575. Where the
    // last number is left out, the command keeps the default for it.
    const Case cases[] = {
        {"min speed",
         TPanelButton::MinSpeed,
         true,
         true,
         true,
         {CMD_PowerSTEP01_SET_MIN_SPEED, "100", true, 51}},
        {"max speed",
         TPanelButton::MaxSpeed,
         true,
         true,
         true,
         {CMD_PowerSTEP01_SET_MAX_SPEED, "15600", true, 52}},
        {"full step",
         TPanelButton::FullStepSpeed,
         true,
         true,
         true,
         {CMD_PowerSTEP01_SET_FS_SPEED, "15600", true, 55}},
        {"acc",
         TPanelButton::Acceleration,
         true,
         true,
         true,
         {CMD_PowerSTEP01_SET_ACC, "59000", true, 53}},
        {"dec",
         TPanelButton::Deceleration,
         true,
         true,
         true,
         {CMD_PowerSTEP01_SET_DEC, "59000", true, 54}},
        {"run forward",
         TPanelButton::ConstantMove,
         true,
         true,
         true,
         {CMD_PowerSTEP01_RUN_F, "10000", true, 57}},
        {"run backward",
         TPanelButton::ConstantMove,
         false,
         true,
         true,
         {CMD_PowerSTEP01_RUN_R, "10000", true, 57}},
        {"move forward inc",
         TPanelButton::MoveSteps,
         true,
         true,
         true,
         {CMD_PowerSTEP01_MOVE_F, "4194303", true, 58}},
        {"move forward abs",
         TPanelButton::MoveSteps,
         true,
         false,
         true,
         {CMD_PowerSTEP01_GO_TO_F, "4194303", true, 58}},
        {"move backward inc",
         TPanelButton::MoveSteps,
         false,
         true,
         true,
         {CMD_PowerSTEP01_MOVE_R, "4194303", true, 58}},
        {"move backward abs",
         TPanelButton::MoveSteps,
         false,
         false,
         true,
         {CMD_PowerSTEP01_GO_TO_R, "4194303", true, 58}},
        {"shortest way",
         TPanelButton::MoveShortestWay,
         false,
         false,
         true,
         {CMD_PowerSTEP01_GO_TO, "4194303", true, 59}},
        {"go home",
         TPanelButton::GoHome,
         true,
         true,
         true,
         {CMD_PowerSTEP01_GO_ZERO, "0000", false}},
        {"set zero",
         TPanelButton::ResetPosition,
         true,
         true,
         true,
         {CMD_PowerSTEP01_RESET_POS, "0000", false}},
        {"zero search is never scaled",
         TPanelButton::SearchZeroPosition,
         false,
         true,
         true,
         {CMD_PowerSTEP01_SCAN_ZERO_R, "15600", false, 69}},
        {"go label",
         TPanelButton::GoMark,
         true,
         true,
         true,
         {CMD_PowerSTEP01_GO_LABEL, "0000", false}},
        {"label search is never scaled",
         TPanelButton::SearchMark,
         true,
         true,
         true,
         {CMD_PowerSTEP01_SCAN_LABEL_F, "15600", false, 68}},
        {"till signal",
         TPanelButton::MoveTillSignal,
         false,
         true,
         true,
         {CMD_PowerSTEP01_GO_UNTIL_R, "1", false, 70}},
        {"wait input 0",
         TPanelButton::WaitSignal,
         true,
         true,
         true,
         {CMD_PowerSTEP01_WAIT_IN0, "0000", false}},
        {"soft stop",
         TPanelButton::SoftStop,
         true,
         true,
         true,
         {CMD_PowerSTEP01_SOFT_STOP, "0000", false}},
        {"soft stop deenergize",
         TPanelButton::SoftStop,
         true,
         true,
         false,
         {CMD_PowerSTEP01_SOFT_HI_Z, "0000", false}},
        {"hard stop",
         TPanelButton::HardStop,
         true,
         true,
         true,
         {CMD_PowerSTEP01_HARD_STOP, "0000", false}},
        {"hard stop deenergize",
         TPanelButton::HardStop,
         true,
         true,
         false,
         {CMD_PowerSTEP01_HARD_HI_Z, "0000", false}},
        {"pause",
         TPanelButton::SetPause,
         true,
         true,
         true,
         {CMD_PowerSTEP01_SET_WAIT, "4194303", false, 62}},
        {"call",
         TPanelButton::CallProgram,
         true,
         true,
         true,
         {CMD_PowerSTEP01_CALL_PROGRAM, "511", false}},
        {"go to",
         TPanelButton::GoToProg,
         true,
         true,
         true,
         {CMD_PowerSTEP01_GOTO_PROGRAM, "511", false}},
        {"loop",
         TPanelButton::LoopProgram,
         true,
         true,
         true,
         {CMD_PowerSTEP01_LOOP_PROGRAM, std::to_string(1023 + 1023 * 1024), false}},
        {"return",
         TPanelButton::ReturnProgram,
         true,
         true,
         true,
         {CMD_PowerSTEP01_RETURN_PROGRAM, "0000", false}},
        {"step clock",
         TPanelButton::StepClock,
         true,
         true,
         true,
         {CMD_PowerSTEP01_STEP_CLOCK, "0000", false}},
        {"relay on",
         TPanelButton::RelayOn,
         true,
         true,
         true,
         {CMD_PowerSTEP01_SET_RELE, "0000", false}},
        {"relay off",
         TPanelButton::RelayOff,
         true,
         true,
         true,
         {CMD_PowerSTEP01_CLR_RELE, "0000", false}},
    };
    for (const Case& c : cases) {
        // Adds the name of the case to a failure, since the cases share one assertion.
        SCOPED_TRACE(c.name);
        // A new panel for each case keeps the radio choices of one from reaching the next.
        TCommandPanelValues panel;
        panel.RBtnForward = c.forward;
        panel.RBtnInc = c.inc;
        panel.rBtnPhasesEnergized = c.energized;
        // The two zeros are the mask numbers, which the SetMaskWait check of the next test puts to
        // use.
        EXPECT_EQ(ComposePanelCommand(c.button, panel, 0, 0), c.expected);
    }
}

TEST(PanelCommandsTest, InputNumbersAndRangesDecideWhetherAButtonActs) {
    // This panel is shared by the checks below and its edits add up, so their order matters: the
    // go-to checkbox, once set, stays set to the end.
    TCommandPanelValues panel;
    // The second number is the higher byte: 0x09 + 0x02 x 256 = 9 + 512 = 521.
    EXPECT_EQ(ComposePanelCommand(TPanelButton::SetMaskWait, panel, 0x09, 0x02)->CMD_Text_Param,
              "521");
    panel.EditWaitSignal = "1";
    EXPECT_EQ(ComposePanelCommand(TPanelButton::WaitSignal, panel, 0, 0)->Command_Code,
              CMD_PowerSTEP01_WAIT_IN1);
    // The input must be exactly "0" or "1". "01" is refused although its value is 1, and so is an
    // empty field.
    for (const char* input : {"2", "01", ""}) {
        panel.EditWaitSignal = input;
        EXPECT_FALSE(ComposePanelCommand(TPanelButton::WaitSignal, panel, 0, 0)) << input;
    }
    // The checkbox turns the plain jump of the first test into a conditional one, and the input
    // field then chooses between the IN0 and IN1 forms.
    panel.ChbxGoToCommandInput = true;
    panel.EditGoToCommandInput = "1";
    EXPECT_EQ(ComposePanelCommand(TPanelButton::GoToProg, panel, 0, 0)->Command_Code,
              CMD_PowerSTEP01_GOTO_PROGRAM_IF_IN1);
    panel.EditGoToCommandInput = "0";
    EXPECT_EQ(ComposePanelCommand(TPanelButton::GoToProg, panel, 0, 0)->Command_Code,
              CMD_PowerSTEP01_GOTO_PROGRAM_IF_IN0);
    // With the condition switched on, an unusable input gives no command; it does not fall back to
    // the unconditional jump.
    panel.EditGoToCommandInput = "x";
    EXPECT_FALSE(ComposePanelCommand(TPanelButton::GoToProg, panel, 0, 0));
    panel.EditExtProgNum = "4";
    EXPECT_FALSE(ComposePanelCommand(TPanelButton::CallProgram, panel, 0, 0));
    // Zero times lies below the smallest count of a loop, which is 1.
    panel.EditLoopTimesNum = "0";
    EXPECT_FALSE(ComposePanelCommand(TPanelButton::LoopProgram, panel, 0, 0));
}

} // namespace
