#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

inline constexpr std::size_t PasswordLength = 16;
inline constexpr std::size_t PasswordBlockSize = 8;

using TPasswordBlock = std::array<std::uint8_t, PasswordBlockSize>;

// Raised when a password character pair is not hexadecimal; no frame is built.
// The message never carries the password.
class EPasswordConversionError : public std::runtime_error {
public:
    EPasswordConversionError() : std::runtime_error("the password is not hexadecimal") {}
};

// True for exactly 16 hexadecimal digits, the form a controller password takes.
bool IsHexPassword(std::string_view text);

// Cuts a longer text to its first 16 characters and pads a shorter one on the
// left with "0", as links do with the password they are given.
std::string NormalizePassword(std::string_view password);

// The 16 hexadecimal characters read as one 64-bit number, least significant
// byte first: byte 0 is the last character pair, byte 7 the first. The
// password must already be normalised to 16 characters.
TPasswordBlock PasswordBlock(std::string_view password);
