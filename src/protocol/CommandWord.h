#pragma once

#include <cstdint>

// The 32-bit command word: reserved bits 0-2, action bit 3, command code in
// bits 4-9 and a 22-bit argument in bits 10-31. Sent least significant byte first.
inline constexpr int SH_ZOLT_CMD_REZERV = 0;
inline constexpr int SH_ZOLT_CMD_Action = 3;
inline constexpr int SH_ZOLT_CMD_Command = 4;
inline constexpr int bit_len_ZOLT_CMD_Command = 6;
inline constexpr int SH_ZOLT_CMD_Data = 10;
inline constexpr int bit_len_ZOLT_CMD_Data = 22;

// The one place a command word is packed. The argument keeps only its low
// 22 bits, silently, as the controller expects; code, action and reserved
// bits are taken as they are.
std::uint32_t ComposeCommandWord(std::uint8_t code, std::uint32_t argument, std::uint8_t action = 0,
                                 std::uint8_t reserved = 0);

// The parts of a command word read back from a controller's program memory.
struct TCommandWordParts {
    std::uint8_t Command;
    std::uint32_t Data; // the 22-bit argument
};
TCommandWordParts SplitCommandWord(std::uint32_t word);
