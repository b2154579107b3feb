#include "devices/CmdMotorParameters.h"

namespace {

// A combo index for a state-word setter: -1 and other values below 0 become a
// value too large for any field, so the setter ignores it.
std::uint8_t Index(int item) {
    return item < 0 || item > 255 ? std::uint8_t{255} : static_cast<std::uint8_t>(item);
}

} // namespace

std::string SetModeParameterText(const TMotorControls& selection, TZoltState& state) {
    state.SetCurrent_or_Voltage(selection.CurrentControl ? 1 : 0);
    state.SetMicrostepping(Index(selection.Microstepping));
    state.SetTypeMotor(Index(selection.MotorType));
    state.SetRatedCurrent(Index(selection.RatedCurrent));
    state.SetStopCurrent(Index(selection.StopCurrent));
    return std::to_string(SetModeArgument(state.ZOLT_STATE()));
}
