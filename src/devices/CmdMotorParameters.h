#pragma once

#include "link/StateWord.h"

#include <string>

// The selections of the SET_MODE dialog; -1 is a combo box without a selection.
struct TMotorSelection {
    bool CurrentControl = true;
    int Microstepping = 1;
    int MotorType = 1;
    int RatedCurrent = 1;
    int StopCurrent = 1;
};

// AddCmdMotorParameters, steps 1-3: writes the selections into `state` through
// its setters (a selection that does not fit its field, or -1, leaves the
// field as it was) and gives the parameter text of SET_MODE, the decimal
// ZOLT_STATE >> 10.
std::string SetModeParameterText(const TMotorSelection& selection, TZoltState& state);
