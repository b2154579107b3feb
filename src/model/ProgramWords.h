#pragma once

#include "protocol/CommandCodes.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TLang;

// The command words written to and read from a controller's program memories.

// AddCmdToArray: validates one command row (its number TNum, Code cell CMDCode,
// Param. cell CMDData) and appends its word to `words`. The data must be a
// plain decimal integer inside the command's range (CommandData.h); a
// negative position goes into the word in two's complement. On a fault
// nothing is appended and the message for the operator's box is returned,
// made of the row number and the texts {258} "Wrong command data", {259}
// "data" and what is wrong and allowed, or {260} "Wrong command" for a code
// that is none of the controller's commands.
std::optional<std::string> AddCmdToArray(std::string_view CMDCode, std::string_view CMDData,
                                         std::uint8_t action, std::uint8_t rezerv, int TNum,
                                         std::vector<std::uint32_t>& words, const TLang& lang);

// One command row of a program: its number (cell 0), Code and Param. cells.
struct TProgramCommandRow {
    int Number = 0;
    std::string TextCode;
    std::string Param;
};

// A program's words, or why none may be written.
struct TProgramWords {
    std::vector<std::uint32_t> Words;
    // One message per failing row, in row order (AddCmdToArray's texts).
    std::vector<std::string> Messages;
};

// The whole program or nothing: a program with a failing row would run other
// commands than the table shows (jumps and loops would land elsewhere), so
// every failing row is named and the words are empty.
TProgramWords ProgramRowsToWords(const std::vector<TProgramCommandRow>& rows, const TLang& lang);

// One word read back from a program memory, as the cells of its row.
struct TReadCommandRow {
    std::uint8_t Command = 0;
    std::uint32_t Data = 0;
    std::string Text;     // Command cell
    std::string Param;    // Param. cell, decimal, a position with its sign
    std::string TextCode; // Code cell
};

// ShowReadedCommand's decoding; R[0] is the least significant byte. The
// reserved and action bits are ignored.
TReadCommandRow DecodeReadCommand(const std::array<std::uint8_t, 4>& R);
