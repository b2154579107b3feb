/*
 * These tests run an Ethernet link against the simulator on loopback and judge it by the frames
 * the simulator recorded, the calls and outcomes gathered in notices, and the event log. They
 * cover authorisation, the poll cycle and commands slipped into it, the matching of answers to
 * requests, program and LAN requests, and the ways a link ends. The usual order is StartSim,
 * ConnectEthernet, then Register, whose last argument decides whether the link polls by itself.
 * Links work beside the test's thread, so results are waited for, and an empty ui.Run gives the UI
 * thread its turn before the checks.
 */
#include "integration/LinkFixture.h"

#include "base/Lang.h"
#include "base/TextNumbers.h"
#include "link/EventLog.h"
#include "link/LinkManager.h"
#include "protocol/Frame.h"
#include "protocol/Requests.h"

#include <gmock/gmock.h>

#include <algorithm>

using namespace std::chrono_literals;
using ::testing::ElementsAre;

namespace {

// The six polls of one cycle, in order.
const std::vector<int> PollCycle = {CMD_PowerSTEP01_STATUS_IN_EVENT, CMD_PowerSTEP01_GET_MIN_SPEED,
                                    CMD_PowerSTEP01_GET_SPEED,       CMD_PowerSTEP01_GET_EL_POS,
                                    CMD_PowerSTEP01_GET_ABS_POS,     CMD_PowerSTEP01_GET_RELE};

class EthernetLinkTest : public LinkFixture {};

// Log lines whose message mentions `part`.
std::size_t LinesMentioning(const std::string& part) {
    std::size_t count = 0;
    EventLog().Read(0, EventLog().End(),
                    [&](std::uint64_t, const TLogLine& line, std::string_view) {
                        // A line counts once, however often the text occurs in it.
                        count += line.Message.find(part) != std::string::npos ? 1 : 0;
                    });
    return count;
}

TEST_F(EthernetLinkTest, AuthorisesWithIdentification124) {
    StartSim();
    auto link = ConnectEthernet();
    EXPECT_EQ(link->SocketAuthorized(), 1);
    EXPECT_EQ(link->ControllerName(), "127.0.0.1: " + std::to_string(link->Port()));
    // Verdict 178 goes with access granted and 179, in the next test, with access refused.
    // SocketAuthorized gives 1 and 0 for the same two cases.
    ASSERT_TRUE(notices.WaitForCall("verdict 178", 2s));
    EXPECT_TRUE(Logged("access OK", link->ControllerName(), LogStatusGood));

    const auto frames = Received();
    ASSERT_FALSE(frames.empty());
    // The access request has to be the first frame on the wire. Its byte 1 holds the protocol
    // version, byte 2 the request type and byte 3 the identification.
    EXPECT_EQ(frames.front().Bytes[2], CODE_CMD_REQUEST);
    EXPECT_EQ(frames.front().Bytes[1], CSVersion);
    // 124 is 0x7C, the same byte that the dump test at the end looks for as send[3]=7C.
    EXPECT_EQ(frames.front().Bytes[3], 124);
}

TEST_F(EthernetLinkTest, RefusedPassword) {
    StartSim();
    auto link = ConnectEthernet("0000000000000001");
    EXPECT_EQ(link->SocketAuthorized(), 0);
    EXPECT_TRUE(notices.WaitForCall("verdict 179", 2s));
    EXPECT_TRUE(Logged("access not allowed", link->ControllerName(), LogStatusError));
}

TEST_F(EthernetLinkTest, LaterRequestsCarryTheVersionOfTheAccessReply) {
    StartSim(2);
    auto link = ConnectEthernet();
    ASSERT_EQ(link->ProtocolVersion(), 2);
    // With this off and no Register call, the link sends nothing of its own accord, so the second
    // recorded frame must be the command.
    link->AskedStatus = false;
    link->SendCommand(CMD_PowerSTEP01_GET_SPEED, 0);
    ASSERT_TRUE(WaitUntil([&] { return Received().size() >= 2; }));
    const auto frames = Received();
    // The access request goes out before a reply has named a version, so it carries the program's
    // own; the command after it carries the 2 that the simulator was started with.
    EXPECT_EQ(frames[0].Bytes[1], CSVersion);
    EXPECT_EQ(frames[1].Bytes[1], 2);
}

TEST_F(EthernetLinkTest, PollsInCycleOrderWithoutEnd) {
    StartSim();
    auto link = ConnectEthernet();
    Register(link, ConTypeEthernet, true);
    // Twelve codes make two whole cycles, and the thirteenth shows that a third has begun. In the
    // loop, i = 7 expects PollCycle[1], the second poll of the second cycle.
    ASSERT_TRUE(WaitUntil([&] { return ReceivedCommandCodes().size() >= 13; }));
    const auto codes = ReceivedCommandCodes();
    for (std::size_t i = 0; i < 12; ++i)
        EXPECT_EQ(codes[i], PollCycle[i % 6]) << i;
    EXPECT_TRUE(link->PowerStep_Status_Received());
}

TEST_F(EthernetLinkTest, CommandsHandedOverDuringACycleGoOutBetweenItsPollsInOrder) {
    StartSim();
    auto link = ConnectEthernet();
    Register(link, ConTypeEthernet, true);
    // Hand over in the middle of a cycle.
    ASSERT_TRUE(WaitUntil([&] {
        // Seeing the second poll as the latest one leaves four polls of the cycle to go, enough to
        // tell a command sent between polls from one held until the end.
        const auto codes = ReceivedCommandCodes();
        return !codes.empty() && codes.back() == CMD_PowerSTEP01_GET_MIN_SPEED;
    }));
    link->SendCommand(CMD_PowerSTEP01_MOVE_F, 100);
    link->SendCommand(CMD_PowerSTEP01_MOVE_R, 200);
    // The number of codes recorded so far is the index the next one will get. With 2 recorded,
    // MOVE_F at index 2 to 4 passes the limit below; held back behind the four remaining polls it
    // would be at index 6, a distance of 4, and fail.
    const std::ptrdiff_t handedOver = static_cast<std::ptrdiff_t>(ReceivedCommandCodes().size());
    ASSERT_TRUE(WaitUntil([&] {
        const auto codes = ReceivedCommandCodes();
        return std::count(codes.begin(), codes.end(), CMD_PowerSTEP01_STATUS_IN_EVENT) >= 3;
    }));
    const auto codes = ReceivedCommandCodes();
    const auto move = std::find(codes.begin(), codes.end(), CMD_PowerSTEP01_MOVE_F);
    ASSERT_NE(move, codes.end()) << "the first hand-over is not replaced by the second";
    // Right after the poll under way (one more may have been on its way to
    // the recorder), not at the cycle's end.
    EXPECT_LE(move - codes.begin() - handedOver, 2);
    // The second command follows directly, with no poll between the two.
    EXPECT_EQ(*(move + 1), CMD_PowerSTEP01_MOVE_R);
}

TEST_F(EthernetLinkTest, EachAnswerCarriesTheNumberOfItsRequest) {
    StartSim();
    auto link = ConnectEthernet();
    // Polling is off, so the frames after this are those of the two commands.
    Register(link, ConTypeEthernet, false);
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    // The second command is handed over while the first is on the wire: its
    // answer cannot reach the UI thread before the second has gone out.
    ui.Run([&] {
        first = link->SendCommand(CMD_PowerSTEP01_MOVE_F, 10, notices.Completion("first"));
        // Waiting inside ui.Run keeps the UI thread busy, which is what holds the first answer
        // back. A failed ASSERT leaves only this lambda; second then stays 0 and the checks below
        // fail too.
        ASSERT_TRUE(sim->Recorder().WaitFor(
            [](const std::vector<TRecordedFrame>& frames) {
                return std::any_of(frames.begin(), frames.end(), [](const TRecordedFrame& f) {
                    // The six bits of the command are split over two bytes: its low four are the
                    // high half of byte 6, its upper two the lowest bits of byte 7. Command 0x2A
                    // would give 0xA from byte 6 and 2 from byte 7, and 0xA | (2 << 4) is 0x2A
                    // again. The size is tested first, so both bytes exist.
                    return f.Direction == TFrameDirection::Received && f.Bytes.size() == 10 &&
                           ((f.Bytes[6] >> 4) | ((f.Bytes[7] & 3) << 4)) == CMD_PowerSTEP01_MOVE_F;
                });
            },
            2s));
        second = link->SendCommand(CMD_PowerSTEP01_MOVE_R, 10, notices.Completion("second"));
    });
    EXPECT_NE(first, second);
    EXPECT_TRUE(notices.WaitForCall("result first answered 0 " + std::to_string(first), 2s));
    EXPECT_TRUE(notices.WaitForCall("result second answered 0 " + std::to_string(second), 2s));
}

TEST_F(EthernetLinkTest, WithoutAskedStatusNothingFollowsAReply) {
    StartSim();
    auto link = ConnectEthernet();
    Register(link, ConTypeEthernet, false);
    link->SendCommand(CMD_PowerSTEP01_GET_SPEED, 0);
    ASSERT_TRUE(WaitUntil([&] { return ReceivedCommandCodes().size() == 1; }));
    // Ten times FastMs is the time allowed for an unwanted poll to show itself.
    std::this_thread::sleep_for(10 * std::chrono::milliseconds(FastMs));
    EXPECT_EQ(ReceivedCommandCodes().size(), 1u);
}

TEST_F(EthernetLinkTest, PollsStopWhileSuspended) {
    StartSim();
    auto link = ConnectEthernet();
    Register(link, ConTypeEthernet, true);
    ASSERT_TRUE(WaitUntil([&] { return ReceivedCommandCodes().size() >= 6; }));
    PollsSuspended = true;
    std::this_thread::sleep_for(10 * std::chrono::milliseconds(FastMs)); // a poll may be under way
    const std::size_t before = ReceivedCommandCodes().size();
    // The first pause let a poll under way finish; this second one is the measured stretch, in
    // which the count must not move.
    std::this_thread::sleep_for(10 * std::chrono::milliseconds(FastMs));
    EXPECT_EQ(ReceivedCommandCodes().size(), before);
    PollsSuspended = false;
    // More than six new codes means more than one full cycle, so polling has truly resumed and not
    // just sent a leftover poll.
    EXPECT_TRUE(WaitUntil([&] { return ReceivedCommandCodes().size() > before + 6; }));
}

TEST_F(EthernetLinkTest, EachResultGoesToItsOwnRequest) {
    StartSim();
    auto link = ConnectEthernet();
    Register(link, ConTypeEthernet, false);
    // The three requests are handed over without waiting for answers, so they are open together
    // and each result has to find its own number.
    const std::uint32_t move =
        link->SendCommand(CMD_PowerSTEP01_MOVE_F, 5, notices.Completion("move"));
    const std::uint32_t status =
        link->SendCommand(CMD_PowerSTEP01_STATUS_IN_EVENT, 0, notices.Completion("status"));
    const std::uint32_t speed =
        link->SendCommand(CMD_PowerSTEP01_GET_SPEED, 0, notices.Completion("speed"));
    ASSERT_TRUE(notices.WaitForOutcomes(3, 5s));
    ui.Run([] {});

    // The rows stand in the order of sending, because outcomes are compared by index. A move is
    // answered with plain OK, while the status and speed requests are answered with codes of their
    // own.
    const struct {
        std::uint32_t number;
        std::uint8_t command;
        std::uint8_t code;
        bool shown; // the result table shows the code as the request's result
    } expected[] = {{move, CMD_PowerSTEP01_MOVE_F, OK, true},
                    {status, CMD_PowerSTEP01_STATUS_IN_EVENT, COMMAND_GET_STATUS_IN_EVENT, true},
                    {speed, CMD_PowerSTEP01_GET_SPEED, COMMAND_GET_SPEED, false}};
    const std::vector<TRequestOutcome> outcomes = notices.Outcomes();
    // An ASSERT, since the loop below indexes the expected rows by the number of outcomes.
    ASSERT_EQ(outcomes.size(), std::size(expected));
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(outcomes[i].End, TRequestEnd::Answered);
        EXPECT_EQ(outcomes[i].Number, expected[i].number);
        EXPECT_EQ(outcomes[i].RequestType, CODE_CMD_POWERSTEP01);
        EXPECT_EQ(outcomes[i].Command, expected[i].command);
        // Compared as an optional, so an outcome without a code fails the check instead of being
        // read.
        EXPECT_EQ(outcomes[i].Code, std::optional<std::uint8_t>(expected[i].code));
        EXPECT_EQ(outcomes[i].ShowsResult, expected[i].shown);
    }
    // The status word went out to every subscriber as well.
    EXPECT_GT(notices.CountCalls("status "), 0u);
}

TEST_F(EthernetLinkTest, PollsPublishTheMirrorUnderTheControllersIdentity) {
    StartSim();
    auto link = ConnectEthernet();
    // Set before Register starts the polls, so the calls awaited below can only be ones published
    // under this link's identity.
    notices.Only(link->Identity());
    Register(link, ConTypeEthernet, true);
    EXPECT_TRUE(notices.WaitForCall("status ", 2s));
    EXPECT_TRUE(notices.WaitForCall("inputs ", 2s));
    EXPECT_TRUE(notices.WaitForCall("speed 0", 2s)); // motor at rest
    EXPECT_TRUE(notices.WaitForCall("position ", 2s));
    EXPECT_TRUE(notices.WaitForCall("relay off", 2s));
    EXPECT_TRUE(notices.WaitForCall("cycle", 2s));
    EXPECT_EQ(link->State().Relay, false);
    EXPECT_TRUE(link->State().StatusReceived);
}

TEST_F(EthernetLinkTest, ProgramAndLanRequests) {
    StartSim();
    auto link = ConnectEthernet();
    Register(link, ConTypeEthernet, false);

    // In a program word the command starts at bit 4 and its parameter at bit 10, so the parameter
    // 100 adds 102400 to the word. The end command has no parameter.
    const std::uint32_t program[] = {(100u << 10) | (CMD_PowerSTEP01_MOVE_F << 4),
                                     CMD_PowerSTEP01_END << 4};
    // Zero is the number of a refused request. Program 4 and an empty program are turned down
    // here, while program 1 with two words is accepted further on.
    EXPECT_EQ(link->WriteProgram(4, program, notices.Completion("bad")), 0u);
    EXPECT_EQ(link->WriteProgram(1, {}, notices.Completion("bad")), 0u);
    // A program whose length the frame's 16-bit length field cannot hold is
    // refused rather than sent with a wrapped length.
    EXPECT_EQ(link->WriteProgram(1, std::vector<std::uint32_t>(ProgramMaxWords + 1),
                                 notices.Completion("bad")),
              0u);
    EXPECT_EQ(link->ReadProgram(4, notices.Completion("bad")), 0u);
    // The refused requests must not have been queued either, or they would go out ahead of the
    // valid write.
    EXPECT_EQ(link->QueuedRequests(), 0u);
    const std::uint32_t write = link->WriteProgram(1, program, notices.Completion("write"));
    ASSERT_NE(write, 0u);
    ASSERT_TRUE(notices.WaitForCall("result write answered 0 " + std::to_string(write), 2s));
    EXPECT_EQ(notices.Outcomes().back().RequestType, CODE_CMD_POWERSTEP01_W_MEM1);
    link->ReadProgram(1, notices.Completion("read"));
    // The end command is the last word of the program, so once it has been reported the first word
    // must have been too, and can be counted without another wait.
    ASSERT_TRUE(notices.WaitForCall("word " + std::to_string(program[1]), 2s));
    EXPECT_EQ(notices.CountCalls("word " + std::to_string(program[0])), 1u);

    link->GetLanParameters(notices.Completion("lan"));
    EXPECT_TRUE(notices.WaitForCall("lan ", 2s));
    // Counted last, after three requests have run their course, so that a late completion of a
    // refused one would have had time to arrive.
    EXPECT_EQ(notices.CountCalls("result bad"), 0u)
        << "a request refused at once completes nothing";
}

TEST_F(EthernetLinkTest, StationClosingAPollingLinkLogsOnlyItsOwnLine) {
    // Poll replies come a little late, well within the read delay, so the
    // close often meets a poll still waiting for its reply; several rounds,
    // since it is a race.
    StartSim();
    TSimFaults late;
    late.ReplyDelayMs = FastMs / 4;
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        EventLog().Clear();
        // The delay is lifted while connecting and set again afterwards, so it affects the polls
        // and not the authorisation.
        sim->SetFaults(0, {});
        auto link = ConnectEthernet();
        sim->SetFaults(0, late);
        const int row = Register(link, ConTypeEthernet, true);
        // Codes from earlier rounds are still in the recorder, so progress is measured from this
        // count and not from zero.
        const std::size_t polled = ReceivedCommandCodes().size();
        // Each round closes the link one poll later: round 0 waits for 2 more codes and round 7
        // for 9, so the close meets different points of the six-poll cycle.
        ASSERT_TRUE(WaitUntil([&] { return ReceivedCommandCodes().size() >= polled + 2 + round; }));
        ui.Run([row] { LinkManager().DisconnectController2(row, "by the operator"); });
        ASSERT_TRUE(link->WaitFinished(5s));
        ui.Run([] {});
        EXPECT_TRUE(Logged("disconnected by the operator", "bench", LogStatusNormal));
        // The expected line says "disconnected", which does not contain "connection", so a count
        // of zero means that the close was not also logged as a connection error.
        EXPECT_EQ(LinesMentioning("connection"), 0u);
    }
}

TEST_F(EthernetLinkTest, AControllerThatCannotBeReachedIsNamedInARedLine) {
    // A loopback port where a controller listened a moment ago.
    StartSim();
    std::uint16_t port = 0;
    for (const TSimEndpoint& endpoint : sim->Endpoints())
        if (endpoint.Kind == TEndpointKind::Tcp)
            port = endpoint.Port;
    // Destroying the simulator frees the port, which is why its number had to be read beforehand.
    sim.reset();
    TLan_Parameters address;
    address.ip = {127, 0, 0, 1};
    address.port = port;
    auto link = LinkManager().MakeEthernetLink(address, SimPassword);
    made.push_back(link);
    link->SocketConnect();
    ASSERT_TRUE(link->WaitFinished(5s));
    ui.Run([] {}); // its end, told to the UI thread
    const std::string name = "127.0.0.1: " + std::to_string(port);
    EXPECT_EQ(link->ControllerName(), name);
    EXPECT_TRUE(Logged(Lang.GetLangAddF(TextConnectionError), name, LogStatusError));
}

TEST_F(EthernetLinkTest, ByteDumpsMaskThePassword) {
    StartSim();
    TLan_Parameters address;
    address.ip = {127, 0, 0, 1};
    address.port = sim->Endpoints().front().Port;
    // The link is built and taken through its steps by hand because ConnectEthernet returns one
    // that has already been through authorisation, too late to ask for dumps of that exchange.
    auto link = TEthernetConnection::Create(address, SimPassword);
    made.push_back(link);
    link->AskedAllData = true;
    link->SocketConnect();
    // Authorisation may be asked for only when the socket is connected and its worker is waiting
    // for something to do.
    ASSERT_TRUE(WaitUntil([&] { return link->SocketActionMode() == SocketActionModeWait; }));
    ASSERT_TRUE(WaitUntil([&] { return link->SocketConnected(); }));
    link->SocketAuthorize();
    ASSERT_TRUE(WaitUntil([&] { return link->SocketAuthorized() == 1; }));
    EXPECT_TRUE(Logged("send[3]=7C", link->ControllerName()));
    // Bytes 6 to 13 of the access request are the eight that carry the password; each must still
    // have its line in the dump, with ** in place of the value.
    for (int i = 6; i < 14; ++i)
        EXPECT_TRUE(Logged("send[" + std::to_string(i) + "]=**", link->ControllerName())) << i;
    EXPECT_TRUE(Logged("Read[8]=01", link->ControllerName())); // the OK_ACCESS code
}

} // namespace
