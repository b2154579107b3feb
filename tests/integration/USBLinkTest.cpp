#include "integration/LinkFixture.h"

#include <gmock/gmock.h>

using namespace std::chrono_literals;

namespace {

class USBLinkTest : public LinkFixture {
protected:
    void SetUp() override {
        LinkFixture::SetUp();
        StartSim(CSVersion, true);
    }
};

TEST_F(USBLinkTest, AuthorisesThroughTheNumberedPort) {
    auto link = ConnectUSB();
    EXPECT_EQ(link->SocketAuthorized(), 1);
    EXPECT_EQ(link->ControllerName(), "COM5");
    EXPECT_TRUE(windows.WaitForCall("authorization 178", 2s));
    EXPECT_TRUE(Logged("access OK", "COM5", LogStatusNormal));
    EXPECT_EQ(Received().front().Bytes[2], CODE_CMD_REQUEST);
}

TEST_F(USBLinkTest, RefusedPassword) {
    auto link = ConnectUSB("0000000000000002");
    EXPECT_EQ(link->SocketAuthorized(), 0);
    EXPECT_TRUE(windows.WaitForCall("authorization 179", 2s));
}

TEST_F(USBLinkTest, DoesNotPollUntilAskedAndThenPollsInOrder) {
    auto link = ConnectUSB();
    std::this_thread::sleep_for(10 * std::chrono::milliseconds(FastMs));
    EXPECT_TRUE(ReceivedCommandCodes().empty());
    Register(link, ConTypeUSB, true);
    ASSERT_TRUE(WaitUntil([&] { return ReceivedCommandCodes().size() >= 6; }));
    EXPECT_EQ(ReceivedCommandCodes()[0], CMD_PowerSTEP01_STATUS_IN_EVENT);
    EXPECT_EQ(ReceivedCommandCodes()[5], CMD_PowerSTEP01_GET_RELE);
}

TEST_F(USBLinkTest, ReplyInSeveralChunksAndEscapedBytes) {
    auto link = ConnectUSB();
    Register(link, ConTypeUSB, false);
    windows.Open(TWindowId::DirectControl);
    TSimFaults faults;
    faults.SplitReplyMs = 2;
    sim->SetFaults(0, faults);
    // Enough commands that checksums and identifications meet the markers.
    for (int i = 0; i < 12; ++i) {
        windows.ClearCalls();
        std::uint32_t number = 0;
        ui.Run([&] {
            number = link->Send_ZOLT_CMD_Command(CMD_PowerSTEP01_SET_RELE, 0, flag_DCNeedResult);
        });
        ASSERT_TRUE(windows.WaitForCall("result DirectControl 0 " + std::to_string(number), 2s))
            << i;
    }
    EXPECT_GE(sim->FaultCounters(0).Split, 12u);
    EXPECT_FALSE(link->Terminated());
}

TEST_F(USBLinkTest, UnansweredPollIsLoggedAndPollingGoesOn) {
    auto link = ConnectUSB();
    const int row = Register(link, ConTypeUSB, true);
    ASSERT_TRUE(WaitUntil([&] { return ReceivedCommandCodes().size() >= 3; }));
    TSimFaults faults;
    faults.StopAnsweringAfter = 1;
    sim->SetFaults(0, faults);
    ASSERT_TRUE(WaitUntil([&] { return Logged("Received data length error", "COM5", 2); }));
    const auto cycleStarts = [&] {
        const auto codes = ReceivedCommandCodes();
        return std::count(codes.begin(), codes.end(), CMD_PowerSTEP01_STATUS_IN_EVENT);
    };
    const auto before = cycleStarts();
    EXPECT_TRUE(WaitUntil([&] { return cycleStarts() >= before + 2; }));
    EXPECT_FALSE(link->Terminated());
    EXPECT_EQ(ArrayControllers.Get(static_cast<std::size_t>(row))->ConType, ConTypeUSB);
}

TEST_F(USBLinkTest, StalledWriteDisconnects) {
    auto link = ConnectUSB();
    const int row = Register(link, ConTypeUSB, false);
    TSimFaults faults;
    faults.StallWriteEvery = 1;
    faults.StallWriteMs = 5000;
    sim->SetFaults(0, faults);
    // The first reply arms the stall; the large frames after it cannot get through.
    link->Send_ZOLT_CMD_Command(CMD_PowerSTEP01_GET_SPEED, 0, flag_None);
    ASSERT_TRUE(WaitUntil([&] { return sim->FaultCounters(0).StalledWrites > 0; }));
    std::vector<std::uint32_t> program(16000, CMD_PowerSTEP01_SET_WAIT << 4);
    for (int i = 0; i < 4 && !link->Terminated(); ++i) {
        link->WriteProgram(0, program);
        WaitUntil([&] { return link->Terminated(); }, 1500ms);
    }
    ASSERT_TRUE(link->WaitFinished(5s));
    EXPECT_TRUE(Logged("disconnected : connection error", "bench"));
    EXPECT_EQ(ArrayControllers.Get(static_cast<std::size_t>(row))->ConType, ConTypeDisconnected);
}

} // namespace
