/*
 * Runs links against scripted peers and checks what the link manager's readout says of their
 * values: live, paused, stopped or lost, whether they are known, and how old they are. The polls
 * run on the link's own thread, so tests wait through WaitUntil or Becomes for what a reply
 * brings, and check directly what must hold at once. The last test needs no link and covers only
 * the texts.
 */
#include "link/Readout.h"
#include "link/FakeLinkFixture.h"
#include "link/LinkManager.h"

#include "base/Lang.h"
#include "base/TextNumbers.h"

#include <atomic>

using namespace std::chrono_literals;

namespace {

class ReadoutTest : public FakeLinkFixture {
protected:
    // The readout of the link's controller, as every view asks it.
    TReadout ReadoutOf(const TControllerLink& link) const {
        // Asks by identity, not through the link itself, so it still answers once the manager has
        // let the link go. The clock is read anew on each call, so the age grows between answers.
        return LinkManager().Readout(link.Identity(), std::chrono::steady_clock::now());
    }
    bool Becomes(const TControllerLink& link, TReadoutWhy why) const {
        return WaitUntil([&] { return ReadoutOf(link).Why == why; });
    }
    static std::uint32_t CommandOf(const TBytes& request) {
        // The code is the six bits above the lowest four, the argument lies above it. Code 5 with
        // argument 100 is the word 102480; shifted by 4 it is 6405, and masked with 63 it is 5.
        return (ReadWord(std::span<const std::uint8_t, 4>(request.data() + HeadLength, 4)) >> 4) &
               63;
    }
};

TEST_F(ReadoutTest, APolledLinkIsLiveUntilItsPollingIsPausedOrSwitchedOff) {
    // The position polls read 4242.
    auto link = ConnectEthernet([](const TBytes& request, TFakeTransport& transport) {
        transport.Feed(ResultReplyTo(request,
                                     CommandOf(request) == CMD_PowerSTEP01_GET_ABS_POS
                                         ? COMMAND_GET_ABS_POS
                                         : COMMAND_GET_STATUS_IN_EVENT,
                                     4242));
    });
    EXPECT_EQ(ReadoutOf(*link).Why, TReadoutWhy::Stopped) << "listed nowhere yet";
    Register(link, ConTypeEthernet, true);
    // Known turns true only after polls were answered, so the checks below don't meet a link that
    // has read nothing yet.
    ASSERT_TRUE(WaitUntil([&] { return ReadoutOf(*link).Known; }));
    TReadout readout = ReadoutOf(*link);
    EXPECT_TRUE(readout.Live());
    EXPECT_LT(readout.Age, 2s);
    EXPECT_EQ(ReadoutText(readout), "");

    PollsSuspended = true; // the parameters window opens
    EXPECT_EQ(ReadoutOf(*link).Why, TReadoutWhy::Paused) << "at once, not after some silence";
    EXPECT_TRUE(ReadoutOf(*link).Known);
    PollsSuspended = false;
    EXPECT_TRUE(Becomes(*link, TReadoutWhy::Live));

    link->AskedStatus = false;
    EXPECT_EQ(ReadoutOf(*link).Why, TReadoutWhy::Stopped);
    link->AskedStatus = true;
    // Setting AskedStatus alone does not wake an idle link; the action does, and it comes after
    // the flag so that the thread finds polling wanted.
    link->SetSocketAction(SocketActionGetState);
    EXPECT_TRUE(Becomes(*link, TReadoutWhy::Live));
    EXPECT_TRUE(WaitUntil(
        [&] { return LinkManager().StateOf(link->Identity())->AbsolutPosition == 4242; }));
}

TEST_F(ReadoutTest, AReplyOfNoUsePausesTheReadoutUntilThePollsAnswerAgain) {
    // Long enough between cycles that the pause can be seen.
    SocketResponseTime = 400;
    auto spoil = std::make_shared<std::atomic<bool>>(false);
    auto link = ConnectEthernet([spoil](const TBytes& request, TFakeTransport& transport) {
        // The flag is looked at only for the relay poll and cleared in the same step, so exactly
        // one reply is spoiled. Were it left set, the readout could not become live again.
        if (CommandOf(request) != CMD_PowerSTEP01_GET_RELE || !spoil->exchange(false))
            return transport.Feed(ResultReplyTo(request, OK));
        TLanCommand reply; // a reply of a length no request has
        reply.Ver = CSVersion;
        reply.CMD_Type = CODE_CMD_POWERSTEP01;
        reply.CMD_Identification = request[3];
        reply.Data.assign(5, 0);
        reply.Length_Data = 5;
        transport.Feed(XorAndPackToBuffer(reply));
    });
    Register(link, ConTypeEthernet, true);
    ASSERT_TRUE(WaitUntil([&] { return ReadoutOf(*link).Known; }));
    // Set only after values are known, so the pause seen next comes from the spoiled reply and not
    // from the start of the link.
    spoil->store(true);
    EXPECT_TRUE(Becomes(*link, TReadoutWhy::Paused));
    EXPECT_TRUE(Becomes(*link, TReadoutWhy::Live));
}

TEST_F(ReadoutTest, TheManagerKeepsALostLinksValuesAndTheirAge) {
    auto silent = std::make_shared<std::atomic<bool>>(false);
    auto link = ConnectEthernet([silent](const TBytes& request, TFakeTransport& transport) {
        // Once silent, the peer leaves requests unanswered, and the link ends by itself.
        if (!silent->load())
            transport.Feed(ResultReplyTo(request,
                                         CommandOf(request) == CMD_PowerSTEP01_GET_ABS_POS
                                             ? COMMAND_GET_ABS_POS
                                             : COMMAND_GET_STATUS_IN_EVENT,
                                         77));
    });
    Register(link, ConTypeEthernet, true);
    // The value must have reached the manager before the silence, or there would be nothing to
    // keep.
    ASSERT_TRUE(
        WaitUntil([&] { return LinkManager().StateOf(link->Identity())->AbsolutPosition == 77; }));
    silent->store(true);
    ASSERT_TRUE(link->WaitFinished(5s));
    ui.Run([] {}); // its end, told to the UI thread
    ASSERT_EQ(LinkManager().Find(link->Identity()), nullptr);

    // One snapshot serves the text checks below, so both sides use the same age however long the
    // test takes.
    const TReadout first = ReadoutOf(*link);
    EXPECT_EQ(first.Why, TReadoutWhy::Lost);
    ASSERT_TRUE(first.Known);
    EXPECT_EQ(LinkManager().StateOf(link->Identity())->AbsolutPosition, 77) << "as last read";
    // The age goes on from the last answer, not from the loss.
    EXPECT_TRUE(WaitUntil([&] { return ReadoutOf(*link).Age >= first.Age + 50ms; }));
    ASSERT_TRUE(Lang.LoadLangFromRes("EN"));
    EXPECT_EQ(ReadoutText(first), "Link lost \xC2\xB7 last read " + AgeText(first.Age) + " ago");
    ASSERT_TRUE(Lang.LoadLangFromRes("ESP"));
    EXPECT_EQ(ReadoutText(first),
              "Enlace perdido \xC2\xB7 \xC3\xBAltima lectura hace " + AgeText(first.Age));
}

TEST_F(ReadoutTest, TheOperatorsDisconnectionStopsTheReadout) {
    auto link = ConnectEthernet();
    const int row = Register(link, ConTypeEthernet, true);
    // An intended disconnection reads as Stopped, where a link that ended by itself reads as Lost.
    ui.Run([row] { LinkManager().DisconnectController2(row, "by the operator"); });
    EXPECT_EQ(ReadoutOf(*link).Why, TReadoutWhy::Stopped);
}

TEST(ReadoutTexts, AgesAreWholeUnitsAndLiveValuesSayNothing) {
    // The texts come from the global Lang, which another test may have left in Spanish.
    ASSERT_TRUE(Lang.LoadLangFromRes("EN"));
    EXPECT_EQ(AgeText(0ms), "0 s");
    // Ages are cut, not rounded, and the unit changes late: 119 s stays in seconds, 120 s becomes
    // 2 min, and 119 min is still in minutes.
    EXPECT_EQ(AgeText(1999ms), "1 s");
    EXPECT_EQ(AgeText(119s), "119 s");
    EXPECT_EQ(AgeText(120s), "2 min");
    EXPECT_EQ(AgeText(119min), "119 min");
    EXPECT_EQ(AgeText(3h), "3 h");
    // A live readout stays empty even with a known age of 5 s.
    EXPECT_EQ(ReadoutText({TReadoutWhy::Live, true, 5s}), "");
    EXPECT_EQ(ReadoutText({TReadoutWhy::Paused, false, 0s}), "Polling paused")
        << "no age for values never read";
    EXPECT_STREQ(ReadoutWhyName(TReadoutWhy::Stopped), "stopped");
}

} // namespace
