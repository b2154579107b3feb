#pragma once

#include "protocol/CommandCodes.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class TLang;

// The data each command accepts: the one table that the program write's row
// check, direct control, the program preview, xqj-ctl and the controller
// model all follow, so none of them passes what another refuses.

// What a command's data is; it decides how a word's 22 bits read.
enum class TDataKind : std::uint8_t {
    None,     // no data: only 0
    Number,   // a count, speed, time or input number, Min..Max
    Position, // an absolute position, signed; two's complement in the word
    Loop,     // commands 1..1023 + 1024 x times 1..1023
};

struct TCommandDataRange {
    TDataKind Kind = TDataKind::None;
    std::int32_t Min = 0;
    std::int32_t Max = 0;
};

// The driver's limits: a speed in steps/s, an acceleration in steps/s^2.
inline constexpr std::int32_t DataSpeedMax = 15625;
inline constexpr std::int32_t DataAccelMax = 59590;

// A program memory holds at most this many words: jumps and calls address a
// word in 8 bits, and a memory read back must count its words in 8 bits.
inline constexpr std::size_t ProgramMaxWords = 255;

// The range of a command; an unknown code takes no data.
TCommandDataRange CommandDataRange(std::uint8_t code);
bool CommandDataAccepted(std::uint8_t code, std::int64_t value);

// The 22-bit data field of a value (a negative position in two's complement).
std::uint32_t CommandDataField(std::int64_t value);
// The value a word's data field carries for `code`: positions sign-extended.
std::int32_t CommandDataValue(std::uint8_t code, std::uint32_t field);

// Why a data text is refused.
enum class TDataFault : std::uint8_t {
    NotWhole,   // not a plain decimal integer
    NotNumber,  // not a plain decimal number (a field that takes a decimal separator)
    Negative,   // a sign where the data may not be negative
    OutOfRange, // a number outside the command's range
};

// A value as text for `code`: blanks around it, a "-" only where the command's
// data may be negative, then decimal digits; nothing else (no "+", exponent,
// thousands separator or other base). The value, or why it is refused.
struct TDataText {
    std::int64_t Value = 0;
    std::optional<TDataFault> Fault;
};
TDataText ParseCommandData(std::uint8_t code, std::string_view text);

// The same rule for a field that takes a decimal fraction (a value in the
// operator's units, multiplied by a scale later): digits with at most one
// decimalSeparator. The number, or why it is refused; the range is checked
// on the scaled value by the caller.
struct TDecimalText {
    double Value = 0;
    std::optional<TDataFault> Fault;
};
TDecimalText ParseDecimalData(std::uint8_t code, std::string_view text, char decimalSeparator);

// What is wrong and what is allowed, in the operator's language: "is out of
// range; allowed: 0 .. 15625".
std::string DataFaultText(std::uint8_t code, TDataFault fault, const TLang& lang);
