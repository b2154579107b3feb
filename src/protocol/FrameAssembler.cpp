/*
 * Buffers incoming bytes and hands out complete frames in order of arrival.
 */
#include "protocol/FrameAssembler.h"

#include "protocol/Frame.h"

#include <algorithm>

std::size_t TFrameAssembler::FirstFrameLength() const {
    // Asks for the header alone until its length bytes are there to be read.
    return FBytes.size() < HeadLength ? HeadLength : HeadLength + HeaderLengthData(FBytes);
}

std::size_t TFrameAssembler::Missing() const {
    const std::size_t wanted = FirstFrameLength();
    return FBytes.size() < wanted ? wanted - FBytes.size() : 0;
}

std::size_t TFrameAssembler::Feed(std::span<const std::uint8_t> bytes) {
    // Cannot wrap below zero, because only Feed adds bytes and it stops at MaxFrameLength.
    const std::size_t taken = std::min(bytes.size(), MaxFrameLength - FBytes.size());
    FBytes.insert(FBytes.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(taken));
    return taken;
}

std::optional<std::vector<std::uint8_t>> TFrameAssembler::Next() {
    if (FBytes.size() < HeadLength || Missing() > 0)
        return std::nullopt;
    const auto length = static_cast<std::ptrdiff_t>(FirstFrameLength());
    std::vector<std::uint8_t> frame(FBytes.begin(), FBytes.begin() + length);
    // Moves the following frame's header to index 0, where FirstFrameLength expects it.
    FBytes.erase(FBytes.begin(), FBytes.begin() + length);
    return frame;
}
