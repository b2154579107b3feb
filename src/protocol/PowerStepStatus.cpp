/*
 * Splits the low byte of a driver status word into separate fields, one bit each except for the
 * two-bit MOT_STATUS.
 */
#include "protocol/PowerStepStatus.h"

TpowerSTEP_STATUS_Byte GETPowerStep_STATUS(std::uint16_t Temp_FPowerstepStatus) {
    auto bit = [Temp_FPowerstepStatus](int n) -> std::uint8_t {
        return (Temp_FPowerstepStatus >> n) & 1;
    };
    TpowerSTEP_STATUS_Byte status;
    status.HIZ = bit(0);
    status.BUSY = bit(1);
    status.SW_F = bit(2);
    status.SW_EVN = bit(3);
    status.DIR = bit(4);
    // Bit 6 weighs two: 0x0040 gives 2 and 0x0060 gives 3.
    status.MOT_STATUS = static_cast<std::uint8_t>(bit(5) + 2 * bit(6));
    status.CMD_ERROR = bit(7);
    return status;
}
