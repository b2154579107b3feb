#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The key/value parameter text of the settings file and the profiles: line 1
// is a header no reader looks at; every parameter is a line "<KEY>=value".

inline constexpr std::string_view ParamTextHeader = "Program Settings:";

// Writes "<KEY>=value" over the first line that begins with SaveParam (the key
// in brackets, "<LANG>"), else appends it; an empty list first gets the header.
// A value with a line break is refused (false) and the list stays as it was.
bool SaveParamToMemo(std::string_view SaveParam, std::string_view SaveValue,
                     std::vector<std::string>& FRMemo);

// Looks up the bare key SParam ("LANG") from line 2 to the end; the last
// matching line gives RetStr. With digit the answer is true only when that
// value is a number (StringContainInteger). RetStr is set whenever the key is
// present, also when the value is not a number.
bool ReadParameterFromMemo(std::string_view SParam, const std::vector<std::string>& FRMemo,
                           std::string& RetStr, bool digit);

// The value of a text of digits: its low 64 bits and whether it was larger.
struct TDecimalValue {
    std::uint64_t Low = 0;
    bool Overflow = false;

    // The value when it lies in [lowest, highest], else nothing.
    std::optional<std::int64_t> InRange(std::int64_t lowest, std::int64_t highest) const;
};
// Nothing unless StringContainInteger(text).
std::optional<TDecimalValue> DecimalValue(std::string_view text);

// A key in brackets, as SaveParamToMemo wants it.
std::string BracketKey(std::string_view key);

// A key's value read from a key/value text: the low bits of a number, a
// number within [lowest, highest], or the text as it stands; nothing when the
// key is absent (or, for the numbers, not a number in range).
std::optional<std::uint64_t> NumberKey(const std::vector<std::string>& lines, std::string_view key);
std::optional<std::int64_t> NumberKeyIn(const std::vector<std::string>& lines, std::string_view key,
                                        std::int64_t lowest, std::int64_t highest);
std::optional<std::string> TextKey(const std::vector<std::string>& lines, std::string_view key);
