/*
 * Packs and unpacks the 32-bit command word by shifts.
 */
#include "protocol/CommandWord.h"

std::uint32_t ComposeCommandWord(std::uint8_t code, std::uint32_t argument, std::uint8_t action,
                                 std::uint8_t reserved) {
    // Code 5 with argument 100 gives 102400 + 80 = 102480. A code above 63 would spill into the
    // argument bits.
    return (std::uint32_t{reserved} << SH_ZOLT_CMD_REZERV) |
           (std::uint32_t{action} << SH_ZOLT_CMD_Action) |
           (std::uint32_t{code} << SH_ZOLT_CMD_Command) | (argument << SH_ZOLT_CMD_Data);
}

TCommandWordParts SplitCommandWord(std::uint32_t word) {
    constexpr std::uint32_t commandMask = (1u << bit_len_ZOLT_CMD_Command) - 1;
    return {static_cast<std::uint8_t>((word >> SH_ZOLT_CMD_Command) & commandMask),
            word >> SH_ZOLT_CMD_Data};
}
