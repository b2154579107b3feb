/*
 * Holds the permitted data range of each command and applies it to numbers, typed texts and the
 * 22-bit field of a command word. Ranges is built at compile time and reached through
 * CommandDataRange, so parsing, checking and the fault message agree on the limits. A typed whole
 * number goes through ParseCommandData, which ends in CommandDataAccepted; CommandDataField then
 * turns an accepted value into field bits and CommandDataValue reverses that. ParseDecimalData
 * takes only the sign rule from the table.
 */
#include "protocol/CommandData.h"

#include "base/Lang.h"
#include "base/TextNumbers.h"
#include "protocol/CommandWord.h"

#include <array>
#include <charconv>

namespace {

// 2^22 - 1 = 4194303, used both as the largest unsigned value and as the bit mask of the field.
constexpr std::int32_t DataFieldMax = (1 << bit_len_ZOLT_CMD_Data) - 1;
// Signed positions split the same 22 bits in two halves: -2097152..2097151.
constexpr std::int32_t PositionMin = -(1 << (bit_len_ZOLT_CMD_Data - 1));
constexpr std::int32_t PositionMax = (1 << (bit_len_ZOLT_CMD_Data - 1)) - 1;
constexpr std::int32_t LoopFieldMax = 1023;

constexpr TCommandDataRange NoData{TDataKind::None, 0, 0};
constexpr TCommandDataRange Speed{TDataKind::Number, 0, DataSpeedMax};
constexpr TCommandDataRange Accel{TDataKind::Number, 1, DataAccelMax};
constexpr TCommandDataRange Steps{TDataKind::Number, 0, DataFieldMax};
constexpr TCommandDataRange Position{TDataKind::Position, PositionMin, PositionMax};
constexpr TCommandDataRange Input{TDataKind::Number, 0, 7};
// Program x 256 + command: memories 0..3, words 0..255.
constexpr TCommandDataRange Jump{TDataKind::Number, 0, 3 * 256 + 255};
// From 1 command once (1025) to 1023 commands 1023 times (1048575). The bounds alone do not
// exclude a command count of 0; CommandDataAccepted does that.
constexpr TCommandDataRange Loop{TDataKind::Loop, 1 + 1024, LoopFieldMax + 1024 * LoopFieldMax};

// Indexed by command code. A command not assigned below keeps NoData and accepts only 0, so a new
// command with data needs its line here.
constexpr std::array<TCommandDataRange, CommandCount> Ranges = [] {
    std::array<TCommandDataRange, CommandCount> r{};
    r.fill(NoData);
    r[CMD_PowerSTEP01_SET_MODE] = {TDataKind::Number, 0, (1 << 19) - 1};
    r[CMD_PowerSTEP01_SET_MIN_SPEED] = Speed;
    r[CMD_PowerSTEP01_SET_MAX_SPEED] = Speed;
    r[CMD_PowerSTEP01_SET_ACC] = Accel;
    r[CMD_PowerSTEP01_SET_DEC] = Accel;
    r[CMD_PowerSTEP01_SET_FS_SPEED] = Speed;
    r[CMD_PowerSTEP01_SET_MASK_EVENT] = {TDataKind::Number, 0, 0xFFFF}; // wait x 256 + mask
    r[CMD_PowerSTEP01_RUN_F] = Speed;
    r[CMD_PowerSTEP01_RUN_R] = Speed;
    r[CMD_PowerSTEP01_MOVE_F] = Steps;
    r[CMD_PowerSTEP01_MOVE_R] = Steps;
    r[CMD_PowerSTEP01_GO_TO_F] = Position;
    r[CMD_PowerSTEP01_GO_TO_R] = Position;
    r[CMD_PowerSTEP01_GO_UNTIL_F] = Input;
    r[CMD_PowerSTEP01_GO_UNTIL_R] = Input;
    r[CMD_PowerSTEP01_SCAN_ZERO_F] = Speed;
    r[CMD_PowerSTEP01_SCAN_ZERO_R] = Speed;
    r[CMD_PowerSTEP01_SCAN_LABEL_F] = Speed;
    r[CMD_PowerSTEP01_SCAN_LABEL_R] = Speed;
    r[CMD_PowerSTEP01_GO_TO] = Position;
    r[CMD_PowerSTEP01_SET_WAIT] = Steps;   // ms
    r[CMD_PowerSTEP01_SET_WAIT_2] = Steps; // s
    r[CMD_PowerSTEP01_GOTO_PROGRAM] = Jump;
    r[CMD_PowerSTEP01_GOTO_PROGRAM_IF_IN0] = Jump;
    r[CMD_PowerSTEP01_GOTO_PROGRAM_IF_IN1] = Jump;
    r[CMD_PowerSTEP01_GOTO_PROGRAM_IF_ZERO] = Jump;
    r[CMD_PowerSTEP01_GOTO_PROGRAM_IF_IN_ZERO] = Jump;
    r[CMD_PowerSTEP01_CALL_PROGRAM] = Jump;
    r[CMD_PowerSTEP01_LOOP_PROGRAM] = Loop;
    return r;
}();

// Each range fits the word's 22 bits, so a value accepted is never cut.
constexpr bool RangesFitTheWord() {
    // A range without negatives may use the full field, but one with negatives must stop at
    // PositionMax: 3000000 would be read back as -1194304.
    for (const TCommandDataRange& range : Ranges)
        if (range.Min < PositionMin || range.Max > DataFieldMax ||
            (range.Min < 0 && range.Max > PositionMax))
            return false;
    return true;
}
static_assert(RangesFitTheWord());

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// False for an empty text, so a blank input or a lone "-" is refused as not being a number.
bool AllDigits(std::string_view text) {
    if (text.empty())
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Splits off a leading "-"; a sign the command's data may not carry is the
// fault Negative, but only when what follows is a number at all.
struct TSigned {
    bool Minus = false;
    std::string_view Digits;
};
// Removes one sign only. In "--5" or "- 5" the rest is not all digits, and the parsers refuse it.
TSigned SplitSign(std::string_view text) {
    if (!text.empty() && text.front() == '-')
        return {true, text.substr(1)};
    return {false, text};
}

} // namespace

// The bound check lets callers pass a raw byte, such as a code from a word that was read back.
TCommandDataRange CommandDataRange(std::uint8_t code) {
    return code < CommandCount ? Ranges[code] : NoData;
}

bool CommandDataAccepted(std::uint8_t code, std::int64_t value) {
    const TCommandDataRange range = CommandDataRange(code);
    if (value < range.Min || value > range.Max)
        return false;
    if (range.Kind == TDataKind::Loop) {
        // 2051 is 3 commands, 2 times. 2048 lies within Min..Max but has 0 commands and is refused
        // here.
        const std::int64_t commands = value % 1024;
        const std::int64_t times = value / 1024;
        return commands >= 1 && times >= 1 && times <= LoopFieldMax;
    }
    return true;
}

// Conversion to unsigned wraps modulo 2^32, so the mask leaves the two's complement: -5 becomes
// 4194299. Values beyond 22 bits are cut without notice, so check them with CommandDataAccepted
// first.
std::uint32_t CommandDataField(std::int64_t value) {
    return static_cast<std::uint32_t>(value) & static_cast<std::uint32_t>(DataFieldMax);
}

std::int32_t CommandDataValue(std::uint8_t code, std::uint32_t field) {
    field &= static_cast<std::uint32_t>(DataFieldMax);
    // Undoes CommandDataField: for a position 4194299 is above PositionMax and becomes 4194299 -
    // 4194304 = -5. For a step count the same bits stay 4194299.
    if (CommandDataRange(code).Kind == TDataKind::Position && field > PositionMax)
        return static_cast<std::int32_t>(field) - (DataFieldMax + 1);
    return static_cast<std::int32_t>(field);
}

TDataText ParseCommandData(std::uint8_t code, std::string_view text) {
    const TSigned number = SplitSign(TrimBlanks(text));
    // Tested before the sign, so "-abc" is reported as not whole even where negatives are
    // forbidden.
    if (!AllDigits(number.Digits))
        return {0, TDataFault::NotWhole};
    // Refuses "-0" as well for commands whose range starts at 0 or above.
    if (number.Minus && CommandDataRange(code).Min >= 0)
        return {0, TDataFault::Negative};
    // Twelve digits are beyond every range; more need not be read.
    std::string_view digits = number.Digits;
    // Leading zeros go first so that they do not count towards the length limit; one digit stays,
    // so "000" reads as 0.
    while (digits.size() > 1 && digits.front() == '0')
        digits.remove_prefix(1);
    if (digits.size() > 12)
        return {0, TDataFault::OutOfRange};
    std::int64_t value = 0;
    // The result needs no check: at most twelve digits remain, and they fit in 64 bits.
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (number.Minus)
        value = -value;
    // Here the refused number is returned along with the fault; the earlier refusals return 0.
    if (!CommandDataAccepted(code, value))
        return {value, TDataFault::OutOfRange};
    return {value, std::nullopt};
}

TDecimalText ParseDecimalData(std::uint8_t code, std::string_view text, char decimalSeparator) {
    const TSigned number = SplitSign(TrimBlanks(text));
    const std::size_t separator = number.Digits.find(decimalSeparator);
    // Without a separator find gives npos, and substr then takes the whole text.
    std::string_view whole = number.Digits.substr(0, separator);
    std::string_view fraction = separator == std::string_view::npos
                                    ? std::string_view()
                                    : number.Digits.substr(separator + 1);
    // One side may be empty: with a comma as separator ",5" and "5," pass, "," does not. A second
    // separator ends up in the fraction and fails AllDigits.
    const bool wellFormed = (AllDigits(whole) || whole.empty()) &&
                            (AllDigits(fraction) || fraction.empty()) &&
                            (!whole.empty() || !fraction.empty());
    if (!wellFormed)
        return {0, TDataFault::NotNumber};
    if (number.Minus && CommandDataRange(code).Min >= 0)
        return {0, TDataFault::Negative};
    while (whole.size() > 1 && whole.front() == '0')
        whole.remove_prefix(1);
    if (whole.size() > 12)
        return {0, TDataFault::OutOfRange};
    // Rebuilt with a point because from_chars accepts no other separator: "007,25" becomes "7.25".
    // Fraction digits after the thirtieth are dropped, not rounded.
    std::string normal = std::string(whole.empty() ? "0" : whole);
    if (!fraction.empty())
        normal += "." + std::string(fraction.substr(0, 30));
    double value = 0;
    std::from_chars(normal.data(), normal.data() + normal.size(), value);
    return {number.Minus ? -value : value, std::nullopt};
}

std::string DataFaultText(std::uint8_t code, TDataFault fault, const TLang& lang) {
    int reason = TextDataOutOfRange;
    switch (fault) {
    case TDataFault::NotWhole:
        reason = TextDataNotWhole;
        break;
    case TDataFault::NotNumber:
        reason = TextDataNotNumber;
        break;
    case TDataFault::Negative:
        reason = TextDataNegative;
        break;
    case TDataFault::OutOfRange:
        break;
    }
    const TCommandDataRange range = CommandDataRange(code);
    // A loop gets a description of its shape, since plain bounds of 1025 .. 1048575 would seem to
    // allow 2048.
    const std::string allowed = range.Kind == TDataKind::Loop ? lang.GetLangAddF(TextDataLoopShape)
                                                              : std::to_string(range.Min) + " .. " +
                                                                    std::to_string(range.Max);
    return lang.GetLangAddF(reason) + "; " + lang.GetLangAddF(TextDataAllowed) + ": " + allowed;
}
