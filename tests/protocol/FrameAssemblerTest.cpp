/*
 * Checks the assembler that cuts a byte stream back into frames, however the stream was chopped up
 * on its way. Feed takes as many bytes as fit and returns their number, and Next hands out a whole
 * frame or nothing. The buffer is limited to one maximal frame, so a caller has to take frames out
 * with Next before offering the rest of its bytes.
 */
#include "protocol/FrameAssembler.h"

#include "protocol/Frame.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

using Bytes = std::vector<std::uint8_t>;

// first is both the identification and the start of the data, which counts up from it and wraps
// after 255. Frames made with different values differ, so a swapped order shows. length must fit
// in 16 bits.
Bytes FrameWithData(std::size_t length, std::uint8_t first = 0) {
    TLanCommand frame;
    frame.Ver = CSVersion;
    frame.CMD_Type = CODE_CMD_RESPONSE;
    frame.CMD_Identification = first;
    frame.Data.resize(length);
    std::iota(frame.Data.begin(), frame.Data.end(), first);
    frame.Length_Data = static_cast<std::uint16_t>(length);
    return XorAndPackToBuffer(frame);
}

Bytes Join(const std::vector<Bytes>& frames) {
    Bytes all;
    for (const Bytes& frame : frames)
        all.insert(all.end(), frame.begin(), frame.end());
    return all;
}

// Feeds the stream in pieces of the given sizes (the last size repeats) and
// collects the frames as they complete.
std::vector<Bytes> Assemble(const Bytes& stream, const std::vector<std::size_t>& pieces,
                            TFrameAssembler& assembler) {
    // pieces must not be empty and its last size must not be zero, or the offset would stop moving
    // and the loop would never end.
    std::vector<Bytes> frames;
    std::size_t offset = 0;
    for (std::size_t k = 0; offset < stream.size(); ++k) {
        const std::size_t size =
            std::min(pieces[std::min(k, pieces.size() - 1)], stream.size() - offset);
        std::span<const std::uint8_t> piece(stream.data() + offset, size);
        offset += size;
        // Feed may take less than it is offered, so the rest is offered again once Next has handed
        // out the whole frames. Without that, a full buffer would make Feed return 0 and this loop
        // would spin.
        while (!piece.empty()) {
            piece = piece.subspan(assembler.Feed(piece));
            while (auto frame = assembler.Next())
                frames.push_back(std::move(*frame));
        }
    }
    return frames;
}

TEST(FrameAssemblerTest, CutsStreamsFedInPieces) {
    const Bytes four = FrameWithData(4, 1);
    const Bytes empty = FrameWithData(0, 2);
    const Bytes seven = FrameWithData(7, 3);
    struct Case {
        const char* name;
        std::vector<Bytes> frames;
        std::vector<std::size_t> pieces;
        std::size_t leftOver; // bytes of an unfinished frame at the end
    };
    // The frames are 10, 6 and 13 bytes long with their headers. In the last row the chunks end at
    // 7, 16, 25 and 29 while the frames end at 10, 23 and 29, so a chunk holds the end of one
    // frame and the start of the next.
    const Case cases[] = {
        {"one frame, one chunk", {four}, {four.size()}, 0},
        {"one byte at a time", {four, empty, seven}, {1}, 0},
        {"several frames in one chunk", {four, empty, seven}, {1000}, 0},
        {"a frame split across chunks", {four, seven}, {3, 5, 2, 100}, 0},
        {"header split from its data", {seven}, {HeadLength, 7}, 0},
        {"zero-length data only", {empty, empty}, {HeadLength}, 0},
        {"chunks that straddle frames", {four, seven, empty}, {7, 9}, 0},
    };
    for (const Case& c : cases) {
        TFrameAssembler assembler;
        const std::vector<Bytes> frames = Assemble(Join(c.frames), c.pieces, assembler);
        EXPECT_EQ(frames, c.frames) << c.name;
        EXPECT_EQ(assembler.Size(), c.leftOver) << c.name;
        EXPECT_EQ(assembler.Missing(), HeadLength) << c.name;
    }
}

TEST(FrameAssemblerTest, SaysWhatTheFirstFrameLacks) {
    const Bytes frame = FrameWithData(5);
    TFrameAssembler assembler;
    struct Step {
        std::size_t fed;
        std::size_t missing;
    };
    // fed is a running total for a frame of 11 bytes. Until the 6-byte header is in, Missing
    // counts just the rest of the header; with it the data length is known, and the count goes up
    // from 1 to 5.
    const Step steps[] = {{0, 6}, {1, 5}, {5, 1}, {6, 5}, {9, 2}, {11, 0}};
    std::size_t fed = 0;
    for (const Step& step : steps) {
        assembler.Feed(std::span(frame).subspan(fed, step.fed - fed));
        fed = step.fed;
        EXPECT_EQ(assembler.Missing(), step.missing) << step.fed;
        EXPECT_EQ(assembler.Next().has_value(), step.missing == 0) << step.fed;
    }
}

TEST(FrameAssemblerTest, HoldsAnIncompleteFrameUntilItIsWhole) {
    const Bytes frame = FrameWithData(3);
    TFrameAssembler assembler;
    assembler.Feed(std::span(frame).first(HeadLength + 1));
    EXPECT_FALSE(assembler.Next());
    EXPECT_EQ(Bytes(assembler.Held().begin(), assembler.Held().end()),
              Bytes(frame.begin(), frame.begin() + HeadLength + 1));
    assembler.Clear();
    EXPECT_EQ(assembler.Size(), 0u);
    EXPECT_EQ(assembler.Missing(), HeadLength);
}

TEST(FrameAssemblerTest, NeverHoldsMoreThanOneMaximalFrame) {
    // With its header this frame is exactly MaxFrameLength long, so the first Feed stops at the
    // border between the two frames and the second stays with the caller.
    const Bytes largest = FrameWithData(0xFFFF);
    const Bytes flood = Join({largest, largest});
    TFrameAssembler assembler;
    const std::size_t taken = assembler.Feed(flood);
    EXPECT_EQ(taken, MaxFrameLength);
    EXPECT_EQ(assembler.Size(), MaxFrameLength);
    EXPECT_EQ(assembler.Feed(std::span(flood).subspan(taken)), 0u)
        << "nothing fits while a complete frame waits";
    EXPECT_EQ(assembler.Next(), largest);
    EXPECT_EQ(assembler.Feed(std::span(flood).subspan(taken)), flood.size() - taken);
    EXPECT_EQ(assembler.Next(), largest);
}

} // namespace
