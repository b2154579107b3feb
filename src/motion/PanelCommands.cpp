#include "motion/PanelCommands.h"

#include "model/ParameterConversion.h"

namespace {

TComposedCommand Scaled(TCOMMANDS_CMD_Type code, const std::string& text) {
    return {code, text, true};
}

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
        return Scaled(CMD_PowerSTEP01_SET_MIN_SPEED, panel.EditSpeedLimitMin);
    case TPanelButton::MaxSpeed:
        return Scaled(CMD_PowerSTEP01_SET_MAX_SPEED, panel.EditSpeedLimitMax);
    case TPanelButton::FullStepSpeed:
        return Scaled(CMD_PowerSTEP01_SET_FS_SPEED, panel.EditFullStepSpeed);
    case TPanelButton::Acceleration:
        return Scaled(CMD_PowerSTEP01_SET_ACC, panel.EditAccel);
    case TPanelButton::Deceleration:
        return Scaled(CMD_PowerSTEP01_SET_DEC, panel.EditDecel);
    case TPanelButton::ConstantMove:
        return Scaled(forward ? CMD_PowerSTEP01_RUN_F : CMD_PowerSTEP01_RUN_R,
                      panel.EditConstantMoveSpeed);
    case TPanelButton::MoveSteps:
        if (panel.RBtnInc)
            return Scaled(forward ? CMD_PowerSTEP01_MOVE_F : CMD_PowerSTEP01_MOVE_R,
                          panel.EditMoveSteps);
        return Scaled(forward ? CMD_PowerSTEP01_GO_TO_F : CMD_PowerSTEP01_GO_TO_R,
                      panel.EditMoveSteps);
    case TPanelButton::MoveShortestWay:
        return Scaled(CMD_PowerSTEP01_GO_TO, panel.EditShortestWay);
    case TPanelButton::GoHome:
        return Plain(CMD_PowerSTEP01_GO_ZERO);
    case TPanelButton::ResetPosition:
        return Plain(CMD_PowerSTEP01_RESET_POS);
    case TPanelButton::SearchZeroPosition:
        return Plain(forward ? CMD_PowerSTEP01_SCAN_ZERO_F : CMD_PowerSTEP01_SCAN_ZERO_R,
                     panel.EditZeroSearchSpeed);
    case TPanelButton::GoMark:
        return Plain(CMD_PowerSTEP01_GO_LABEL);
    case TPanelButton::SearchMark:
        return Plain(forward ? CMD_PowerSTEP01_SCAN_LABEL_F : CMD_PowerSTEP01_SCAN_LABEL_R,
                     panel.EditZeroSearchSpeed);
    case TPanelButton::MoveTillSignal:
        return Plain(forward ? CMD_PowerSTEP01_GO_UNTIL_F : CMD_PowerSTEP01_GO_UNTIL_R,
                     panel.EditSignal);
    case TPanelButton::WaitSignal:
        if (panel.EditWaitSignal == "0")
            return Plain(CMD_PowerSTEP01_WAIT_IN0);
        if (panel.EditWaitSignal == "1")
            return Plain(CMD_PowerSTEP01_WAIT_IN1);
        return std::nullopt;
    case TPanelButton::SoftStop:
        return Plain(panel.rBtnPhasesEnergized ? CMD_PowerSTEP01_SOFT_STOP
                                               : CMD_PowerSTEP01_SOFT_HI_Z);
    case TPanelButton::HardStop:
        return Plain(panel.rBtnPhasesEnergized ? CMD_PowerSTEP01_HARD_STOP
                                               : CMD_PowerSTEP01_HARD_HI_Z);
    case TPanelButton::SetMaskWait:
        return Plain(CMD_PowerSTEP01_SET_MASK_EVENT, MaskWaitParameter(mask, wait));
    case TPanelButton::SetPause:
        return Plain(CMD_PowerSTEP01_SET_WAIT, panel.EditPause);
    case TPanelButton::CallProgram:
    case TPanelButton::GoToProg: {
        const auto parameter =
            ProgramCommandParameter(panel.EditExtProgNum, panel.EditProgCommandNum);
        if (!parameter)
            return std::nullopt;
        if (button == TPanelButton::CallProgram)
            return Plain(CMD_PowerSTEP01_CALL_PROGRAM, *parameter);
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
    return std::nullopt;
}
