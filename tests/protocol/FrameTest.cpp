/*
 * Checks the way from a request to the bytes on the wire. The Build functions make a TLanCommand
 * whose data may be a packed command word, a password block or a LAN block; XorAndPackToBuffer
 * then turns it into header and data with a checksum that makes all bytes sum to zero. For the
 * serial link WrapInEnvelope adds start and end marks and escapes, which TEnvelopeDecoder takes
 * off again. Expected bytes are mostly written out, so a change of layout shows here.
 */
#include "protocol/Frame.h"
#include "base/LanParameters.h"
#include "protocol/CommandCodes.h"
#include "protocol/CommandWord.h"
#include "protocol/PasswordBlock.h"
#include "protocol/Requests.h"
#include "protocol/SerialEnvelope.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

using ::testing::ElementsAre;

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(FrameTest, ChecksumOfARequestWithoutData) {
    // 0x01 + 0x0C + 0x10 is 0x1D, and 0xE3 brings the sum to 0x100, which is 0 in one byte. The
    // checksum is the negated sum of the other bytes, not an exclusive or.
    EXPECT_THAT(XorAndPackToBuffer(BuildGetLanRequest(1, 0x10)),
                ElementsAre(0xE3, 0x01, 0x0C, 0x10, 0x00, 0x00));
}

TEST(FrameTest, EveryRequestSumsToZeroAndCarriesItsHeader) {
    const std::uint32_t program[] = {0x12345678, 0xFFFFFFFF, 0};
    struct Case {
        const char* name;
        std::function<TLanCommand()> build;
        std::uint8_t type;
        std::uint8_t ver;
        std::size_t length;
    };
    const Case cases[] = {
        {"authorize", [] { return BuildAuthorizeRequest("9E253ABED4F4CDE5", 7); }, 0, CSVersion, 8},
        {"command", [] { return BuildCommandRequest(2, 200, CMD_PowerSTEP01_MOVE_F, 2400); }, 2, 2,
         4},
        {"poll", [] { return BuildStatusPollRequest(3, 0, CMD_PowerSTEP01_GET_SPEED, 0); }, 2, 3,
         4},
        {"reset", [] { return BuildResetRequest(1, 254); }, 2, 1, 4},
        {"write mem 3", [&] { return BuildWriteProgramRequest(1, 9, 3, program); }, 6, 1, 12},
        {"read mem 2", [] { return BuildReadProgramRequest(1, 9, 2); }, 9, 1, 0},
        {"set lan", [] { return BuildSetLanRequest(1, 33, ToLanArray(DefaultLanParameters())); },
         11, 1, 25},
        {"get lan", [] { return BuildGetLanRequest(5, 33); }, 12, 5, 0},
        {"set password", [] { return BuildSetPasswordRequest(1, 44, "ffffffffffffffff"); }, 13, 1,
         8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TLanCommand frame = c.build();
        // The Build functions leave the checksum at 0; it is worked out when the frame is packed.
        EXPECT_EQ(frame.Xor_Sum, 0);
        EXPECT_EQ(frame.CMD_Type, c.type);
        EXPECT_EQ(frame.Ver, c.ver);
        EXPECT_EQ(frame.Length_Data, c.length);
        EXPECT_EQ(frame.Data.size(), c.length);
        const Bytes wire = XorAndPackToBuffer(frame);
        EXPECT_EQ(wire.size(), HeadLength + c.length);
        EXPECT_EQ(ByteSum(wire), 0);
        EXPECT_EQ(HeaderLengthData(wire), c.length);
    }
}

TEST(FrameTest, RandomIdentificationStaysBelow255) {
    bool sawHigh = false;
    for (int i = 0; i < 5000; ++i) {
        const std::uint8_t id = RandomIdentification();
        ASSERT_LE(id, 254);
        sawHigh = sawHigh || id > 200;
    }
    // In 5000 evenly spread draws a value above 200 is practically certain, so a miss points to a
    // generator that stays in a low range.
    EXPECT_TRUE(sawHigh);
}

TEST(FrameTest, ProgramWordsTravelInOrderLeastSignificantByteFirst) {
    const std::uint32_t program[] = {0x04030201, 0x08070605};
    EXPECT_THAT(BuildWriteProgramRequest(1, 0, 0, program).Data,
                ElementsAre(1, 2, 3, 4, 5, 6, 7, 8));
}

TEST(FrameTest, ResetIsTheResetCommandWithArgumentZero) {
    // Command 30 placed from bit 4 gives the word 0x1E0, which travels as E0 01 00 00.
    EXPECT_THAT(BuildResetRequest(1, 0).Data, ElementsAre(30 << 4, 30 >> 4, 0, 0));
}

TEST(CommandWordTest, FieldsTakeTheirBits) {
    // From the low end the word holds three bits for the fourth parameter, one for the third, six
    // for the command from bit 4 and 22 for the argument from bit 10. Here that is 2457600 + 256.
    EXPECT_EQ(ComposeCommandWord(CMD_PowerSTEP01_MOVE_F, 2400), (2400u << 10) | (16u << 4));
    EXPECT_EQ(ComposeCommandWord(CMD_PowerSTEP01_MOVE_F, 2400, 1, 5),
              (2400u << 10) | (16u << 4) | (1u << 3) | 5u);
}

TEST(CommandWordTest, ArgumentKeepsOnlyItsLow22Bits) {
    // Bit 22 of the argument would land on bit 32 of the word and is lost; it must not spill into
    // the command's bits.
    EXPECT_EQ(ComposeCommandWord(CMD_PowerSTEP01_MOVE_F, (1u << 22) + 5),
              ComposeCommandWord(CMD_PowerSTEP01_MOVE_F, 5));
    EXPECT_EQ(ComposeCommandWord(0, 0xFFFFFFFF), 0xFFFFFC00u);
    EXPECT_EQ(SplitCommandWord(ComposeCommandWord(CMD_PowerSTEP01_SET_WAIT_2, 0x3FFFFF)).Data,
              0x3FFFFFu);
    EXPECT_EQ(SplitCommandWord(ComposeCommandWord(CMD_PowerSTEP01_SET_WAIT_2, 7)).Command, 60);
}

TEST(PasswordBlockTest, LastCharacterPairIsByteZero) {
    EXPECT_THAT(PasswordBlock("0123456789abcdEF"),
                ElementsAre(0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01));
    const TPasswordBlock a = PasswordBlock("9E253ABED4F4CDE5");
    // Just the first character pair differs, and it ends up in byte 7.
    const TPasswordBlock b = PasswordBlock("FF652EBCFDA87F26");
    for (std::size_t i = 0; i < 7; ++i)
        EXPECT_EQ(a[i], b[i]) << i;
    EXPECT_NE(a[7], b[7]);
}

TEST(PasswordBlockTest, NonHexadecimalPasswordRaisesAndBuildsNoFrame) {
    for (const char* bad : {"9E4B1D7A0C3F628G", "G000000000000000", "00000000 0000000", "123"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(PasswordBlock(bad), EPasswordConversionError);
        EXPECT_THROW(BuildAuthorizeRequest(bad, 1), EPasswordConversionError);
        EXPECT_THROW(BuildSetPasswordRequest(1, 1, bad), EPasswordConversionError);
    }
    try {
        // The value has the right length but is not hexadecimal. The error text must not repeat
        // the password, even in part, so it is searched for a piece that occurs twice in it.
        PasswordBlock("SECRETSECRETSECR");
    } catch (const EPasswordConversionError& error) {
        EXPECT_EQ(std::string(error.what()).find("SECRET"), std::string::npos);
    }
}

TEST(PasswordBlockTest, NormalisationCutsAndPads) {
    // A long password keeps its first 16 characters. A short one gets zeros on the left, which
    // leaves its last pair in byte zero of the block.
    EXPECT_EQ(NormalizePassword("0123456789ABCDEF0123"), "0123456789ABCDEF");
    EXPECT_EQ(NormalizePassword("0123456789AB"), "00000123456789AB");
    EXPECT_EQ(NormalizePassword(""), "0000000000000000");
}

TEST(LanParametersTest, BlockLayoutAndRoundTrip) {
    const TLanArray block = ToLanArray(DefaultLanParameters());
    // The 25 bytes are spelled out because the round trip alone would also pass if both
    // conversions shared the same wrong order.
    EXPECT_THAT(block, ElementsAre(0x00, 0xF8, 0xDC, 0x3F, 0x00, 0x00, 192, 168, 1, 2, 255, 255, 0,
                                   0, 192, 168, 1, 1, 0, 0, 0, 0, 0x88, 0x13, 1));
    EXPECT_EQ(FromLanArray(block), DefaultLanParameters());
}

// --- serial envelope ---

Bytes Decode(const Bytes& wrapped, std::size_t split) {
    // One decoder takes both parts, so an escape cut in two by the split depends on what the
    // decoder remembers between calls.
    TEnvelopeDecoder decoder;
    Bytes out;
    decoder.Feed(std::span(wrapped).first(split), out);
    decoder.Feed(std::span(wrapped).subspan(split), out);
    return out;
}

TEST(SerialEnvelopeTest, SpecialBytesAreEscaped) {
    const Bytes frame = {0x01, 0xFA, 0xFB, 0xFE, 0x02};
    // FA opens the envelope and FB closes it. A special byte inside is sent as FE and then the
    // byte with its top bit cleared, so FA becomes FE 7A, and a bare FA or FB can be read as a
    // mark.
    EXPECT_THAT(WrapInEnvelope(frame),
                ElementsAre(0xFA, 0x01, 0xFE, 0x7A, 0xFE, 0x7B, 0xFE, 0x7E, 0x02, 0xFB));
}

TEST(SerialEnvelopeTest, ChecksumByteFBTravelsEscaped) {
    // A frame whose checksum happens to be 0xFB.
    TLanCommand frame = BuildGetLanRequest(1, 0xF8);
    Bytes wire = XorAndPackToBuffer(frame);
    // 0x01 + 0x0C + 0xF8 is 0x105, which leaves 5 in one byte, so the checksum is 0xFB. If the
    // identification above changes, this no longer holds.
    ASSERT_EQ(wire[0], 0xFB);
    EXPECT_THAT(WrapInEnvelope(wire), ElementsAre(0xFA, 0xFE, 0x7B, 1, 0x0C, 0xF8, 0, 0, 0xFB));
}

TEST(SerialEnvelopeTest, RoundTripOfEveryByteValueSplitAtEveryPosition) {
    Bytes frame;
    for (int value = 0; value < 256; ++value)
        frame.push_back(static_cast<std::uint8_t>(value));
    const Bytes wrapped = WrapInEnvelope(frame);
    for (std::size_t split = 0; split <= wrapped.size(); ++split)
        ASSERT_EQ(Decode(wrapped, split), frame) << "split at " << split;
}

TEST(SerialEnvelopeTest, ByteByByteFeedingOfSeveralFrames) {
    const Bytes first = XorAndPackToBuffer(BuildCommandRequest(1, 0xFE, 0x3F, 0x3FFFFF));
    // The identification and all eight password bytes are FA, FB or FE, so nearly the whole frame
    // travels escaped.
    const Bytes second = XorAndPackToBuffer(BuildSetPasswordRequest(1, 0xFA, "FEFBFAFEFBFAFEFB"));
    Bytes stream = WrapInEnvelope(first);
    const Bytes wrappedSecond = WrapInEnvelope(second);
    stream.insert(stream.end(), wrappedSecond.begin(), wrappedSecond.end());

    TEnvelopeDecoder decoder;
    Bytes out;
    for (std::uint8_t byte : stream)
        decoder.Feed(std::span(&byte, 1), out);
    // The decoder appends to out and puts nothing between frames, so a reader has to find their
    // borders from the lengths in the headers.
    Bytes expected = first;
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(out, expected);
}

} // namespace
