#include "CliChecks.h"

#include "protocol/PasswordBlock.h"

#include <algorithm>
#include <string>

const CLI::Validator Decimal(
    [](std::string& text) {
        if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
            return "not a whole number: " + text;
        text.erase(0, std::min(text.find_first_not_of('0'), text.size() - 1));
        return std::string();
    },
    "");

const CLI::Validator HexPassword(
    [](const std::string& text) {
        return IsHexPassword(text) ? std::string() : "expected 16 hexadecimal digits";
    },
    "");
