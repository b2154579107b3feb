#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The values of a command panel that the settings file keeps: the direct
// control window's under keys "DC_...", the program editor's under "LP_...".
// Edit fields are kept as their texts; radio groups as which button is checked.
struct TCommandPanelValues {
    std::string EditSpeedLimitMin = "100";
    std::string EditSpeedLimitMax = "15600";
    std::string EditFullStepSpeed = "15600";
    std::string EditAccel = "59000";
    std::string EditDecel = "59000";
    std::string EditConstantMoveSpeed = "10000";
    std::string EditMoveSteps = "4194303";
    bool RBtnInc = true; // else RBtnAbs
    std::string EditShortestWay = "4194303";
    std::string EditPause = "4194303";
    bool RBtnForward = true; // else RBtnBackward
    std::string EditZeroSearchSpeed = "15600";
    std::string EditSignal = "1";
    std::string EditWaitSignal = "0";
    bool rBtnPhasesEnergized = true; // else rBtnPhasesDeEnergized
    // Program editor only.
    std::string EditExtProgNum = "1";
    std::string EditProgCommandNum = "255";
    std::string EditLoopCommandsNum = "1023";
    std::string EditLoopTimesNum = "1023";
    bool ChbxGoToCommandInput = false;
    std::string EditGoToCommandInput = "0";

    bool operator==(const TCommandPanelValues&) const = default;
};

enum class TPanelWindow { DirectControl, ProgramEditor };

// The keys of a window with their values, in the order a save writes them
// (15 for direct control, 22 for the program editor). Edit texts are written
// unchecked.
std::vector<std::pair<std::string, std::string>>
SavedPanelParameters(TPanelWindow window, const TCommandPanelValues& values);

// Applies the window's keys found in the lines of a settings file
// (ReadSavedParameters): a key counts only when its value is a number; a radio
// key "0" checks the first button, "1" the second, any other number nothing.
// Absent keys leave their controls as they are.
void ReadSavedPanelParameters(TPanelWindow window, const std::vector<std::string>& lines,
                              TCommandPanelValues& values);
