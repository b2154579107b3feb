#include "model/ParameterConversion.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

} // namespace

std::optional<double> ParseDecimalText(std::string_view text, char decimalSeparator) {
    text = TrimBlanks(text);
    std::string normal;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-')
            normal += '-';
        ++i;
    }
    bool digits = false;
    bool separator = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (IsDigit(c)) {
            digits = true;
            normal += c;
        } else if (c == decimalSeparator && !separator) {
            separator = true;
            normal += '.';
        } else {
            break;
        }
    }
    if (!digits)
        return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        normal += 'e';
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            normal += text[i++];
        bool exponentDigits = false;
        for (; i < text.size() && IsDigit(text[i]); ++i) {
            exponentDigits = true;
            normal += text[i];
        }
        if (!exponentDigits)
            return std::nullopt;
    }
    if (i != text.size())
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(normal.data(), normal.data() + normal.size(), value);
    if (error != std::errc() || end != normal.data() + normal.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<TCommandParameter> ConvertCommandParameter(std::string_view CMD_Text_Param,
                                                         bool needScale, std::int32_t scale,
                                                         char decimalSeparator) {
    const auto scaled = ParseDecimalText(CMD_Text_Param, decimalSeparator);
    if (!scaled)
        return std::nullopt;
    double value = *scaled;
    if (needScale)
        value *= scale;
    value = std::nearbyint(value); // the default rounding: halves to even
    if (!(value > -9.2233720368547758e18 && value < 9.2233720368547758e18))
        return std::nullopt;
    const auto whole = static_cast<std::int64_t>(value);
    return TCommandParameter{*scaled,
                             static_cast<std::uint32_t>(static_cast<std::uint64_t>(whole))};
}

std::string FormatGeneral(double value, char decimalSeparator) {
    char text[40];
    std::snprintf(text, sizeof text, "%.15g", value);
    std::string out(text);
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
        return std::to_string(b2) + "-" + std::to_string(b0) + "-" + std::to_string(b1);
    case CMD_PowerSTEP01_GOTO_PROGRAM:
    case CMD_PowerSTEP01_GOTO_PROGRAM_IF_IN0:
    case CMD_PowerSTEP01_GOTO_PROGRAM_IF_IN1:
    case CMD_PowerSTEP01_CALL_PROGRAM:
        return "P:" + std::to_string(b1) + "; C:" + std::to_string(b0);
    case CMD_PowerSTEP01_LOOP_PROGRAM:
        return std::to_string(CMD_Param >> 10) + "-" + std::to_string(CMD_Param & 1023);
    default:
        return FormatGeneral(CMD_Scaled_Param, decimalSeparator);
    }
}

std::optional<std::int32_t> ParseIntegerText(std::string_view text) {
    text = TrimBlanks(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::string MaskWaitParameter(std::uint8_t mask, std::uint8_t wait) {
    return std::to_string(wait * 256U + mask);
}

std::optional<std::string> ProgramCommandParameter(std::string_view EditExtProgNum,
                                                   std::string_view EditProgCommandNum) {
    const auto program = ParseIntegerText(EditExtProgNum);
    const auto command = ParseIntegerText(EditProgCommandNum);
    if (!program || !command || *program < 0 || *program > 3 || *command < 0 || *command > 255)
        return std::nullopt;
    return std::to_string(*program * 256 + *command);
}

std::optional<std::string> LoopParameter(std::string_view EditLoopCommandsNum,
                                         std::string_view EditLoopTimesNum) {
    const auto commands = ParseIntegerText(EditLoopCommandsNum);
    const auto times = ParseIntegerText(EditLoopTimesNum);
    if (!commands || !times || *commands < 1 || *commands > 1023 || *times < 1 || *times > 1023)
        return std::nullopt;
    return std::to_string(*commands + *times * 1024);
}
