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

// Builds a command word from its parts. Each setter recomposes ZOLT_CMD; an
// argument keeps only its low 22 bits, silently, as the controller expects.
class TZoltCmd {
public:
    void SetZOLT_CMD_Command(std::uint8_t value);
    void SetZOLT_CMD_REZERV(std::uint8_t value);
    void SetZOLT_CMD_Action(std::uint8_t value);
    void SetZOLT_CMD_DATA(std::uint32_t value);

    std::uint8_t ZOLT_CMD_Command() const { return FZOLT_CMD_Command; }
    std::uint8_t ZOLT_CMD_REZERV() const { return FZOLT_CMD_REZERV; }
    std::uint8_t ZOLT_CMD_Action() const { return FZOLT_CMD_Action; }
    std::uint32_t ZOLT_CMD_DATA() const { return FZOLT_CMD_DATA; }
    std::uint32_t ZOLT_CMD() const { return FZOLT_CMD; }

private:
    void Recompose();

    std::uint32_t FZOLT_CMD = 0;
    std::uint8_t FZOLT_CMD_Command = 0;
    std::uint8_t FZOLT_CMD_REZERV = 0;
    std::uint8_t FZOLT_CMD_Action = 0;
    std::uint32_t FZOLT_CMD_DATA = 0; // already shifted into bits 10-31
};

// The word of a command with its argument, reserved and action fields 0.
std::uint32_t ComposeCommandWord(std::uint8_t code, std::uint32_t argument);

// The word of a status poll, built directly from code and argument.
std::uint32_t StatusPollWord(std::uint8_t code, std::uint32_t argument);

// The parts of a command word read back from a controller's program memory.
struct TCommandWordParts {
    std::uint8_t Command;
    std::uint32_t Data; // the 22-bit argument
};
TCommandWordParts SplitCommandWord(std::uint32_t word);
