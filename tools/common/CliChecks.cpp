/*
 * Checks numbers and passwords typed as options. Decimal also rewrites the text before CLI11
 * converts it, while HexPassword leaves it alone.
 */
#include "CliChecks.h"

#include "protocol/PasswordBlock.h"

#include <algorithm>
#include <string>

bool IsPlainWholeNumber(std::string_view text, bool negative) {
    if (negative && text.starts_with('-'))
        text.remove_prefix(1);
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

const CLI::Validator Decimal(
    [](std::string& text) {
        if (!IsPlainWholeNumber(text))
            return "not a whole number: " + text;
        // "0010" becomes "10". In "000" the search finds nothing, so size - 1 wins and one zero
        // stays.
        text.erase(0, std::min(text.find_first_not_of('0'), text.size() - 1));
        return std::string();
    },
    "");

const CLI::Validator HexPassword(
    [](const std::string& text) {
        return IsHexPassword(text) ? std::string() : "expected 16 hexadecimal digits";
    },
    "");
