#pragma once

#include <cstdint>
#include <span>
#include <vector>

// The byte-stuffing envelope of frames on the serial port: 0xFA opens, 0xFB
// closes, and a payload byte equal to either marker or to the escape 0xFE
// travels as 0xFE followed by the byte XOR 0x80.
inline constexpr std::uint8_t EnvelopeStart = 0xFA;
inline constexpr std::uint8_t EnvelopeEnd = 0xFB;
inline constexpr std::uint8_t EnvelopeEscape = 0xFE;

std::vector<std::uint8_t> WrapInEnvelope(std::span<const std::uint8_t> frame);

// Removes the envelope from whatever the serial port delivers, chunk by chunk.
// Frame boundaries come from the header's length, not from the markers, so the
// decoder only drops markers and undoes escapes. An escape at the end of one
// chunk applies to the first byte of the next.
class TEnvelopeDecoder {
public:
    void Feed(std::span<const std::uint8_t> chunk, std::vector<std::uint8_t>& out);
    void Reset() { FEscaped = false; }

private:
    bool FEscaped = false;
};
