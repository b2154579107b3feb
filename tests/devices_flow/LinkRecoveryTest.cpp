// Links that come back, against the in-process virtual controller on
// 127.0.0.1: the controller goes away and comes back on the same port.

#include "devices_flow/FlowFixture.h"

#include "base/Lang.h"
#include "base/TextNumbers.h"
#include "devices/LinkRecovery.h"

using namespace std::chrono_literals;

class LinkRecoveryTest : public FlowFixture {
protected:
    void SetUp() override {
        FlowFixture::SetUp();
        flow.emplace(numbering.get());
        ui.Run([&] {
            recovery = std::make_unique<TLinkRecovery>(
                numbering.get(), TLinkRecovery::TPauses{20ms, 40ms, 80ms}, 3s);
            LinkRecovery = recovery.get();
            CommonDatas->OnControllerDisconnected = [this](int row, bool lost) {
                recovery->Disconnected(row, lost);
            };
        });
    }
    void TearDown() override {
        ui.Run([&] {
            CommonDatas->OnControllerDisconnected = nullptr;
            LinkRecovery = nullptr;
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

    int ConnectWatched() {
        StartSim();
        port = SimTcpPort();
        TConnectRequest request = EthernetRequest();
        request.Reconnect = true;
        const int row = ConnectThroughFlow(*flow, request);
        EXPECT_TRUE(CommonDatas->ConnectionProp.Reconnect);
        EXPECT_TRUE(OnUi([&] { return recovery->Watched(row); }));
        return row;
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
        const auto entry = ArrayControllers.Get(static_cast<std::size_t>(row));
        return entry && entry->ConType == ConTypeEthernet;
    }

    std::unique_ptr<TLinkRecovery> recovery;
    std::optional<TConnectFlow> flow;
    std::uint16_t port = 0;
};

TEST_F(LinkRecoveryTest, ALostLinkComesBackWhenTheControllerDoes) {
    const int row = ConnectWatched();
    ASSERT_GE(row, 0);

    sim->Stop();
    ASSERT_TRUE(RecoverUntil([&] { return !Connected(row) && recovery->Attempts(row) >= 3; }))
        << "the link is lost and attempts go on while the controller is away";
    const std::string attempt = Lang.GetLangAddF(TextReconnectAttempt);
    const std::string name = "Ethernet: 127.0.0.1:" + std::to_string(port);
    EXPECT_TRUE(Logged(attempt + " 1", name));
    EXPECT_TRUE(Logged(attempt + " 2", name));
    EXPECT_EQ(OnUi([&] { return recovery->Pause(2); }), 40ms);
    EXPECT_EQ(OnUi([&] { return recovery->Pause(9); }), 80ms) << "the last pause repeats";

    RestartSimOnSamePort();
    int back = -1;
    ASSERT_TRUE(RecoverUntil([&] {
        for (std::size_t i = 0; i < ArrayControllers.size(); ++i)
            if (Connected(static_cast<int>(i)))
                back = static_cast<int>(i);
        return back >= 0 && !recovery->Recovering(row);
    }));
    EXPECT_TRUE(OnUi([&] { return recovery->Watched(back); })) << "and is watched again";
    const auto link = OnUi([&] {
        const Tcontroller entry = *ArrayControllers.Get(static_cast<std::size_t>(back));
        return ArrayEthernet.Get(static_cast<std::size_t>(entry.ConNum)).value_or(nullptr);
    });
    ASSERT_TRUE(link);
    EXPECT_EQ(link->SocketAuthorized(), 1);
    EXPECT_TRUE(WaitUntil([&] { return CountCode(CMD_PowerSTEP01_GET_SPEED) > 1; }))
        << "polling runs on the new link";
}

TEST_F(LinkRecoveryTest, DisconnectOrAbortDuringThePausesEndsTheRecovery) {
    for (const bool abort : {false, true}) {
        SCOPED_TRACE(abort ? "Abort" : "Disconnect");
        const int row = ConnectWatched();
        ASSERT_GE(row, 0);
        // Long pauses from here: the test acts inside the first one.
        ui.Run([&] {
            recovery =
                std::make_unique<TLinkRecovery>(numbering.get(), TLinkRecovery::TPauses{30s}, 3s);
            LinkRecovery = recovery.get();
            TRecoveryTarget target;
            target.Lan.ip = {127, 0, 0, 1};
            target.Lan.port = port;
            target.Password = SimPassword;
            LinkRecovery->Watch(row, target);
        });
        sim->Stop();
        ASSERT_TRUE(RecoverUntil([&] { return recovery->Recovering(row); }));
        ui.Run([&] {
            if (abort)
                flow->Abort();
            else
                CommonDatas->DisconnectController2(row, "by user");
        });
        EXPECT_FALSE(OnUi([&] { return recovery->Recovering(row); }));
        RestartSimOnSamePort();
        const std::size_t sessions = Received().size();
        ui.Run([&] { recovery->Tick(TLinkRecovery::TClock::now() + 1h); });
        EXPECT_EQ(OnUi([&] { return recovery->Attempts(row); }), 0);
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
    EXPECT_FALSE(OnUi([&] { return recovery->Watched(row); }));
    sim->Stop();
    ASSERT_TRUE(RecoverUntil([&] { return !Connected(row); }));
    EXPECT_FALSE(OnUi([&] { return recovery->Recovering(row); }));
}
