#pragma once

#include "protocol/LanCommand.h"

#include <cstdint>
#include <span>
#include <vector>

// Serialises a frame with its checksum in byte 0: the two's complement of the
// 8-bit sum of every other byte, so the whole frame sums to zero. The field is
// called Xor_Sum but the check is additive.
std::vector<std::uint8_t> XorAndPackToBuffer(const TLanCommand& LanCommandP);

// The 8-bit sum of the bytes; zero for every well-formed frame.
std::uint8_t ByteSum(std::span<const std::uint8_t> bytes);

// Length_Data of a serialised header (bytes 4-5, little-endian). The span must
// hold at least HeadLength bytes.
std::uint16_t HeaderLengthData(std::span<const std::uint8_t> header);
