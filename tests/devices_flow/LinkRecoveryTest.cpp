// Links that come back, against the in-process virtual controller on
// 127.0.0.1: the controller goes away and comes back on the same port.

#include "devices_flow/FlowFixture.h"

#include "base/Lang.h"
#include "base/TextNumbers.h"
#include "devices/LinkRecovery.h"
#include "link/LinkManager.h"

using namespace std::chrono_literals;

class LinkRecoveryTest : public FlowFixture {
protected:
    void SetUp() override {
        FlowFixture::SetUp();
        flow.emplace(numbering.get());
        ui.Run([&] {
            recovery = std::make_unique<TLinkRecovery>(
                numbering.get(), TLinkRecovery::TPauses{20ms, 40ms, 80ms}, 3s);
            // As the main window wires its connect window's flow.
            flow->OnReconnectable = [this](const TControllerId& controller,
                                           const TRecoveryTarget& target) {
                recovery->Watch(controller, target);
            };
            flow->OnAbort = [this] { recovery->StopAll(); };
            LinkManager().OnControllerDisconnected = [this](int row, bool lost) {
                recovery->Disconnected(row, lost);
            };
        });
    }
    void TearDown() override {
        ui.Run([&] {
            LinkManager().OnControllerDisconnected = nullptr;
            recovery.reset();
        });
        FlowFixture::TearDown();
    }

    // Ticks the recovery on the UI thread until done() holds there.
    bool RecoverUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 15s) {
        return WaitUntil(
            [&] {
                return OnUi([&] {
                    recovery->Tick();
                    return done();
                });
            },
            timeout);
    }

    // Connects the simulator's controller with the reconnect option; its identity.
    TControllerId ConnectWatched() {
        StartSim();
        port = SimTcpPort();
        TConnectRequest request = EthernetRequest();
        request.Reconnect = true;
        const TControllerId controller =
            LinkManager().ControllerOfRow(ConnectThroughFlow(*flow, request));
        EXPECT_FALSE(controller.Empty());
        EXPECT_TRUE(CommonDatas->ConnectionProp.Reconnect);
        EXPECT_TRUE(OnUi([&] { return recovery->Watched(controller); }));
        return controller;
    }

    void RestartSimOnSamePort() {
        TSimServerConfig config;
        config.TcpAddress = {"127.0.0.1", port};
        config.Controller.Password = PasswordBlock(SimPassword);
        sim = std::make_unique<TSimServer>(config);
        std::string error;
        ASSERT_TRUE(sim->Start(error)) << error;
    }

    static bool Connected(int row) {
        const auto entry = LinkManager().Row(row);
        return entry && entry->ConType == ConTypeEthernet;
    }
    static bool Connected(const TControllerId& controller) {
        return Connected(LinkManager().RowOf(controller));
    }

    std::unique_ptr<TLinkRecovery> recovery;
    std::optional<TConnectFlow> flow;
    std::uint16_t port = 0;
};

TEST_F(LinkRecoveryTest, ALostLinkComesBackWhenTheControllerDoes) {
    const TControllerId controller = ConnectWatched();
    const int row = LinkManager().RowOf(controller);
    ASSERT_GE(row, 0);

    sim->Stop();
    ASSERT_TRUE(RecoverUntil([&] {
        return !Connected(row) && recovery->Attempts(controller) >= 3;
    })) << "the link is lost and attempts go on while the controller is away";
    const std::string attempt = Lang.GetLangAddF(TextReconnectAttempt);
    const std::string name = "Ethernet: 127.0.0.1:" + std::to_string(port);
    EXPECT_TRUE(Logged(attempt + " 1", name));
    EXPECT_TRUE(Logged(attempt + " 2", name));
    EXPECT_EQ(OnUi([&] { return recovery->Pause(2); }), 40ms);
    EXPECT_EQ(OnUi([&] { return recovery->Pause(9); }), 80ms) << "the last pause repeats";

    RestartSimOnSamePort();
    ASSERT_TRUE(
        RecoverUntil([&] { return Connected(controller) && !recovery->Recovering(controller); }));
    EXPECT_TRUE(OnUi([&] { return recovery->Watched(controller); })) << "and is watched again";
    const auto link = OnUi([&] { return LinkManager().Find(controller); });
    ASSERT_TRUE(link);
    EXPECT_EQ(link->SocketAuthorized(), 1);
    EXPECT_TRUE(WaitUntil([&] { return CountCode(CMD_PowerSTEP01_GET_SPEED) > 1; }))
        << "polling runs on the new link";
}

TEST_F(LinkRecoveryTest, AControllerBackInAnotherRowIsStillWatchedUnderItsIdentity) {
    const TControllerId lost = ConnectWatched();
    const int row = LinkManager().RowOf(lost);
    ASSERT_GE(row, 0);
    sim->Stop();
    ASSERT_TRUE(RecoverUntil([&] { return !Connected(row) && recovery->Recovering(lost); }));

    // Meanwhile another controller, also to come back when lost, takes the row.
    TSimServerConfig config;
    config.TcpAddress = {"127.0.0.1", 0};
    config.Controller.Password = PasswordBlock(SimPassword);
    TSimServer other(config);
    std::string error;
    ASSERT_TRUE(other.Start(error)) << error;
    TConnectRequest request = EthernetRequest();
    request.Lan.Port = std::to_string(other.Endpoints().front().Port);
    request.Reconnect = true;
    ASSERT_EQ(ConnectThroughFlow(*flow, request), row);
    const TControllerId newcomer = LinkManager().ControllerOfRow(row);
    EXPECT_NE(newcomer, lost);
    EXPECT_TRUE(OnUi([&] { return recovery->Watched(newcomer) && recovery->Recovering(lost); }));

    RestartSimOnSamePort();
    ASSERT_TRUE(RecoverUntil([&] { return Connected(lost) && !recovery->Recovering(lost); }));
    EXPECT_NE(LinkManager().RowOf(lost), row);
    EXPECT_TRUE(OnUi([&] { return recovery->Watched(lost) && recovery->Watched(newcomer); }));
    const auto link = OnUi([&] { return LinkManager().Find(lost); });
    ASSERT_TRUE(link);
    EXPECT_EQ(link->SocketAuthorized(), 1);

    // The operator disconnecting the newcomer forgets it alone.
    ui.Run([&] { LinkManager().DisconnectController2(row, "by user"); });
    EXPECT_TRUE(OnUi([&] { return recovery->Watched(lost) && !recovery->Watched(newcomer); }));
}

TEST_F(LinkRecoveryTest, DisconnectOrAbortDuringThePausesEndsTheRecovery) {
    for (const bool abort : {false, true}) {
        SCOPED_TRACE(abort ? "Abort" : "Disconnect");
        const TControllerId controller = ConnectWatched();
        const int row = LinkManager().RowOf(controller);
        ASSERT_GE(row, 0);
        // Long pauses from here: the test acts inside the first one.
        ui.Run([&] {
            recovery =
                std::make_unique<TLinkRecovery>(numbering.get(), TLinkRecovery::TPauses{30s}, 3s);
            TRecoveryTarget target;
            target.Lan.ip = {127, 0, 0, 1};
            target.Lan.port = port;
            target.Password = SimPassword;
            recovery->Watch(controller, target);
        });
        sim->Stop();
        ASSERT_TRUE(RecoverUntil([&] { return recovery->Recovering(controller); }));
        ui.Run([&] {
            if (abort)
                flow->Abort();
            else
                LinkManager().DisconnectController2(row, "by user");
        });
        EXPECT_FALSE(OnUi([&] { return recovery->Recovering(controller); }));
        RestartSimOnSamePort();
        const std::size_t sessions = Received().size();
        ui.Run([&] { recovery->Tick(TLinkRecovery::TClock::now() + 1h); });
        EXPECT_EQ(OnUi([&] { return recovery->Attempts(controller); }), 0);
        EXPECT_FALSE(Connected(row));
        EXPECT_EQ(Received().size(), sessions) << "nothing connects to the controller";
        sim->Stop();
        sim.reset();
    }
}

TEST_F(LinkRecoveryTest, WithoutTheOptionALostLinkStaysDown) {
    StartSim();
    const int row = ConnectThroughFlow(*flow, EthernetRequest());
    ASSERT_GE(row, 0);
    const TControllerId controller = LinkManager().ControllerOfRow(row);
    EXPECT_FALSE(OnUi([&] { return recovery->Watched(controller); }));
    sim->Stop();
    ASSERT_TRUE(RecoverUntil([&] { return !Connected(row); }));
    EXPECT_FALSE(OnUi([&] { return recovery->Recovering(controller); }));
}
