#pragma once

#include "protocol/CommandCodes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A decimal number as the operator types it: optional blanks, sign, digits
// with at most one decimalSeparator, optional exponent. Nothing when the text
// is not such a number.
std::optional<double> ParseDecimalText(std::string_view text, char decimalSeparator);

// The data value of a command parameter.
struct TCommandParameter {
    double CMD_Scaled_Param = 0; // the number as entered
    std::uint32_t CMD_Param = 0; // the data value sent
};

// Parses CMD_Text_Param, multiplies by scale when needScale, rounds halves to
// the even neighbour and keeps the low 32 bits as unsigned (so -5 gives
// 4294967291). Nothing when the text is not a number or the product is
// beyond a 64-bit integer: the caller shows {258} "Wrong command data".
std::optional<TCommandParameter> ConvertCommandParameter(std::string_view CMD_Text_Param,
                                                         bool needScale, std::int32_t scale,
                                                         char decimalSeparator);

// The Scaled cell of a command row.
std::string ExtCmdParam(TCOMMANDS_CMD_Type command, std::uint32_t CMD_Param,
                        double CMD_Scaled_Param, char decimalSeparator);

// A number in general format with up to 15 significant digits ("100", "2.5").
std::string FormatGeneral(double value, char decimalSeparator);

// SET_MASK_EVENT's parameter: wait x 256 + mask.
std::string MaskWaitParameter(std::uint8_t mask, std::uint8_t wait);

// CALL_PROGRAM and the GOTO_PROGRAM commands: program x 256 + command, with
// program 0..3 and command 0..255 as integers; nothing otherwise.
std::optional<std::string> ProgramCommandParameter(std::string_view EditExtProgNum,
                                                   std::string_view EditProgCommandNum);

// LOOP_PROGRAM: commands + times x 1024, both integers 1..1023; nothing otherwise.
std::optional<std::string> LoopParameter(std::string_view EditLoopCommandsNum,
                                         std::string_view EditLoopTimesNum);

// An integer as the operator types it (optional blanks and sign, digits), in
// 32-bit range; nothing otherwise.
std::optional<std::int32_t> ParseIntegerText(std::string_view text);
