#pragma once

#include "protocol/CommandWord.h"

#include <cstdint>

// The motor state word: the five motor settings at the bit positions they take
// inside a command word's argument, so SET_MODE's argument is ZOLT_STATE >> 10.
inline constexpr int SH_Current_or_Voltage = 10;
inline constexpr int bit_len_Current_or_Voltage = 1;
inline constexpr int SH_TypeMotor = 11;
inline constexpr int bit_len_TypeMotor = 6;
inline constexpr int SH_Microstepping = 17;
inline constexpr int bit_len_Microstepping = 3;
inline constexpr int SH_RatedCurrent = 20;
inline constexpr int bit_len_RatedCurrent = 7;
inline constexpr int SH_StopCurrent = 27;
inline constexpr int bit_len_StopCurrent = 2;

// Each setter ignores a value that does not fit its field and leaves the
// field as it was; an accepted value recomputes ZOLT_STATE.
class TZoltState {
public:
    void SetCurrent_or_Voltage(std::uint8_t value);
    void SetTypeMotor(std::uint8_t value);
    void SetMicrostepping(std::uint8_t value);
    void SetRatedCurrent(std::uint8_t value);
    void SetStopCurrent(std::uint8_t value);

    std::uint8_t Current_or_Voltage() const { return FCurrent_or_Voltage; }
    std::uint8_t TypeMotor() const { return FTypeMotor; }
    std::uint8_t Microstepping() const { return FMicrostepping; }
    std::uint8_t RatedCurrent() const { return FRatedCurrent; }
    std::uint8_t StopCurrent() const { return FStopCurrent; }
    std::uint32_t ZOLT_STATE() const { return FZOLT_STATE; }

    // Decodes the return value of GET_MODE (the four return bytes, least
    // significant first) into the five fields, through their setters.
    void UpdateControllerSettings(std::uint8_t ReturnData0, std::uint8_t ReturnData1,
                                  std::uint8_t ReturnData2, std::uint8_t ReturnData3);

    bool operator==(const TZoltState&) const = default;

private:
    void Recompute();

    std::uint32_t FZOLT_STATE = 0;
    std::uint8_t FCurrent_or_Voltage = 0;
    std::uint8_t FTypeMotor = 0;
    std::uint8_t FMicrostepping = 0;
    std::uint8_t FRatedCurrent = 0;
    std::uint8_t FStopCurrent = 0;
};

// The argument of SET_MODE for a state word.
inline constexpr std::uint32_t SetModeArgument(std::uint32_t zoltState) {
    return zoltState >> SH_ZOLT_CMD_Data;
}
