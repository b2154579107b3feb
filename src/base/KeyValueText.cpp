/*
 * Keeps parameters as lines of text in a vector and turns their values into numbers on request.
 * SaveParamToMemo rewrites or appends one line; ReadParameterFromMemo is the lookup beneath
 * NumberKey, NumberKeyIn and TextKey, and DecimalValue parses the digits for the first two. Saving
 * takes the key with its brackets, reading takes the bare key, and BracketKey turns the second
 * form into the first.
 */
#include "base/KeyValueText.h"

#include "base/BitsAndDigits.h"

bool SaveParamToMemo(std::string_view SaveParam, std::string_view SaveValue,
                     std::vector<std::string>& FRMemo) {
    // A line break would cut the value and turn its rest into a line of its own.
    if (SaveValue.find_first_of("\r\n") != std::string_view::npos)
        return false;
    if (FRMemo.empty())
        FRMemo.emplace_back(ParamTextHeader);
    std::string line(SaveParam);
    line += '=';
    line += SaveValue;
    for (std::string& existing : FRMemo) {
        if (std::string_view(existing).starts_with(SaveParam)) {
            existing = std::move(line);
            return true;
        }
    }
    FRMemo.push_back(std::move(line));
    return true;
}

bool ReadParameterFromMemo(std::string_view SParam, const std::vector<std::string>& FRMemo,
                           std::string& RetStr, bool digit) {
    if (FRMemo.empty())
        return false;
    // The closing bracket and "=" belong to the pattern, so a lookup of LANG does not match a line
    // beginning "<LANGUAGE>=".
    const std::string pattern = "<" + std::string(SParam) + ">=";
    const std::string* found = nullptr;
    for (std::size_t i = 1; i < FRMemo.size(); ++i)
        if (std::string_view(FRMemo[i]).starts_with(pattern))
            found = &FRMemo[i];
    if (!found)
        return false;
    RetStr = found->substr(pattern.size());
    return !digit || StringContainInteger(RetStr);
}

std::optional<std::int64_t> TDecimalValue::InRange(std::int64_t lowest,
                                                   std::int64_t highest) const {
    // Once wrapped, Low is no longer the number, and above INT64_MAX the cast would turn it
    // negative; both cases are ruled out before the bounds are compared.
    if (Overflow || Low > static_cast<std::uint64_t>(INT64_MAX))
        return std::nullopt;
    const auto value = static_cast<std::int64_t>(Low);
    if (value < lowest || value > highest)
        return std::nullopt;
    return value;
}

std::optional<TDecimalValue> DecimalValue(std::string_view text) {
    if (!StringContainInteger(text))
        return std::nullopt;
    TDecimalValue value;
    for (const char c : text) {
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Asks before multiplying whether Low * 10 + digit still fits. With Low at
        // 1844674407370955161, digit 5 gives exactly UINT64_MAX and passes, while digit 6 sets the
        // flag, which then stays set.
        if (value.Low > (UINT64_MAX - digit) / 10)
            value.Overflow = true;
        value.Low = value.Low * 10 + digit; // wraps: the low bits stay right
    }
    return value;
}

std::string BracketKey(std::string_view key) {
    return "<" + std::string(key) + ">";
}

std::optional<std::uint64_t> NumberKey(const std::vector<std::string>& lines,
                                       std::string_view key) {
    std::string value;
    if (!ReadParameterFromMemo(key, lines, value, true))
        return std::nullopt;
    // The lookup with digit set has already passed StringContainInteger, the same test
    // DecimalValue makes, so the optional holds a value here.
    return DecimalValue(value)->Low;
}

std::optional<std::int64_t> NumberKeyIn(const std::vector<std::string>& lines, std::string_view key,
                                        std::int64_t lowest, std::int64_t highest) {
    std::string value;
    if (!ReadParameterFromMemo(key, lines, value, true))
        return std::nullopt;
    return DecimalValue(value)->InRange(lowest, highest);
}

std::optional<std::string> TextKey(const std::vector<std::string>& lines, std::string_view key) {
    std::string value;
    if (!ReadParameterFromMemo(key, lines, value, false))
        return std::nullopt;
    return value;
}
