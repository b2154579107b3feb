#pragma once

#include <CLI/CLI.hpp>

// Checks the command lines of xqj-ctl and xqj-sim share.

// Decimal digits only, as the options always took them: CLI11 alone would read
// 010 as octal and accept 0x10 and leading blanks. Leading zeros are dropped.
extern const CLI::Validator Decimal;

// The 16 hexadecimal digits of a controller password.
extern const CLI::Validator HexPassword;
