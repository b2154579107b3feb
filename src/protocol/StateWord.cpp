/*
 * Keeps five motor settings and the state word packed from them in step. Each setter checks its
 * value with Fits, stores it and calls Recompute. A GET_MODE answer is taken apart and passed
 * through the same setters, so the word is never written directly.
 */
#include "protocol/StateWord.h"

namespace {

bool Fits(std::uint8_t value, int width) {
    // A width of 3 accepts 0 to 7.
    return value < (1u << width);
}

} // namespace

void TZoltState::SetCurrent_or_Voltage(std::uint8_t value) {
    if (!Fits(value, bit_len_Current_or_Voltage))
        return;
    FCurrent_or_Voltage = value;
    Recompute();
}

void TZoltState::SetTypeMotor(std::uint8_t value) {
    if (!Fits(value, bit_len_TypeMotor))
        return;
    FTypeMotor = value;
    Recompute();
}

void TZoltState::SetMicrostepping(std::uint8_t value) {
    if (!Fits(value, bit_len_Microstepping))
        return;
    FMicrostepping = value;
    Recompute();
}

void TZoltState::SetRatedCurrent(std::uint8_t value) {
    if (!Fits(value, bit_len_RatedCurrent))
        return;
    FRatedCurrent = value;
    Recompute();
}

void TZoltState::SetStopCurrent(std::uint8_t value) {
    if (!Fits(value, bit_len_StopCurrent))
        return;
    FStopCurrent = value;
    Recompute();
}

void TZoltState::Recompute() {
    // The fields lie side by side in bits 10 to 28, and an accepted value fits its width, so none
    // spills into its neighbour.
    FZOLT_STATE = (std::uint32_t{FCurrent_or_Voltage} << SH_Current_or_Voltage) |
                  (std::uint32_t{FTypeMotor} << SH_TypeMotor) |
                  (std::uint32_t{FMicrostepping} << SH_Microstepping) |
                  (std::uint32_t{FRatedCurrent} << SH_RatedCurrent) |
                  (std::uint32_t{FStopCurrent} << SH_StopCurrent);
}

void TZoltState::UpdateControllerSettings(std::uint8_t ReturnData0, std::uint8_t ReturnData1,
                                          std::uint8_t ReturnData2, std::uint8_t ReturnData3) {
    // Here the settings are packed from bit 0, and each shift drops the field just read. Bytes 0B
    // AA 04 00 give 0x4AA0B: current or voltage 1, motor type 5, microstepping 4, rated current
    // 42, stop current 2.
    std::uint32_t w =
        ReturnData0 | (ReturnData1 << 8) | (ReturnData2 << 16) | (std::uint32_t{ReturnData3} << 24);
    // Each mask matches its field's width, so no setter refuses the value.
    SetCurrent_or_Voltage(static_cast<std::uint8_t>(w & 1));
    w >>= bit_len_Current_or_Voltage;
    SetTypeMotor(static_cast<std::uint8_t>(w & 63));
    w >>= bit_len_TypeMotor;
    SetMicrostepping(static_cast<std::uint8_t>(w & 7));
    w >>= bit_len_Microstepping;
    SetRatedCurrent(static_cast<std::uint8_t>(w & 127));
    w >>= bit_len_RatedCurrent;
    SetStopCurrent(static_cast<std::uint8_t>(w & 3));
}
