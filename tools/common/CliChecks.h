#pragma once

#include <CLI/CLI.hpp>

#include <string_view>

// Checks the command lines of xqj-ctl and xqj-sim share.

// A whole number as the command lines take it: decimal digits, led by a "-"
// where `negative` allows, and nothing else (no blanks, "+", exponent or base).
bool IsPlainWholeNumber(std::string_view text, bool negative = false);

// Decimal digits only, as the options always took them: CLI11 alone would read
// 010 as octal and accept 0x10 and leading blanks. Leading zeros are dropped.
extern const CLI::Validator Decimal;

// The 16 hexadecimal digits of a controller password.
extern const CLI::Validator HexPassword;
