/*
 * Turns what the operator enters as a command parameter into the command's data, and data back
 * into the text of a table cell. ConvertCommandParameter yields the entered number, the rounded
 * integer and the field for the word together, so ExtCmdParam can show either the number or the
 * parts packed in the field. The functions that build packed parameters return decimal text, and
 * their bit layouts must match the shifts and masks in ExtCmdParam. Nothing is kept between calls.
 */
#include "model/ParameterConversion.h"

#include <climits>
#include <cmath>
#include <cstdio>

namespace {

// A field of its own, 0..most, as a plain decimal integer (by the rule of
// MOVE_F, whose data takes every unsigned value of the word).
std::optional<std::int32_t> FieldValue(std::string_view text, std::int32_t most) {
    const TDataText parsed = ParseCommandData(CMD_PowerSTEP01_MOVE_F, text);
    // The MOVE_F rule rejects what is no plain integer; the tighter limit is applied here, so 256
    // with a most of 255 gives nothing.
    if (parsed.Fault || parsed.Value > most)
        return std::nullopt;
    return static_cast<std::int32_t>(parsed.Value);
}

} // namespace

std::variant<TCommandParameter, TDataFault>
ConvertCommandParameter(TCOMMANDS_CMD_Type command, std::string_view CMD_Text_Param, bool needScale,
                        std::int32_t scale, char decimalSeparator) {
    if (!needScale) {
        const TDataText data = ParseCommandData(command, CMD_Text_Param);
        if (data.Fault)
            return *data.Fault;
        return TCommandParameter{static_cast<double>(data.Value),
                                 static_cast<std::int32_t>(data.Value),
                                 CommandDataField(data.Value)};
    }
    const TDecimalText entered = ParseDecimalData(command, CMD_Text_Param, decimalSeparator);
    if (entered.Fault)
        return *entered.Fault;
    const double value = std::nearbyint(entered.Value * scale); // halves to even
    // The negated form also refuses NaN, and the 32-bit bounds must hold before the casts, because
    // converting a double that does not fit an integer type is undefined.
    if (!(value >= INT32_MIN && value <= INT32_MAX) ||
        !CommandDataAccepted(command, static_cast<std::int64_t>(value)))
        return TDataFault::OutOfRange;
    const auto whole = static_cast<std::int32_t>(value);
    return TCommandParameter{entered.Value, whole, CommandDataField(whole)};
}

std::string FormatGeneral(double value, char decimalSeparator) {
    char text[40];
    std::snprintf(text, sizeof text, "%.15g", value);
    std::string out(text);
    // Negative zero prints as "-0".
    if (out == "-0")
        out = "0";
    for (char& c : out)
        if (c == '.')
            c = decimalSeparator;
    return out;
}

std::string ExtCmdParam(TCOMMANDS_CMD_Type command, std::uint32_t CMD_Param,
                        double CMD_Scaled_Param, char decimalSeparator) {
    const unsigned b0 = CMD_Param & 0xFF;
    const unsigned b1 = (CMD_Param >> 8) & 0xFF;
    const unsigned b2 = (CMD_Param >> 16) & 0xFF;
    switch (command) {
    case CMD_PowerSTEP01_SET_MASK_EVENT:
        // Mask 5 with wait 2 is 517 from MaskWaitParameter, so b0 is 5, b1 is 2 and the cell reads
        // "0-5-2".
        return std::to_string(b2) + "-" + std::to_string(b0) + "-" + std::to_string(b1);
    case CMD_PowerSTEP01_GOTO_PROGRAM:
    case CMD_PowerSTEP01_GOTO_PROGRAM_IF_IN0:
    case CMD_PowerSTEP01_GOTO_PROGRAM_IF_IN1:
    case CMD_PowerSTEP01_CALL_PROGRAM:
        return "P:" + std::to_string(b1) + "; C:" + std::to_string(b0);
    case CMD_PowerSTEP01_LOOP_PROGRAM:
        // The low ten bits count commands, the rest times: 3 commands run 5 times are 5123, shown
        // as "5-3".
        return std::to_string(CMD_Param >> 10) + "-" + std::to_string(CMD_Param & 1023);
    default:
        return FormatGeneral(CMD_Scaled_Param, decimalSeparator);
    }
}

std::string MaskWaitParameter(std::uint8_t mask, std::uint8_t wait) {
    return std::to_string(wait * 256U + mask);
}

std::optional<std::string> ProgramCommandParameter(std::string_view EditExtProgNum,
                                                   std::string_view EditProgCommandNum) {
    const auto program = FieldValue(EditExtProgNum, 3);
    const auto command = FieldValue(EditProgCommandNum, 255);
    if (!program || !command)
        return std::nullopt;
    return std::to_string(*program * 256 + *command);
}

std::optional<std::string> LoopParameter(std::string_view EditLoopCommandsNum,
                                         std::string_view EditLoopTimesNum) {
    const auto commands = FieldValue(EditLoopCommandsNum, 1023);
    const auto times = FieldValue(EditLoopTimesNum, 1023);
    if (!commands || !times || *commands < 1 || *times < 1)
        return std::nullopt;
    return std::to_string(*commands + *times * 1024);
}
