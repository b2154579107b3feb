#pragma once

#include "devices/MotorControls.h"
#include "protocol/StateWord.h"

#include <string>

// AddCmdMotorParameters, steps 1-3: writes the selections into `state` through
// its setters (a selection that does not fit its field, or -1, leaves the
// field as it was) and gives the parameter text of SET_MODE, the decimal
// ZOLT_STATE >> 10.
std::string SetModeParameterText(const TMotorControls& selection, TZoltState& state);
