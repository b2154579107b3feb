/*
 * Checks a USB link from end to end over a pseudo-terminal: authorisation, polling, a stalled
 * write and a flood of garbage. Each test starts with a running controller behind COM5 and
 * connects to it, most through ConnectUSB. Faults are set only after the connection stands, so
 * that they strike an established link. Results are read from the link, the log, the notices and
 * the simulator's own counters.
 */
#include "integration/LinkFixture.h"
#include "link/LinkManager.h"

#include "link/SerialTransport.h"

#include <gmock/gmock.h>

using namespace std::chrono_literals;

namespace {

class USBLinkTest : public LinkFixture {
protected:
    void SetUp() override {
        LinkFixture::SetUp();
        // The pseudo-terminal is off by default, and without it COM5 would lead nowhere.
        StartSim(CSVersion, true);
    }
};

TEST_F(USBLinkTest, AuthorisesThroughTheNumberedPort) {
    auto link = ConnectUSB();
    EXPECT_EQ(link->SocketAuthorized(), 1);
    EXPECT_EQ(link->ControllerName(), "COM5");
    EXPECT_TRUE(notices.WaitForCall("verdict 178", 2s));
    EXPECT_TRUE(Logged("access OK", "COM5", LogStatusNormal));
    EXPECT_EQ(Received().front().Bytes[2], CODE_CMD_REQUEST);
}

TEST_F(USBLinkTest, RefusedPassword) {
    auto link = ConnectUSB("0000000000000002");
    EXPECT_EQ(link->SocketAuthorized(), 0);
    EXPECT_TRUE(notices.WaitForCall("verdict 179", 2s));
}

TEST_F(USBLinkTest, DoesNotPollUntilAskedAndThenPollsInOrder) {
    auto link = ConnectUSB();
    // Silence has to last to mean something, hence ten times FastMs before the check for no
    // commands.
    std::this_thread::sleep_for(10 * std::chrono::milliseconds(FastMs));
    EXPECT_TRUE(ReceivedCommandCodes().empty());
    Register(link, ConTypeUSB, true);
    // Six codes must be there before the first and the sixth are indexed below.
    ASSERT_TRUE(WaitUntil([&] { return ReceivedCommandCodes().size() >= 6; }));
    EXPECT_EQ(ReceivedCommandCodes()[0], CMD_PowerSTEP01_STATUS_IN_EVENT);
    EXPECT_EQ(ReceivedCommandCodes()[5], CMD_PowerSTEP01_GET_RELE);
}

TEST_F(USBLinkTest, StalledWriteDisconnects) {
    auto link = ConnectUSB();
    const int row = Register(link, ConTypeUSB, false);
    TSimFaults faults;
    faults.StallWriteEvery = 1;
    faults.StallWriteMs = 5000;
    sim->SetFaults(0, faults);
    // The first reply arms the stall; the large frames after it cannot get through.
    link->SendCommand(CMD_PowerSTEP01_GET_SPEED, 0);
    ASSERT_TRUE(WaitUntil([&] { return sim->FaultCounters(0).StalledWrites > 0; }));
    std::vector<std::uint32_t> program(ProgramMaxWords, CMD_PowerSTEP01_SET_WAIT << 4);
    // Buffers on the way may swallow the first programs whole, so up to four are sent, until one
    // gets stuck and ends the link.
    for (int i = 0; i < 4 && !link->Terminated(); ++i) {
        link->WriteProgram(0, program);
        WaitUntil([&] { return link->Terminated(); }, 1500ms);
    }
    ASSERT_TRUE(link->WaitFinished(5s));
    ui.Run([] {}); // its end, told to the UI thread
    EXPECT_TRUE(Logged("disconnected : connection error", "bench", LogStatusError));
    // The row outlives its link and shows the disconnection.
    EXPECT_EQ(LinkManager().Row(row)->ConType, ConTypeDisconnected);
}

TEST_F(USBLinkTest, ABabblingControllerCannotGrowWhatTheStationHolds) {
    // The link runs over a port of the test's, so the test sees what it holds.
    TComPort port(numbering.get());
    port.SetComNumber(5);
    ASSERT_TRUE(port.Open());
    // The transport is attached before the reader is set going, so there is a place for the first
    // byte that arrives.
    auto transport = std::make_shared<TSerialTransport>(port);
    port.SetReadActive(true);
    auto link = TUSBConnection::Create(5, SimPassword, transport);
    LinkManager().Adopt(link);
    link->SocketConnect();
    ASSERT_TRUE(WaitUntil([&] { return link->SocketConnected(); }));
    TSimFaults faults;
    faults.BabbleEveryMs = 1;
    sim->SetFaults(0, faults);

    // Polling off: nobody reads what comes.
    const std::uint64_t enough = 3 * TSerialTransport::ReceiveLimit;
    // Three times the limit has been sent by now, so a store without a bound would stand well
    // above it.
    ASSERT_TRUE(WaitUntil([&] { return sim->FaultCounters(0).BabbledBytes > enough; }, 30s));
    EXPECT_LE(transport->Waiting(), TSerialTransport::ReceiveLimit);

    // Polling on: the link reads through the garbage.
    Register(link, ConTypeUSB, true);
    // The counter runs on from the first phase, so the new goal is set from its present value:
    // another three limits of garbage must pass while polling.
    const std::uint64_t later = sim->FaultCounters(0).BabbledBytes + enough;
    ASSERT_TRUE(WaitUntil([&] { return sim->FaultCounters(0).BabbledBytes > later; }, 30s));
    EXPECT_LE(transport->Waiting(), TSerialTransport::ReceiveLimit);
    EXPECT_FALSE(link->Terminated());

    link->DoCloseSocket();
    // The link uses the port through its transport, so it must have finished before the port is
    // closed and goes out of scope.
    ASSERT_TRUE(link->WaitFinished(5s));
    ui.Run([] {}); // its end, told to the UI thread
    port.Close();
}

} // namespace
