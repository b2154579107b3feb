/*
 * Checks how the bytes of one reply become a TReplyDescription, which says what to log, which
 * effects to carry out and in what order, and whether polling goes on. ReadReply first needs a
 * complete frame, then goes by the frame type: result replies carry a status word, a result code
 * and a value, while others carry program words or a LAN block. Fields that a reply does not
 * supply stay empty. The link kind and the minimum speed flag change the log line in a few cases,
 * so tests pass them where they matter.
 */
#include "protocol/Reply.h"
#include "protocol/CommandData.h"
#include "protocol/Frame.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

using Bytes = std::vector<std::uint8_t>;
using E = TReplyEffect;

Bytes Frame(std::uint8_t type, Bytes data, std::uint8_t ver = 1) {
    TLanCommand frame;
    frame.Ver = ver;
    frame.CMD_Type = type;
    frame.CMD_Identification = 77;
    // The size has to be read before the data is moved away in the next line, or the header would
    // declare the wrong length.
    frame.Length_Data = static_cast<std::uint16_t>(data.size());
    frame.Data = std::move(data);
    return XorAndPackToBuffer(frame);
}

// Builds the seven data bytes of a result: status word, code and value, the numbers with the low
// byte first. The default status 0x1234 travels as 34 12. The type is a parameter because the same
// data is read differently in an authorisation reply and a command reply.
Bytes ResultReply(std::uint8_t code, std::uint32_t value = 0, std::uint8_t type = 2,
                  std::uint16_t status = 0x1234, std::uint8_t ver = 1) {
    return Frame(type,
                 {static_cast<std::uint8_t>(status), static_cast<std::uint8_t>(status >> 8), code,
                  static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                  static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)},
                 ver);
}

TReplyDescription Read(const Bytes& bytes, TLinkKind kind = TLinkKind::Ethernet,
                       bool minSpeedFlag = true) {
    return ReadReply(bytes, kind, minSpeedFlag);
}

// A line taken from the language texts has an index and no string of its own; lines with index -1
// carry their string instead.
TLogMessage Text(int index, std::uint8_t status) {
    return {index, {}, status};
}

TEST(ReplyTest, ResultCodeTable) {
    struct Case {
        std::uint8_t code;
        std::optional<TLogMessage> log;
        std::vector<E> effects;
        bool continues;
    };
    const std::optional<TLogMessage> none;
    // The order of the effects counts, since whole vectors are compared: code 0 posts the status
    // before it shows the result, code 5 does it the other way round. Codes 4, 6 and 11 log an
    // error, have no effects and end polling. 24 and 255 stand for codes without a meaning, which
    // give no line and also end polling. The access verdicts have a test of their own below.
    const Case cases[] = {
        {0, Text(177, 0), {E::PostStatus, E::ShowResult}, true},
        {4, Text(181, 1), {}, false},
        {5, Text(182, 1), {E::ShowResult, E::PostStatus}, true},
        {6, Text(183, 1), {}, false},
        {7, Text(184, 1), {E::ShowResult, E::PostStatus}, true},
        {8, Text(185, 1), {E::ShowResult}, true},
        {9, Text(186, 1), {E::ShowResult}, true},
        {10, TLogMessage{-1, "ERROR_PROGRAMS", 1}, {E::ShowResult, E::PostStatus}, true},
        {11, TLogMessage{-1, "ERROR_WRITE_SETUP", 1}, {}, false},
        {12, TLogMessage{-1, "NO_NEXT", 1}, {E::ShowResult, E::PostStatus}, true},
        {13, TLogMessage{-1, "END_PROGRAMS", 1}, {E::ShowResult, E::PostStatus}, true},
        {14, none, {E::PostStatus, E::SetInputs, E::ReportStatus}, true},
        {15, Text(187, 0), {E::PostStatus, E::UpdateMotorSettings}, true},
        {16, none, {E::PostStatus, E::SetAbsolutPosition}, true},
        {17, none, {E::PostStatus}, true},
        {18, none, {E::PostStatus, E::SetCurrentSpeed}, true},
        {19, none, {E::PostStatus, E::SetCurrentMinSpeed}, true},
        {20, none, {E::PostStatus, E::SetCurrentMaxSpeed}, true},
        {21, none, {E::PostStatus}, true},
        {22, none, {E::PostStatus, E::SetRelayOn}, true},
        {23, none, {E::PostStatus, E::SetRelayOff}, true},
        {24, none, {}, false},
        {255, none, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.code));
        for (TLinkKind kind : {TLinkKind::Ethernet, TLinkKind::USB}) {
            const TReplyDescription d = Read(ResultReply(c.code), kind);
            EXPECT_EQ(d.ResultCode, c.code);
            EXPECT_EQ(d.Log, c.log);
            EXPECT_EQ(d.Effects, c.effects);
            EXPECT_EQ(d.ContinuePolling, c.continues);
            // Authorized is an optional, so this checks that there is no verdict at all; a refusal
            // holds 0 and would count as set.
            EXPECT_FALSE(d.Authorized);
            EXPECT_EQ(d.VerdictText, -1);
        }
    }
}

TEST(ReplyTest, AuthorisationVerdicts) {
    struct Case {
        std::uint8_t code;
        std::optional<std::int8_t> authorized;
        int message;
        std::uint8_t ethernetStatus;
        std::uint8_t usbStatus;
    };
    // A timeout leaves Authorized empty, which keeps it apart from a refusal with its 0. The link
    // kind matters just for success, whose line is marked good on Ethernet and normal on USB.
    const Case cases[] = {
        {OK_ACCESS, 1, 178, LogStatusGood, LogStatusNormal},
        {ERROR_ACCESS, 0, 179, LogStatusError, LogStatusError},
        {ERROR_ACCESS_TIMEOUT, std::nullopt, 180, LogStatusError, LogStatusError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.code));
        const TReplyDescription eth = Read(ResultReply(c.code, 0, 1), TLinkKind::Ethernet);
        EXPECT_EQ(eth.Authorized, c.authorized);
        EXPECT_EQ(eth.VerdictText, c.message);
        EXPECT_EQ(eth.Log, Text(c.message, c.ethernetStatus));
        EXPECT_FALSE(eth.ContinuePolling);
        EXPECT_EQ(Read(ResultReply(c.code, 0, 1), TLinkKind::USB).Log,
                  Text(c.message, c.usbStatus));
    }
}

TEST(ReplyTest, OnlyOkAccessTakesTheReplyVersion) {
    // The last argument puts version 2 in the header, unlike the helper's default of 1, so a
    // version that was not taken from the reply would show.
    EXPECT_EQ(Read(ResultReply(OK_ACCESS, 0, 1, 0, 2)).ProtocolVersion, 2);
    EXPECT_FALSE(Read(ResultReply(ERROR_ACCESS, 0, 1, 0, 2)).ProtocolVersion);
    EXPECT_FALSE(Read(ResultReply(OK, 0, 2, 0, 2)).ProtocolVersion);
}

TEST(ReplyTest, StatusWordIsTakenFromCommandRepliesOnly) {
    // 0xBEEF is sent as EF BE, so the check also covers the byte order. The same seven bytes under
    // types 1 and 11 must not be taken for a status.
    EXPECT_EQ(Read(ResultReply(OK, 0, 2, 0xBEEF)).StatusWord, 0xBEEF);
    EXPECT_FALSE(Read(ResultReply(OK, 0, 1, 0xBEEF)).StatusWord);
    EXPECT_FALSE(Read(ResultReply(OK, 0, 11, 0xBEEF)).StatusWord);
}

TEST(ReplyTest, ReturnValueIsLittleEndianAndSigned) {
    // The bytes FE FF FF FF make 0xFFFFFFFE, which is -2 as a signed 32-bit number; positions may
    // be negative, so an unsigned reading would be wrong.
    const TReplyDescription d = Read(ResultReply(COMMAND_GET_ABS_POS, 0xFFFFFFFE));
    EXPECT_EQ(d.ReturnValue, -2);
    EXPECT_THAT(d.ReturnData, ElementsAre(0xFE, 0xFF, 0xFF, 0xFF));
    EXPECT_EQ(Read(ResultReply(COMMAND_GET_SPEED, 0x01020304)).ReturnValue, 0x01020304);
}

TEST(ReplyTest, OkIsLoggedOnlyWhileTheMinimumSpeedFlagIsSet) {
    EXPECT_TRUE(Read(ResultReply(OK), TLinkKind::Ethernet, true).Log);
    // The flag silences just the line: the effects stay the same, and an error such as ERROR_RANGE
    // is logged with the flag off too.
    const TReplyDescription quiet = Read(ResultReply(OK), TLinkKind::Ethernet, false);
    EXPECT_FALSE(quiet.Log);
    EXPECT_EQ(quiet.Effects, (std::vector<E>{E::PostStatus, E::ShowResult}));
    EXPECT_TRUE(Read(ResultReply(ERROR_RANGE), TLinkKind::Ethernet, false).Log);
}

TEST(ReplyTest, ShortOrMalformedRepliesAreDiscarded) {
    const TLogMessage shortLine = Text(TextReceivedDataLengthError, LogStatusError);
    const Bytes full = ResultReply(OK);
    const Bytes lan = Frame(CODE_CMD_CONFIG_GET, Bytes(25, 1));
    struct Case {
        const char* name;
        Bytes bytes;
        std::optional<std::uint8_t> receivedType;
    };
    // The type can be told once the 6-byte header is in, so the first two cases leave it empty and
    // the others report it. The rest of the description stays empty even where the bytes that did
    // arrive include a result code, as in the case with one byte missing.
    const Case cases[] = {
        {"nothing read", {}, std::nullopt},
        {"half a header", Bytes(full.begin(), full.begin() + 5), std::nullopt},
        {"header only", Bytes(full.begin(), full.begin() + 6), 2},
        {"one byte missing", Bytes(full.begin(), full.end() - 1), 2},
        {"lan block missing bytes", Bytes(lan.begin(), lan.begin() + 12), 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TReplyDescription d = Read(c.bytes);
        EXPECT_EQ(d.Log, shortLine);
        EXPECT_EQ(d.ReceivedType, c.receivedType);
        EXPECT_FALSE(d.ResultCode);
        EXPECT_FALSE(d.StatusWord);
        EXPECT_FALSE(d.LanBlock);
        EXPECT_FALSE(d.ContinuePolling);
    }
}

// Every line a failed or refusing reply writes is red on both link kinds, so
// that the log's "errors only" shows it; the lines of success are not.
TEST(ReplyTest, EveryFailureLineIsAnError) {
    const Bytes full = ResultReply(OK);
    struct Case {
        std::string name;
        Bytes bytes;
        bool failure;
    };
    std::vector<Case> cases = {
        {"half a header", Bytes(full.begin(), full.begin() + 5), true},
        {"header only", Bytes(full.begin(), full.begin() + 6), true},
        {"result of the wrong length", Frame(CODE_CMD_POWERSTEP01, Bytes(8, 0)), true},
        {"program of the wrong length",
         [] {
             Bytes b = Frame(CODE_CMD_POWERSTEP01_R_MEM1, Bytes(8, 1));
             b.pop_back();
             return b;
         }(),
         true},
        {"LAN block of the wrong size", Frame(CODE_CMD_CONFIG_GET, Bytes(24, 0)), true},
        {"command OK", ResultReply(OK), false},
        {"access OK", ResultReply(OK_ACCESS), false},
        {"settings received", ResultReply(COMMAND_GET_MODE), false},
    };
    // Goes through the result codes by number, so each code from ERROR_ACCESS to END_PROGRAMS must
    // mean a failure. A new success code placed between them would fail here.
    for (std::uint8_t code = ERROR_ACCESS; code <= END_PROGRAMS; ++code)
        cases.push_back({"result code " + std::to_string(code), ResultReply(code), true});
    for (const Case& c : cases)
        for (const TLinkKind kind : {TLinkKind::Ethernet, TLinkKind::USB}) {
            SCOPED_TRACE(c.name + (kind == TLinkKind::USB ? " on USB" : " on Ethernet"));
            const TReplyDescription d = Read(c.bytes, kind);
            ASSERT_TRUE(d.Log);
            // This compares both ways: a failure without the error status fails the test, and so
            // does a success with it.
            EXPECT_EQ(d.Log->Status == LogStatusError, c.failure);
        }
}

TEST(ReplyTest, ResultReplyWithWrongDataLengthTellsTheConnectWindow) {
    // These frames are whole and their headers tell the truth, but a result needs exactly seven
    // data bytes. Zero, one too few and one too many are refused, and the verdict text is set as
    // well as the log line.
    for (std::size_t length : {0u, 6u, 8u}) {
        const TReplyDescription d = Read(Frame(CODE_CMD_POWERSTEP01, Bytes(length, 0)));
        EXPECT_EQ(d.VerdictText, TextReceivedDataLengthError);
        EXPECT_EQ(d.Log, Text(TextReceivedDataLengthError, LogStatusError));
        EXPECT_FALSE(d.ResultCode);
        EXPECT_FALSE(d.ContinuePolling);
    }
}

TEST(ReplyTest, ProgramReadBackHandsOnEveryWord) {
    // Four bytes make a word, the low byte first: FF 00 00 80 becomes 0x800000FF.
    EXPECT_THAT(
        Read(Frame(CODE_CMD_POWERSTEP01_R_MEM2, {1, 2, 3, 4, 0xFF, 0, 0, 0x80})).ProgramWords,
        ElementsAre(0x04030201u, 0x800000FFu));

    // A memory without a program is a valid answer: no words come back and polling goes on, unlike
    // after a malformed reply.
    const TReplyDescription empty = Read(Frame(CODE_CMD_POWERSTEP01_R_MEM0, {}));
    EXPECT_THAT(empty.ProgramWords, IsEmpty());
    EXPECT_TRUE(empty.ContinuePolling);

    // A whole memory.
    Bytes data;
    // Each word holds its own index, so a word that is lost or out of place shows. ProgramMaxWords
    // is 255, which makes 1020 bytes, the largest reply that is accepted.
    for (std::uint32_t i = 0; i < ProgramMaxWords; ++i)
        for (int b = 0; b < 4; ++b)
            data.push_back(static_cast<std::uint8_t>(i >> (8 * b)));
    const TReplyDescription full = Read(Frame(CODE_CMD_POWERSTEP01_R_MEM3, data));
    ASSERT_EQ(full.ProgramWords.size(), ProgramMaxWords);
    EXPECT_EQ(full.ProgramWords[254], 254u);
    EXPECT_TRUE(full.Rejected.empty());
}

// A reply that declares more than a memory holds is malformed, up to the
// largest length a header can declare, on either link kind.
TEST(ReplyTest, ProgramReadBackOfMoreThanAMemoryHoldsIsRefused) {
    // 1024 bytes are one word too many. 65532 is the largest length in whole words, and 65535 is
    // the 16-bit limit and no multiple of four. The refusal gives the length in bytes but the
    // limit in words.
    for (const std::size_t bytes :
         {ProgramMaxWords * 4 + 4, std::size_t{65532}, std::size_t{65535}})
        for (const TLinkKind kind : {TLinkKind::Ethernet, TLinkKind::USB}) {
            SCOPED_TRACE(bytes);
            const TReplyDescription d =
                Read(Frame(CODE_CMD_POWERSTEP01_R_MEM1, Bytes(bytes, 1)), kind);
            EXPECT_THAT(d.ProgramWords, IsEmpty());
            EXPECT_EQ(d.Rejected, "reply length " + std::to_string(bytes) +
                                      " rejected: a memory holds 255 words");
            EXPECT_EQ(d.Log, Text(TextReceivedDataLengthError, LogStatusError));
            EXPECT_FALSE(d.ContinuePolling);
        }
}

TEST(ReplyTest, ProgramReadBackOfTheWrongLengthIsDiscarded) {
    Bytes reply = Frame(CODE_CMD_POWERSTEP01_R_MEM1, Bytes(8, 1));
    // The header still declares eight bytes while seven arrive, so even the first word, which is
    // complete, must not be handed on.
    reply.pop_back();
    for (auto [kind, status] : {std::pair{TLinkKind::Ethernet, LogStatusError},
                                std::pair{TLinkKind::USB, LogStatusError}}) {
        const TReplyDescription d = Read(reply, kind);
        EXPECT_EQ(d.Log, Text(TextReceivedDataLengthError, status));
        EXPECT_THAT(d.ProgramWords, IsEmpty());
        EXPECT_FALSE(d.ContinuePolling);
    }
}

TEST(ReplyTest, LanBlockReply) {
    Bytes block(25);
    // The values 1 to 25 are all different, so a block copied with a shift or in the wrong order
    // does not compare equal.
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<std::uint8_t>(i + 1);
    const TReplyDescription d = Read(Frame(CODE_CMD_CONFIG_GET, block));
    ASSERT_TRUE(d.LanBlock);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), d.LanBlock->begin()));
    EXPECT_TRUE(d.ContinuePolling);
    EXPECT_FALSE(d.Log);

    for (auto [kind, status] : {std::pair{TLinkKind::Ethernet, LogStatusError},
                                std::pair{TLinkKind::USB, LogStatusError}}) {
        // A whole frame with 24 bytes in place of 25 gives an error line of its own and polling
        // goes on, whereas a result or program of the wrong length ends it.
        const TReplyDescription wrong = Read(Frame(CODE_CMD_CONFIG_GET, Bytes(24, 0)), kind);
        EXPECT_FALSE(wrong.LanBlock);
        EXPECT_EQ(wrong.Log, Text(TextWrongLanDataSize, status));
        EXPECT_TRUE(wrong.ContinuePolling);
    }
}

TEST(ReplyTest, OtherReplyTypes) {
    struct Case {
        std::uint8_t type;
        bool continues;
    };
    // Each frame carries seven bytes, the size of a result, to show that the type and not the
    // length decides whether a result code is read. None of these types writes a line, and of them
    // just 14 lets polling go on; 200 stands for a type that is not known.
    const Case cases[] = {{0, false}, {3, false},  {6, false},  {13, false},
                          {14, true}, {15, false}, {200, false}};
    for (const Case& c : cases) {
        const TReplyDescription d = Read(Frame(c.type, Bytes(7, 0)));
        EXPECT_EQ(d.ReceivedType, c.type);
        EXPECT_EQ(d.ContinuePolling, c.continues) << int(c.type);
        EXPECT_FALSE(d.Log);
        EXPECT_FALSE(d.ResultCode);
    }
}

} // namespace
