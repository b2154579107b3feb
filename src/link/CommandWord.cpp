/*
 * Packs a command code and its argument into one 32-bit word and takes them apart again. TZoltCmd
 * rebuilds the word after each setter, so the setters can be called in any order; StatusPollWord
 * does the sum without the class.
 */
#include "link/CommandWord.h"

void TZoltCmd::SetZOLT_CMD_Command(std::uint8_t value) {
    FZOLT_CMD_Command = value;
    Recompose();
}

void TZoltCmd::SetZOLT_CMD_REZERV(std::uint8_t value) {
    FZOLT_CMD_REZERV = value;
    Recompose();
}

void TZoltCmd::SetZOLT_CMD_Action(std::uint8_t value) {
    FZOLT_CMD_Action = value;
    Recompose();
}

void TZoltCmd::SetZOLT_CMD_DATA(std::uint32_t value) {
    // The shift drops bits 22 and up: 0x400001 is stored as 0x400, the same as an argument of 1.
    FZOLT_CMD_DATA = value << SH_ZOLT_CMD_Data;
    Recompose();
}

void TZoltCmd::Recompose() {
    FZOLT_CMD = (std::uint32_t{FZOLT_CMD_REZERV} << SH_ZOLT_CMD_REZERV) |
                (std::uint32_t{FZOLT_CMD_Action} << SH_ZOLT_CMD_Action) |
                (std::uint32_t{FZOLT_CMD_Command} << SH_ZOLT_CMD_Command) | FZOLT_CMD_DATA;
}

std::uint32_t ComposeCommandWord(std::uint8_t code, std::uint32_t argument) {
    TZoltCmd word;
    word.SetZOLT_CMD_Command(code);
    word.SetZOLT_CMD_REZERV(0);
    word.SetZOLT_CMD_Action(0);
    word.SetZOLT_CMD_DATA(argument);
    return word.ZOLT_CMD();
}

// Code 5 with argument 3 gives 3 * 1024 + 5 * 16 = 3152, which SplitCommandWord turns back into 5
// and 3.
std::uint32_t StatusPollWord(std::uint8_t code, std::uint32_t argument) {
    return (argument << SH_ZOLT_CMD_Data) + (std::uint32_t{code} << SH_ZOLT_CMD_Command);
}

TCommandWordParts SplitCommandWord(std::uint32_t word) {
    constexpr std::uint32_t commandMask = (1u << bit_len_ZOLT_CMD_Command) - 1;
    return {static_cast<std::uint8_t>((word >> SH_ZOLT_CMD_Command) & commandMask),
            word >> SH_ZOLT_CMD_Data};
}
