#pragma once

#include "protocol/LanCommand.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The longest frame the header can announce.
inline constexpr std::size_t MaxFrameLength = HeadLength + 0xFFFF;

// Cuts a byte stream into frames: a header of HeadLength bytes, then the
// Length_Data bytes it announces. Bytes may come in pieces of any size.
//
// It never holds more than one maximal frame: Feed takes only what fits and
// says how much that was, so a peer that floods it cannot make it grow. Once a
// frame is complete its bytes are taken out with Next before more fit in.
//
// Threads: one thread at a time.
class TFrameAssembler {
public:
    // Takes bytes in, as many as fit; at least one whenever no complete
    // frame waits. Returns how many it took.
    std::size_t Feed(std::span<const std::uint8_t> bytes);

    // Takes the first frame out once it is complete.
    std::optional<std::vector<std::uint8_t>> Next();

    // Bytes the first frame still lacks: the rest of its header, then the rest
    // of its data; 0 once it is complete.
    std::size_t Missing() const;

    // Everything held, first frame first.
    std::span<const std::uint8_t> Held() const { return FBytes; }
    std::size_t Size() const { return FBytes.size(); }

    void Clear() { FBytes.clear(); }

private:
    std::size_t FirstFrameLength() const;

    std::vector<std::uint8_t> FBytes;
};
