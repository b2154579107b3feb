/*
 * Puts a whole frame into the byte-stuffing envelope at once and takes frames out again chunk by
 * chunk, remembering between chunks only whether an escape is pending.
 */
#include "protocol/SerialEnvelope.h"

namespace {

bool IsSpecial(std::uint8_t byte) {
    return byte == EnvelopeStart || byte == EnvelopeEnd || byte == EnvelopeEscape;
}

} // namespace

std::vector<std::uint8_t> WrapInEnvelope(std::span<const std::uint8_t> frame) {
    std::vector<std::uint8_t> wrapped;
    // Room for both markers and one escape in eight bytes; more escapes only make the vector grow.
    wrapped.reserve(frame.size() + frame.size() / 8 + 2);
    wrapped.push_back(EnvelopeStart);
    for (std::uint8_t byte : frame) {
        if (IsSpecial(byte)) {
            wrapped.push_back(EnvelopeEscape);
            // 0xFA travels as FE 7A, so no marker value is left inside the payload.
            wrapped.push_back(byte ^ 0x80);
        } else {
            wrapped.push_back(byte);
        }
    }
    wrapped.push_back(EnvelopeEnd);
    return wrapped;
}

void TEnvelopeDecoder::Feed(std::span<const std::uint8_t> chunk, std::vector<std::uint8_t>& out) {
    for (std::uint8_t byte : chunk) {
        // Markers can be dropped wherever they appear because the payload never holds them
        // unescaped.
        if (byte == EnvelopeStart || byte == EnvelopeEnd)
            continue;
        if (FEscaped) {
            out.push_back(byte ^ 0x80);
            FEscaped = false;
        } else if (byte == EnvelopeEscape) {
            FEscaped = true;
        } else {
            out.push_back(byte);
        }
    }
}
