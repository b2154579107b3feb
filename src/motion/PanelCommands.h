#pragma once

#include "motion/CommandPanelValues.h"
#include "protocol/CommandCodes.h"

#include <cstdint>
#include <optional>
#include <string>

// The buttons of the command panel shared by direct control and the program editor.
enum class TPanelButton {
    MinSpeed,
    MaxSpeed,
    FullStepSpeed,
    Acceleration,
    Deceleration,
    ConstantMove,
    MoveSteps,
    MoveShortestWay,
    GoHome,
    ResetPosition,
    SearchZeroPosition,
    GoMark,
    SearchMark,
    MoveTillSignal,
    WaitSignal,
    SoftStop,
    HardStop,
    SetMaskWait,
    SetPause,
    CallProgram,
    GoToProg,
    LoopProgram,
    ReturnProgram,
    StepClock,
    RelayOn,
    RelayOff,
};

// What a panel button hands to its window's sink. NeedScale marks a field in
// the operator's units: it takes a decimal fraction and is scaled.
struct TComposedCommand {
    TCOMMANDS_CMD_Type Command_Code = CMD_PowerSTEP01_END;
    std::string CMD_Text_Param;
    bool NeedScale = false;
    // The language text of the label of the field typed into; -1 when the
    // parameter was not typed into a field.
    int FieldText = -1;

    bool operator==(const TComposedCommand&) const = default;
};

// The command of a button for the panel's fields and radio buttons; mask and
// wait are the lamp bytes (bit i set when lamp i is yellow). Nothing when the
// button does nothing: a wait or conditional go-to input other than "0" or
// "1", a call, go-to or loop field out of its range.
std::optional<TComposedCommand> ComposePanelCommand(TPanelButton button,
                                                    const TCommandPanelValues& panel,
                                                    std::uint8_t mask, std::uint8_t wait);
