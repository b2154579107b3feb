#pragma once

#include <cstdint>

// The low byte of the driver's 16-bit status word, in the chip's own bit
// order. The high byte is passed on to the windows undecoded.
struct TpowerSTEP_STATUS_Byte {
    std::uint8_t HIZ = 0;
    std::uint8_t BUSY = 0;
    std::uint8_t SW_F = 0;
    std::uint8_t SW_EVN = 0;
    std::uint8_t DIR = 0;
    std::uint8_t MOT_STATUS = 0; // 0..3
    std::uint8_t CMD_ERROR = 0;

    bool operator==(const TpowerSTEP_STATUS_Byte&) const = default;
};

TpowerSTEP_STATUS_Byte GETPowerStep_STATUS(std::uint16_t Temp_FPowerstepStatus);
