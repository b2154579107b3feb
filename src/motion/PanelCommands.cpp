/*
 * Turns a panel button and the texts typed into the panel into one command code with its parameter
 * text. A single switch picks the code, with the direction radio button choosing between the _F
 * and _R codes, and three small helpers record whether the text still has to be scaled and which
 * label belongs to it. Field texts mostly pass through as typed; just the wait and go-to inputs
 * and the program and loop numbers are judged here. No state is kept, so the result depends on the
 * arguments alone.
 */
#include "motion/PanelCommands.h"

#include "model/ParameterConversion.h"

namespace {

// A field's label text, for the message that refuses what was typed into it.
TComposedCommand Scaled(TCOMMANDS_CMD_Type code, const std::string& text, int label) {
    return {code, text, true, label};
}

// The text is handed on with NeedScale false, so it is not taken in the operator's units, but the
// label still lets a refusal name the field.
TComposedCommand Typed(TCOMMANDS_CMD_Type code, const std::string& text, int label) {
    return {code, text, false, label};
}

// FieldText is left out of the braces and so keeps its default of -1. Commands without a parameter
// of their own send "0000".
TComposedCommand Plain(TCOMMANDS_CMD_Type code, const std::string& text = "0000") {
    return {code, text, false};
}

} // namespace

std::optional<TComposedCommand> ComposePanelCommand(TPanelButton button,
                                                    const TCommandPanelValues& panel,
                                                    std::uint8_t mask, std::uint8_t wait) {
    const bool forward = panel.RBtnForward;
    switch (button) {
    case TPanelButton::MinSpeed:
        return Scaled(CMD_PowerSTEP01_SET_MIN_SPEED, panel.EditSpeedLimitMin, 51);
    case TPanelButton::MaxSpeed:
        return Scaled(CMD_PowerSTEP01_SET_MAX_SPEED, panel.EditSpeedLimitMax, 52);
    case TPanelButton::FullStepSpeed:
        return Scaled(CMD_PowerSTEP01_SET_FS_SPEED, panel.EditFullStepSpeed, 55);
    case TPanelButton::Acceleration:
        return Scaled(CMD_PowerSTEP01_SET_ACC, panel.EditAccel, 53);
    case TPanelButton::Deceleration:
        return Scaled(CMD_PowerSTEP01_SET_DEC, panel.EditDecel, 54);
    case TPanelButton::ConstantMove:
        return Scaled(forward ? CMD_PowerSTEP01_RUN_F : CMD_PowerSTEP01_RUN_R,
                      panel.EditConstantMoveSpeed, 57);
    // Both radio choices read the same field: "200" goes out with MOVE_F or MOVE_R while RBtnInc
    // is set, else with GO_TO_F or GO_TO_R.
    case TPanelButton::MoveSteps:
        if (panel.RBtnInc)
            return Scaled(forward ? CMD_PowerSTEP01_MOVE_F : CMD_PowerSTEP01_MOVE_R,
                          panel.EditMoveSteps, 58);
        return Scaled(forward ? CMD_PowerSTEP01_GO_TO_F : CMD_PowerSTEP01_GO_TO_R,
                      panel.EditMoveSteps, 58);
    // The direction radio button has no effect here; this code has no _F and _R pair.
    case TPanelButton::MoveShortestWay:
        return Scaled(CMD_PowerSTEP01_GO_TO, panel.EditShortestWay, 59);
    case TPanelButton::GoHome:
        return Plain(CMD_PowerSTEP01_GO_ZERO);
    case TPanelButton::ResetPosition:
        return Plain(CMD_PowerSTEP01_RESET_POS);
    case TPanelButton::SearchZeroPosition:
        return Typed(forward ? CMD_PowerSTEP01_SCAN_ZERO_F : CMD_PowerSTEP01_SCAN_ZERO_R,
                     panel.EditZeroSearchSpeed, 69);
    case TPanelButton::GoMark:
        return Plain(CMD_PowerSTEP01_GO_LABEL);
    case TPanelButton::SearchMark:
        return Typed(forward ? CMD_PowerSTEP01_SCAN_LABEL_F : CMD_PowerSTEP01_SCAN_LABEL_R,
                     panel.EditZeroSearchSpeed, 68);
    case TPanelButton::MoveTillSignal:
        return Typed(forward ? CMD_PowerSTEP01_GO_UNTIL_F : CMD_PowerSTEP01_GO_UNTIL_R,
                     panel.EditSignal, 70);
    // The input number is part of the code, not of the parameter. The text is compared exactly, so
    // "01" or " 1" gives nothing.
    case TPanelButton::WaitSignal:
        if (panel.EditWaitSignal == "0")
            return Plain(CMD_PowerSTEP01_WAIT_IN0);
        if (panel.EditWaitSignal == "1")
            return Plain(CMD_PowerSTEP01_WAIT_IN1);
        return std::nullopt;
    // TJog::End dereferences this result without testing it, so this case must go on returning a
    // command for every panel.
    case TPanelButton::SoftStop:
        return Plain(panel.rBtnPhasesEnergized ? CMD_PowerSTEP01_SOFT_STOP
                                               : CMD_PowerSTEP01_SOFT_HI_Z);
    case TPanelButton::HardStop:
        return Plain(panel.rBtnPhasesEnergized ? CMD_PowerSTEP01_HARD_STOP
                                               : CMD_PowerSTEP01_HARD_HI_Z);
    // The one case that uses mask and wait; callers composing other buttons, such as TJog, pass 0
    // for both.
    case TPanelButton::SetMaskWait:
        return Plain(CMD_PowerSTEP01_SET_MASK_EVENT, MaskWaitParameter(mask, wait));
    case TPanelButton::SetPause:
        return Typed(CMD_PowerSTEP01_SET_WAIT, panel.EditPause, 62);
    // Both buttons share the parameter, which is checked first: a refused number gives nothing
    // whatever the condition input holds.
    case TPanelButton::CallProgram:
    case TPanelButton::GoToProg: {
        const auto parameter =
            ProgramCommandParameter(panel.EditExtProgNum, panel.EditProgCommandNum);
        if (!parameter)
            return std::nullopt;
        if (button == TPanelButton::CallProgram)
            return Plain(CMD_PowerSTEP01_CALL_PROGRAM, *parameter);
        // With the box unticked the go-to is unconditional and the text in EditGoToCommandInput is
        // ignored.
        if (!panel.ChbxGoToCommandInput)
            return Plain(CMD_PowerSTEP01_GOTO_PROGRAM, *parameter);
        if (panel.EditGoToCommandInput == "0")
            return Plain(CMD_PowerSTEP01_GOTO_PROGRAM_IF_IN0, *parameter);
        if (panel.EditGoToCommandInput == "1")
            return Plain(CMD_PowerSTEP01_GOTO_PROGRAM_IF_IN1, *parameter);
        return std::nullopt;
    }
    case TPanelButton::LoopProgram: {
        const auto parameter = LoopParameter(panel.EditLoopCommandsNum, panel.EditLoopTimesNum);
        if (!parameter)
            return std::nullopt;
        return Plain(CMD_PowerSTEP01_LOOP_PROGRAM, *parameter);
    }
    case TPanelButton::ReturnProgram:
        return Plain(CMD_PowerSTEP01_RETURN_PROGRAM);
    case TPanelButton::StepClock:
        return Plain(CMD_PowerSTEP01_STEP_CLOCK);
    case TPanelButton::RelayOn:
        return Plain(CMD_PowerSTEP01_SET_RELE);
    case TPanelButton::RelayOff:
        return Plain(CMD_PowerSTEP01_CLR_RELE);
    }
    // Each enumerator returns inside the switch, so this is reached just for a value outside the
    // enum. Without a default label, a compiler can warn when a new button has no case.
    return std::nullopt;
}
