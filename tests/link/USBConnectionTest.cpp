/*
 * Exercises a controller link over USB, with a fake transport in place of the port. Where a test
 * passes a function to ConnectUSB, it is given the bytes the link wrote and feeds back a reply,
 * which may be cut up, delayed, given another identification or left out. Commands go out through
 * SendCommand, and their completions leave text lines in the notices, which the tests wait for
 * because the answers come asynchronously. The cases show which replies count as answers and which
 * failures end the link.
 */
#include "link/FakeLinkFixture.h"

#include <algorithm>

using namespace std::chrono_literals;

namespace {

class USBConnectionTest : public FakeLinkFixture {};

TEST_F(USBConnectionTest, AuthorisesInTheEnvelope) {
    auto link = ConnectUSB();
    EXPECT_EQ(link->ControllerName(), "COM5");
    const auto written = fake->Written();
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.front().front(), EnvelopeStart);
    EXPECT_EQ(written.front().back(), EnvelopeEnd);
    // In the unwrapped packet the command code stands at index 2, and the first packet written has
    // to be the authorisation request.
    EXPECT_EQ(Unwrap(written.front())[2], CODE_CMD_REQUEST);
    EXPECT_TRUE(notices.WaitForCall("verdict 178", 2s));
}

TEST_F(USBConnectionTest, ReplyInSeveralChunksAndEscapedBytes) {
    // Every reply carries each marker and the escape, and comes in pieces of
    // one, two and three bytes, so escapes fall on both sides of a cut.
    auto piece = std::make_shared<std::size_t>(1);
    // The piece size sits behind a shared pointer so that it outlives each call and changes from
    // reply to reply.
    auto link = ConnectUSB([piece](const TBytes& written, TFakeTransport& transport) {
        // The start marker fills the lowest and the highest byte, with the end marker and the
        // escape between them, so the result data needs escaping in all four bytes.
        const std::uint32_t markers =
            EnvelopeStart | EnvelopeEnd << 8 | EnvelopeEscape << 16 | EnvelopeStart << 24;
        const TBytes wire = WrapInEnvelope(ResultReplyTo(Unwrap(written), OK, markers));
        // Each piece is delayed by its own offset in milliseconds: with pieces of two bytes they
        // come at 0, 2, 4 and so on, which keeps them in order but apart. The min stops the last
        // piece at the end of the reply.
        for (std::size_t from = 0; from < wire.size(); from += *piece)
            transport.Feed(TBytes(wire.begin() + static_cast<std::ptrdiff_t>(from),
                                  wire.begin() + static_cast<std::ptrdiff_t>(
                                                     std::min(from + *piece, wire.size()))),
                           std::chrono::milliseconds(from));
        *piece = *piece % 3 + 1;
    });
    Register(link, ConTypeUSB, false);
    // Piece sizes go 1, 2, 3 and back to 1, so twelve commands pass through every size four times.
    for (int i = 0; i < 12; ++i) {
        notices.ClearCalls();
        std::uint32_t number = 0;
        ui.Run([&] {
            number = link->SendCommand(CMD_PowerSTEP01_SET_RELE, 0, notices.Completion("relay"));
        });
        // The number returned by SendCommand closes the line, so an answer to an earlier round
        // cannot satisfy this wait.
        ASSERT_TRUE(notices.WaitForCall("result relay answered 0 " + std::to_string(number), 2s))
            << i;
    }
    EXPECT_FALSE(link->Terminated());
}

TEST_F(USBConnectionTest, WhatArrivedBeforeARequestIsNoReplyToIt) {
    auto link = ConnectUSB([](const TBytes& written, TFakeTransport& transport) {
        transport.Feed(WrapInEnvelope(ResultReplyTo(Unwrap(written), OK)));
    });
    Register(link, ConTypeUSB, false);
    // A stray reply with an error code, before the request.
    fake->Feed(WrapInEnvelope(ResultReplyTo({0, 1, CODE_CMD_POWERSTEP01, 9, 0, 0}, ERROR_RANGE)));
    std::uint32_t number = 0;
    ui.Run([&] {
        number = link->SendCommand(CMD_PowerSTEP01_SET_RELE, 0, notices.Completion("relay"));
    });
    // Were the stray reply taken for the answer, the completion would carry ERROR_RANGE instead of
    // 0.
    EXPECT_TRUE(notices.WaitForCall("result relay answered 0 " + std::to_string(number), 2s));
}

TEST_F(USBConnectionTest, AReplyWithAnotherIdentificationAnswersNothing) {
    // The first command is answered under another identification, the
    // second under its own.
    auto ids = std::make_shared<std::vector<int>>();
    auto link = ConnectUSB([ids](const TBytes& written, TFakeTransport& transport) {
        TBytes reply = ResultReplyTo(Unwrap(written), OK);
        // The list is empty only at the first call, so it also serves as the switch between the
        // wrong reply and the right ones. It ends up holding the request's identification, then
        // the one sent back.
        if (ids->empty()) {
            ids->push_back(reply[3]);
            // The next number, taken modulo 255, always differs from the request's: 9 becomes 10,
            // and 254 becomes 0.
            reply = ResultReplyTo(
                {0, 1, CODE_CMD_POWERSTEP01, static_cast<std::uint8_t>((reply[3] + 1) % 255)}, OK);
            ids->push_back(reply[3]);
        }
        transport.Feed(WrapInEnvelope(reply));
    });
    const std::uint32_t first =
        link->SendCommand(CMD_PowerSTEP01_SET_RELE, 0, notices.Completion("first"));
    ASSERT_TRUE(notices.WaitForOutcomes(1, 5s));
    // The wrong reply does not complete the command with its result; the command ends as
    // unanswered, with a dash where the code would be.
    EXPECT_EQ(notices.Calls().back(), "result first no-answer - " + std::to_string(first));
    ASSERT_EQ(ids->size(), 2u);
    EXPECT_TRUE(Logged("reply with identification " + std::to_string(ids->at(1)) +
                           " answers no request under way (" + std::to_string(ids->at(0)) +
                           "); dropped",
                       "COM5", LogStatusError));

    const std::uint32_t second =
        link->SendCommand(CMD_PowerSTEP01_SET_RELE, 0, notices.Completion("second"));
    EXPECT_TRUE(notices.WaitForCall("result second answered 0 " + std::to_string(second), 5s));
    // The second exchange must not complete the first command once more.
    EXPECT_EQ(notices.CountCalls("result first"), 1u);
    EXPECT_FALSE(link->Terminated());
}

TEST_F(USBConnectionTest, AReplyAfterTheReadDelayIsNone) {
    auto link = ConnectUSB([](const TBytes& written, TFakeTransport& transport) {
        // The reply is well formed and carries the right identification; its lateness, three times
        // FastMs, is the only reason it does not count.
        transport.Feed(WrapInEnvelope(ResultReplyTo(Unwrap(written), OK)),
                       std::chrono::milliseconds(3 * FastMs));
    });
    Register(link, ConTypeUSB, false);
    const std::uint32_t late =
        link->SendCommand(CMD_PowerSTEP01_SET_RELE, 0, notices.Completion("late"));
    EXPECT_TRUE(notices.WaitForCall("result late no-answer - " + std::to_string(late), 5s));
    // As over Ethernet, a command left unanswered ends the link.
    EXPECT_TRUE(link->WaitFinished(5s));
}

TEST_F(USBConnectionTest, UnansweredPollIsLoggedAndPollingGoesOn) {
    // The empty function leaves whatever reaches it unanswered.
    auto link = ConnectUSB([](const TBytes&, TFakeTransport&) {});
    const int row = Register(link, ConTypeUSB, true);
    ASSERT_TRUE(
        WaitUntil([&] { return Logged("Received data length error", "COM5", LogStatusError); }));
    // Counts how often the input status command was written, which stands for the start of a
    // polling cycle.
    const auto cycleStarts = [&] {
        const auto codes = WrittenCommandCodes(true);
        return std::count(codes.begin(), codes.end(), CMD_PowerSTEP01_STATUS_IN_EVENT);
    };
    // Taken after the error was logged, so the two further cycles prove that polling went on in
    // spite of it.
    const auto before = cycleStarts();
    EXPECT_TRUE(WaitUntil([&] { return cycleStarts() >= before + 2; }));
    EXPECT_FALSE(link->Terminated());
    EXPECT_EQ(LinkManager().Row(row)->ConType, ConTypeUSB);
}

TEST_F(USBConnectionTest, StalledWriteDisconnects) {
    auto link = ConnectUSB();
    const int row = Register(link, ConTypeUSB, false);
    // Stalled only after the link is up and registered, so the command below is the write that
    // gets stuck.
    fake->StallWrites(true);
    link->SendCommand(CMD_PowerSTEP01_GET_SPEED, 0);
    ASSERT_TRUE(link->WaitFinished(5s));
    ui.Run([] {}); // its end, told to the UI thread
    EXPECT_TRUE(Logged("disconnected : connection error", "bench", LogStatusError));
    // The row stays in the registry when the link ends and only its connection type changes.
    EXPECT_EQ(LinkManager().Row(row)->ConType, ConTypeDisconnected);
}

} // namespace
