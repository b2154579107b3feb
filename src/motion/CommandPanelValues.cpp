/*
 * Maps the saved values of a command panel to and from named text settings through tables of
 * member pointers. ForEachKey walks the tables for a window and hands over each prefixed name with
 * its entry; saving and reading both go through it, so they agree on names and on which keys a
 * window has. A new setting needs a table entry here and a field in the values struct.
 */
#include "motion/CommandPanelValues.h"

#include "base/KeyValueText.h"

namespace {

// One saved key: the edit text it carries, or the radio/check flag with the
// value that writes "0".
struct TPanelKey {
    std::string_view Name;
    // An entry sets either Text or Flag, and Text is tested first; an entry with neither would
    // dereference a null member pointer.
    std::string TCommandPanelValues::*Text = nullptr;
    bool TCommandPanelValues::*Flag = nullptr;
    bool FlagForZero = true; // radio keys write "0" when the first button is checked
};

constexpr TPanelKey CommonKeys[] = {
    {"MinSpeed", &TCommandPanelValues::EditSpeedLimitMin},
    {"MaxSpeed", &TCommandPanelValues::EditSpeedLimitMax},
    {"FullSpeed", &TCommandPanelValues::EditFullStepSpeed},
    {"Accel", &TCommandPanelValues::EditAccel},
    {"Decel", &TCommandPanelValues::EditDecel},
    {"PermMSpeed", &TCommandPanelValues::EditConstantMoveSpeed},
    {"Move", &TCommandPanelValues::EditMoveSteps},
    {"Move_Inc_Abs", nullptr, &TCommandPanelValues::RBtnInc},
    {"ShortestWay", &TCommandPanelValues::EditShortestWay},
    {"Pause", &TCommandPanelValues::EditPause},
    {"Direction", nullptr, &TCommandPanelValues::RBtnForward},
    {"SearchSpeed", &TCommandPanelValues::EditZeroSearchSpeed},
    {"MoveTillSignal", &TCommandPanelValues::EditSignal},
    {"WaitSignal", &TCommandPanelValues::EditWaitSignal},
    {"PhasePower", nullptr, &TCommandPanelValues::rBtnPhasesEnergized},
};

constexpr TPanelKey EditorKeys[] = {
    {"GoToProg", &TCommandPanelValues::EditExtProgNum},
    {"GoToCommand", &TCommandPanelValues::EditProgCommandNum},
    {"CycleCommands", &TCommandPanelValues::EditLoopCommandsNum},
    {"CycleTimes", &TCommandPanelValues::EditLoopTimesNum},
    // The check box writes "1" when checked: the opposite sense of the radio keys.
    {"IfSignalCond", nullptr, &TCommandPanelValues::ChbxGoToCommandInput, false},
    {"IfSignalNum", &TCommandPanelValues::EditGoToCommandInput},
};

template <typename Fn> void ForEachKey(TPanelWindow window, Fn&& fn) {
    // Both windows share the common names, so the prefix keeps them apart: MaxSpeed is saved as
    // DC_MaxSpeed or LP_MaxSpeed.
    const std::string prefix = window == TPanelWindow::DirectControl ? "DC_" : "LP_";
    for (const TPanelKey& key : CommonKeys)
        fn(prefix + std::string(key.Name), key);
    if (window == TPanelWindow::ProgramEditor)
        for (const TPanelKey& key : EditorKeys)
            fn(prefix + std::string(key.Name), key);
}

} // namespace

std::vector<std::pair<std::string, std::string>>
SavedPanelParameters(TPanelWindow window, const TCommandPanelValues& values) {
    std::vector<std::pair<std::string, std::string>> out;
    ForEachKey(window, [&](std::string name, const TPanelKey& key) {
        // For a flag, equality with FlagForZero writes "0": RBtnInc true gives "0", while
        // ChbxGoToCommandInput true gives "1".
        if (key.Text)
            out.emplace_back(std::move(name), values.*key.Text);
        else
            out.emplace_back(std::move(name), values.*key.Flag == key.FlagForZero ? "0" : "1");
    });
    return out;
}

void ReadSavedPanelParameters(TPanelWindow window, const std::vector<std::string>& lines,
                              TCommandPanelValues& values) {
    ForEachKey(window, [&](const std::string& name, const TPanelKey& key) {
        std::string value;
        if (!ReadParameterFromMemo(name, lines, value, true))
            return;
        // Flags take the inverse of the saving rule, so "0" sets RBtnInc but clears
        // ChbxGoToCommandInput; another value, such as "2", leaves the flag alone.
        if (key.Text)
            values.*key.Text = value;
        else if (value == "0")
            values.*key.Flag = key.FlagForZero;
        else if (value == "1")
            values.*key.Flag = !key.FlagForZero;
    });
}
