#include "integration/LinkFixture.h"

#include "base/Lang.h"
#include "base/TextNumbers.h"
#include "link/EventLog.h"
#include "link/Frame.h"
#include "link/LinkFactory.h"
#include "link/Requests.h"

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
                        count += line.Message.find(part) != std::string::npos ? 1 : 0;
                    });
    return count;
}

TEST_F(EthernetLinkTest, AuthorisesWithIdentification124) {
    StartSim();
    auto link = ConnectEthernet();
    EXPECT_EQ(link->SocketAuthorized(), 1);
    EXPECT_EQ(link->ControllerName(), "127.0.0.1: " + std::to_string(link->Port()));
    ASSERT_TRUE(windows.WaitForCall("authorization 178", 2s));
    EXPECT_TRUE(Logged("access OK", link->ControllerName(), LogStatusGood));

    const auto frames = Received();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.front().Bytes[2], CODE_CMD_REQUEST);
    EXPECT_EQ(frames.front().Bytes[1], CSVersion);
    EXPECT_EQ(frames.front().Bytes[3], 124);
}

TEST_F(EthernetLinkTest, RefusedPassword) {
    StartSim();
    auto link = ConnectEthernet("0000000000000001");
    EXPECT_EQ(link->SocketAuthorized(), 0);
    EXPECT_TRUE(windows.WaitForCall("authorization 179", 2s));
    EXPECT_TRUE(Logged("access not allowed", link->ControllerName(), LogStatusError));
}

TEST_F(EthernetLinkTest, LaterRequestsCarryTheVersionOfTheAccessReply) {
    StartSim(2);
    auto link = ConnectEthernet();
    ASSERT_EQ(link->ProtocolVersion(), 2);
    link->AskedStatus = false;
    link->Send_ZOLT_CMD_Command(CMD_PowerSTEP01_GET_SPEED, 0, flag_None);
    ASSERT_TRUE(WaitUntil([&] { return Received().size() >= 2; }));
    const auto frames = Received();
    EXPECT_EQ(frames[0].Bytes[1], CSVersion);
    EXPECT_EQ(frames[1].Bytes[1], 2);
}

TEST_F(EthernetLinkTest, PollsInCycleOrderWithoutEnd) {
    StartSim();
    auto link = ConnectEthernet();
    Register(link, ConTypeEthernet, true);
    ASSERT_TRUE(WaitUntil([&] { return ReceivedCommandCodes().size() >= 13; }));
    const auto codes = ReceivedCommandCodes();
    for (std::size_t i = 0; i < 12; ++i)
        EXPECT_EQ(codes[i], PollCycle[i % 6]) << i;
    EXPECT_TRUE(link->PowerStep_Status_Received());
}

TEST_F(EthernetLinkTest, CommandHandedOverDuringACycleGoesRightAfterIt) {
    StartSim();
    auto link = ConnectEthernet();
    Register(link, ConTypeEthernet, true);
    // Hand over in the middle of a cycle.
    ASSERT_TRUE(WaitUntil([&] {
        const auto codes = ReceivedCommandCodes();
        return !codes.empty() && codes.back() == CMD_PowerSTEP01_GET_MIN_SPEED;
    }));
    link->Send_ZOLT_CMD_Command(CMD_PowerSTEP01_MOVE_F, 100, flag_DCNeedResult);
    link->Send_ZOLT_CMD_Command(CMD_PowerSTEP01_MOVE_R, 200, flag_DCNeedResult);
    ASSERT_TRUE(WaitUntil([&] {
        const auto codes = ReceivedCommandCodes();
        return std::count(codes.begin(), codes.end(), CMD_PowerSTEP01_STATUS_IN_EVENT) >= 3;
    }));
    const auto codes = ReceivedCommandCodes();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), CMD_PowerSTEP01_MOVE_F), 0)
        << "the first hand-over was replaced";
    const auto move = std::find(codes.begin(), codes.end(), CMD_PowerSTEP01_MOVE_R);
    ASSERT_NE(move, codes.end());
    EXPECT_EQ(*(move - 1), CMD_PowerSTEP01_GET_RELE);
    EXPECT_EQ(*(move + 1), CMD_PowerSTEP01_STATUS_IN_EVENT);
}

TEST_F(EthernetLinkTest, EachDirectControlAnswerCarriesTheNumberOfItsRequest) {
    StartSim();
    auto link = ConnectEthernet();
    Register(link, ConTypeEthernet, false);
    windows.Open(TWindowId::DirectControl);
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    // The second command is handed over while the first is on the wire: its
    // answer cannot reach the UI thread before the second has gone out.
    ui.Run([&] {
        first = link->Send_ZOLT_CMD_Command(CMD_PowerSTEP01_MOVE_F, 10, flag_DCNeedResult);
        ASSERT_TRUE(sim->Recorder().WaitFor(
            [](const std::vector<TRecordedFrame>& frames) {
                return std::any_of(frames.begin(), frames.end(), [](const TRecordedFrame& f) {
                    return f.Direction == TFrameDirection::Received && f.Bytes.size() == 10 &&
                           ((f.Bytes[6] >> 4) | ((f.Bytes[7] & 3) << 4)) == CMD_PowerSTEP01_MOVE_F;
                });
            },
            2s));
        second = link->Send_ZOLT_CMD_Command(CMD_PowerSTEP01_MOVE_R, 10, flag_DCNeedResult);
    });
    EXPECT_NE(first, second);
    EXPECT_TRUE(windows.WaitForCall("result DirectControl 0 " + std::to_string(first), 2s));
    EXPECT_TRUE(windows.WaitForCall("result DirectControl 0 " + std::to_string(second), 2s));
}

TEST_F(EthernetLinkTest, WithoutAskedStatusNothingFollowsAReply) {
    StartSim();
    auto link = ConnectEthernet();
    Register(link, ConTypeEthernet, false);
    link->Send_ZOLT_CMD_Command(CMD_PowerSTEP01_GET_SPEED, 0, flag_None);
    ASSERT_TRUE(WaitUntil([&] { return ReceivedCommandCodes().size() == 1; }));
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
    std::this_thread::sleep_for(10 * std::chrono::milliseconds(FastMs));
    EXPECT_EQ(ReceivedCommandCodes().size(), before);
    PollsSuspended = false;
    EXPECT_TRUE(WaitUntil([&] { return ReceivedCommandCodes().size() > before + 6; }));
}

TEST_F(EthernetLinkTest, ResultsGoToTheWaitingWindow) {
    StartSim();
    auto link = ConnectEthernet();
    Register(link, ConTypeEthernet, false);
    windows.Open(TWindowId::DirectControl);
    windows.Open(TWindowId::ProgramLoad);
    windows.Open(TWindowId::ResetController);

    // The program window gets the request's type and command with the code.
    ui.Run([&] { link->Send_ZOLT_CMD_Command(CMD_PowerSTEP01_MOVE_F, 5, flag_LPNeedResult); });
    EXPECT_TRUE(windows.WaitForCall(
        "result ProgramLoad 0 " + std::to_string(2 * 65536 + CMD_PowerSTEP01_MOVE_F), 2s));
    EXPECT_TRUE(WaitUntil([&] { return !link->NeedResult(flag_LPNeedResult); }));

    // Setting one flag clears a pending other; the direct control window
    // gets the number of the request answered.
    std::uint32_t number = 0;
    ui.Run([&] {
        link->SetNeedResult(flag_ResetNeedResult, true);
        number = link->Send_ZOLT_CMD_Command(CMD_PowerSTEP01_MOVE_F, 5, flag_DCNeedResult);
    });
    EXPECT_NE(number, 0u);
    EXPECT_TRUE(windows.WaitForCall("result DirectControl 0 " + std::to_string(number), 2s));
    EXPECT_EQ(windows.CountCalls("result ResetController"), 0u);

    // With the parameters window open the status goes to it alone, and a
    // result other than OK keeps it waiting.
    windows.Open(TWindowId::ControllerParameters);
    windows.ClearCalls();
    ui.Run([&] {
        link->Send_ZOLT_CMD_Command(CMD_PowerSTEP01_STATUS_IN_EVENT, 0, flag_CPNeedResult);
    });
    ASSERT_TRUE(windows.WaitForCall("result ControllerParameters 14 0", 2s));
    EXPECT_TRUE(link->NeedResult(flag_CPNeedResult));
    ui.Run([&] { link->Send_ZOLT_CMD_Command(CMD_PowerSTEP01_SOFT_HI_Z, 0, flag_CP2NeedResult); });
    ASSERT_TRUE(windows.WaitForCall("result ControllerParameters 0 0", 2s));
    EXPECT_TRUE(WaitUntil([&] { return !link->NeedResult(flag_CPNeedResult); }));
    ui.Run([] {});
    EXPECT_GT(windows.CountCalls("status ControllerParameters"), 0u);
    EXPECT_EQ(windows.CountCalls("status DirectControl"), 0u);
    EXPECT_EQ(windows.CountCalls("status ProgramLoad"), 0u);
}

TEST_F(EthernetLinkTest, MirrorReachesTheOpenWindows) {
    StartSim();
    windows.Open(TWindowId::DirectControl);
    auto link = ConnectEthernet();
    Register(link, ConTypeEthernet, true);
    EXPECT_TRUE(windows.WaitForCall("mirror DirectControl 0 ", 2s));
    EXPECT_TRUE(windows.WaitForCall("mirror DirectControl 3 0", 2s)); // motor at rest
    EXPECT_TRUE(windows.WaitForCall("inputs DirectControl", 2s));
    EXPECT_TRUE(windows.WaitForCall("relay DirectControl 0 off", 2s));
    EXPECT_TRUE(windows.WaitForCall("status DirectControl", 2s));
}

TEST_F(EthernetLinkTest, ProgramAndLanRequests) {
    StartSim();
    windows.Open(TWindowId::ProgramLoad);
    windows.Open(TWindowId::ChangeLAN);
    auto link = ConnectEthernet();
    Register(link, ConTypeEthernet, false);

    const std::uint32_t program[] = {(100u << 10) | (CMD_PowerSTEP01_MOVE_F << 4),
                                     CMD_PowerSTEP01_END << 4};
    EXPECT_FALSE(link->WriteProgram(4, program));
    EXPECT_FALSE(link->WriteProgram(1, {}));
    // A program whose length the frame's 16-bit length field cannot hold is
    // refused rather than sent with a wrapped length.
    EXPECT_FALSE(link->WriteProgram(1, std::vector<std::uint32_t>(MaxProgramWords + 1)));
    ASSERT_TRUE(link->WriteProgram(1, program));
    ASSERT_TRUE(windows.WaitForCall("result ProgramLoad 0 " + std::to_string(4 * 65536), 2s));
    link->ReadProgram(1);
    ASSERT_TRUE(windows.WaitForCall("word " + std::to_string(program[1]), 2s));
    EXPECT_EQ(windows.CountCalls("word " + std::to_string(program[0])), 1u);

    link->GetLanParameters();
    EXPECT_TRUE(windows.WaitForCall("lan ", 2s));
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
        sim->SetFaults(0, {});
        auto link = ConnectEthernet();
        sim->SetFaults(0, late);
        const int row = Register(link, ConTypeEthernet, true);
        const std::size_t polled = ReceivedCommandCodes().size();
        ASSERT_TRUE(WaitUntil([&] { return ReceivedCommandCodes().size() >= polled + 2 + round; }));
        ui.Run([row] { CommonDatas->DisconnectController2(row, "by the operator"); });
        ASSERT_TRUE(link->WaitFinished(5s));
        ui.Run([] {});
        EXPECT_TRUE(Logged("disconnected by the operator", "bench"));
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
    sim.reset();
    TLan_Parameters address;
    address.ip = {127, 0, 0, 1};
    address.port = port;
    auto link = MakeEthernetLink(address, SimPassword);
    made.push_back(link);
    link->SocketConnect();
    ASSERT_TRUE(link->WaitFinished(5s));
    const std::string name = "127.0.0.1: " + std::to_string(port);
    EXPECT_EQ(link->ControllerName(), name);
    EXPECT_TRUE(Logged(Lang.GetLangAddF(TextConnectionError), name, LogStatusError));
}

TEST_F(EthernetLinkTest, ByteDumpsMaskThePassword) {
    StartSim();
    TLan_Parameters address;
    address.ip = {127, 0, 0, 1};
    address.port = sim->Endpoints().front().Port;
    auto link = TEthernetConnection::Create(0, address, SimPassword);
    made.push_back(link);
    link->AskedAllData = true;
    link->SocketConnect();
    ASSERT_TRUE(WaitUntil([&] { return link->SocketActionMode() == SocketActionModeWait; }));
    ASSERT_TRUE(WaitUntil([&] { return link->SocketConnected(); }));
    link->SocketAuthorize();
    ASSERT_TRUE(WaitUntil([&] { return link->SocketAuthorized() == 1; }));
    EXPECT_TRUE(Logged("send[3]=7C", link->ControllerName()));
    for (int i = 6; i < 14; ++i)
        EXPECT_TRUE(Logged("send[" + std::to_string(i) + "]=**", link->ControllerName())) << i;
    EXPECT_TRUE(Logged("Read[8]=01", link->ControllerName())); // the OK_ACCESS code
}

} // namespace
