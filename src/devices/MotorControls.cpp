/*
 * Converts between a motor profile's stored bytes and the settings held by the windows' controls.
 */
#include "devices/MotorControls.h"

TMotorControls MotorControlsOf(const TMotor& motor) {
    // The values follow the member order of TMotorControls; reordering that struct would mix up
    // settings.
    return {motor.ControlType == 1, motor.Microstepping, motor.MotorType, motor.WorkCurrent,
            motor.StopCurrent};
}

void PutMotorControls(const TMotorControls& controls, TMotor& motor) {
    motor.ControlType = controls.CurrentControl ? 1 : 0;
    motor.MotorType = static_cast<std::uint8_t>(controls.MotorType);
    motor.Microstepping = static_cast<std::uint8_t>(controls.Microstepping);
    motor.WorkCurrent = static_cast<std::uint8_t>(controls.RatedCurrent);
    motor.StopCurrent = static_cast<std::uint8_t>(controls.StopCurrent);
}
