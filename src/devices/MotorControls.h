#pragma once

#include "core/CommonDatas.h"

// The five motor settings as the windows' controls hold them: the control
// mode and the item indexes of the four lists (-1 is a list without a
// selection). The parameters window shows and applies them; the SET_MODE
// dialog composes its command from them.
struct TMotorControls {
    bool CurrentControl = true;
    int Microstepping = 1;
    int MotorType = 0;
    int RatedCurrent = 1;
    int StopCurrent = 0;

    bool operator==(const TMotorControls&) const = default;
};

// A motor profile's settings as the controls show them.
TMotorControls MotorControlsOf(const TMotor& motor);
// The controls' settings into a motor profile, each as the byte it is saved as.
void PutMotorControls(const TMotorControls& controls, TMotor& motor);
