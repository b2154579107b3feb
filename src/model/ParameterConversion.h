#pragma once

#include "protocol/CommandCodes.h"
#include "protocol/CommandData.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

// The data value of a command parameter.
struct TCommandParameter {
    double CMD_Scaled_Param = 0; // the number as entered
    std::int32_t Value = 0;      // the data value, a position with its sign
    std::uint32_t CMD_Param = 0; // the data field sent (CommandDataField)
};

// CMD_Text_Param as the command's data. A field in the operator's units
// (needScale) takes a decimal fraction with decimalSeparator and is multiplied
// by scale and rounded, halves to the even neighbour; any other is a plain
// decimal integer. Either way the value must lie in the command's range
// (CommandData.h), and nothing is cut or reinterpreted: the parameter, or why
// it is refused.
std::variant<TCommandParameter, TDataFault>
ConvertCommandParameter(TCOMMANDS_CMD_Type command, std::string_view CMD_Text_Param, bool needScale,
                        std::int32_t scale, char decimalSeparator);

// The Scaled cell of a command row.
std::string ExtCmdParam(TCOMMANDS_CMD_Type command, std::uint32_t CMD_Param,
                        double CMD_Scaled_Param, char decimalSeparator);

// A number in general format with up to 15 significant digits ("100", "2.5").
std::string FormatGeneral(double value, char decimalSeparator);

// SET_MASK_EVENT's parameter: wait x 256 + mask.
std::string MaskWaitParameter(std::uint8_t mask, std::uint8_t wait);

// CALL_PROGRAM and the GOTO_PROGRAM commands: program x 256 + command, with
// program 0..3 and command 0..255 as plain decimal integers; nothing otherwise.
std::optional<std::string> ProgramCommandParameter(std::string_view EditExtProgNum,
                                                   std::string_view EditProgCommandNum);

// LOOP_PROGRAM: commands + times x 1024, both plain decimal integers 1..1023;
// nothing otherwise.
std::optional<std::string> LoopParameter(std::string_view EditLoopCommandsNum,
                                         std::string_view EditLoopTimesNum);
