#pragma once

#include <cstdint>
#include <string_view>

// True when bit bitN (0..7) of InByte is 1.
bool GetBitValue(std::uint8_t InByte, std::uint8_t bitN);
// InByte with bit bitN (0..7) replaced by val (0 or 1).
std::uint8_t SetBitValue(std::uint8_t InByte, std::uint8_t bitN, std::uint8_t val);
// True for a non-empty text of the digits "0".."9" only.
bool StringContainInteger(std::string_view str);
