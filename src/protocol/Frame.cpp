/*
 * Serialises a frame and provides the sum and length helpers for reading one.
 */
#include "protocol/Frame.h"

#include <numeric>

std::vector<std::uint8_t> XorAndPackToBuffer(const TLanCommand& LanCommandP) {
    std::vector<std::uint8_t> buffer;
    buffer.reserve(HeadLength + LanCommandP.Data.size());
    // Placeholder for the checksum; being 0, it adds nothing to the sum below.
    buffer.push_back(0);
    buffer.push_back(LanCommandP.Ver);
    buffer.push_back(LanCommandP.CMD_Type);
    buffer.push_back(LanCommandP.CMD_Identification);
    buffer.push_back(static_cast<std::uint8_t>(LanCommandP.Length_Data & 0xFF));
    buffer.push_back(static_cast<std::uint8_t>(LanCommandP.Length_Data >> 8));
    buffer.insert(buffer.end(), LanCommandP.Data.begin(), LanCommandP.Data.end());

    // Starting at 0xFF makes the final inversion yield the negated sum: bytes adding up to 10 give
    // 9, inverted 246, and 246 + 10 wraps to 0.
    std::uint8_t accumulator = 0xFF;
    for (std::uint8_t byte : buffer)
        accumulator = static_cast<std::uint8_t>(accumulator + byte);
    buffer[0] = accumulator ^ 0xFF;
    return buffer;
}

std::uint8_t ByteSum(std::span<const std::uint8_t> bytes) {
    return std::accumulate(
        bytes.begin(), bytes.end(), std::uint8_t{0},
        [](std::uint8_t sum, std::uint8_t byte) { return static_cast<std::uint8_t>(sum + byte); });
}

std::uint16_t HeaderLengthData(std::span<const std::uint8_t> header) {
    // Bytes 0x2C, 0x01 give 300.
    return static_cast<std::uint16_t>(header[4] | (header[5] << 8));
}
