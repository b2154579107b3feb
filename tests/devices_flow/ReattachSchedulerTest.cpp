// Attempts to connect controllers again, several at once, against virtual
// controllers on 127.0.0.1: some answer, some are silent (they take the
// connection and hold every reply back for an hour), and one port is closed.

#include "devices_flow/FlowFixture.h"

#include "base/Lang.h"
#include "base/TextNumbers.h"
#include "devices/ReattachScheduler.h"
#include "link/LinkManager.h"

#include <algorithm>

using namespace std::chrono_literals;

namespace {

using TClock = TReattachScheduler::TClock;
using TKey = TReattachScheduler::TKey;
using TPlan = TReattachScheduler::TPlan;

struct TFailed {
    TKey Key = 0;
    std::string Why;
    std::optional<std::chrono::milliseconds> Next;
};

class ReattachSchedulerTest : public FlowFixture {
protected:
    void SetUp() override {
        FlowFixture::SetUp();
        // A reply may take this long to begin. A silent controller holds its
        // attempt twice as long (the greeting, then the authorisation); an
        // answering one is through soon after the first.
        SocketReadDelay = 1500;
    }
    void TearDown() override {
        ui.Run([&] { scheduler.reset(); });
        if (controllers)
            controllers->Stop();
        FlowFixture::TearDown();
    }

    // `count` controllers on free ports; the first `silent` of them never answer.
    void StartControllers(int count, int silent) {
        TSimServerConfig config;
        config.Controllers = count;
        config.TcpAddress = {"127.0.0.1", 0};
        config.Controller.Password = PasswordBlock(SimPassword);
        controllers = std::make_unique<TSimServer>(config);
        std::string error;
        ASSERT_TRUE(controllers->Start(error)) << error;
        TSimFaults held;
        held.ReplyDelayMs = 3600 * 1000;
        for (int i = 0; i < silent; ++i)
            controllers->SetFaults(i, held);
    }
    TRecoveryTarget Controller(int index) const {
        return Target(controllers->Endpoints()[static_cast<std::size_t>(index)].Port);
    }
    static TRecoveryTarget Target(std::uint16_t port) {
        TRecoveryTarget target;
        target.Lan.ip = {127, 0, 0, 1};
        target.Lan.port = port;
        target.Password = SimPassword;
        return target;
    }

    void Make(std::size_t bound, std::chrono::milliseconds limit = 8s,
              TReattachScheduler::TPauses pauses = {20ms, 40ms, 80ms}) {
        ui.Run([&] {
            scheduler = std::make_unique<TReattachScheduler>(numbering.get(), pauses, limit, bound);
            scheduler->OnAccepted = [this](TKey key, const TControllerId& controller,
                                           const TRecoveryTarget&) {
                accepted.emplace_back(key, controller);
            };
            scheduler->OnFailed = [this](TKey key, const TRecoveryTarget&, const std::string& why,
                                         std::optional<std::chrono::milliseconds> next) {
                failed.push_back({key, why, next});
            };
        });
    }

    // Ticks on the UI thread (there). The link manager keeps a closed link
    // until its thread has ended, so the runtime waits for every one.
    void Tick(TClock::time_point at) { scheduler->Tick(at); }
    void TickAt(TClock::time_point at) {
        ui.Run([&] { Tick(at); });
    }
    // Ticks at `at` (the clock stands: no pause and no attempt limit runs
    // out) until done() holds on the UI thread.
    bool TickUntil(TClock::time_point at, const std::function<bool()>& done) {
        return WaitUntil(
            [&] {
                return OnUi([&] {
                    Tick(at);
                    return done();
                });
            },
            8s);
    }
    bool Attempting(TKey key) {
        return OnUi([&] { return scheduler->Attempting(key); });
    }
    // The links open now.
    static int Links() {
        const auto links = LinkManager().Links();
        return static_cast<int>(std::count_if(links.begin(), links.end(),
                                              [](const auto& link) { return !link->Terminated(); }));
    }

    std::unique_ptr<TSimServer> controllers;
    std::unique_ptr<TReattachScheduler> scheduler;
    std::vector<std::pair<TKey, TControllerId>> accepted;
    std::vector<TFailed> failed;
};

TEST_F(ReattachSchedulerTest, AtMostTheBoundAttemptAtOnceAndAFreedPlaceIsTakenInTheSameTick) {
    StartControllers(3, 3);
    Make(2, 3s);
    const TClock::time_point start = TClock::now();
    ui.Run([&] {
        for (int i = 0; i < 3; ++i)
            scheduler->Add(static_cast<TKey>(i + 1), Controller(i), TPlan::Once, start);
    });
    TickAt(start);
    EXPECT_EQ(OnUi([&] { return scheduler->Running(); }), 2u);
    EXPECT_TRUE(Attempting(1) && Attempting(2));
    EXPECT_FALSE(Attempting(3)) << "the third waits for a place";
    EXPECT_EQ(Links(), 2);

    // The two reach their limit together; the third begins in that tick.
    TickAt(start + 3s);
    ASSERT_EQ(failed.size(), 2u);
    for (const TFailed& failure : failed) {
        EXPECT_EQ(failure.Why, Lang.GetLangAddF(TextAccessTimeout));
        EXPECT_FALSE(failure.Next) << "planned once";
    }
    EXPECT_TRUE(Attempting(3));
    EXPECT_FALSE(OnUi([&] { return scheduler->Scheduled(1) || scheduler->Scheduled(2); }));
    EXPECT_EQ(Links(), 1) << "the failed attempts closed their links";
}

TEST_F(ReattachSchedulerTest, ASilentControllerDelaysNoOther) {
    StartControllers(2, 1);
    Make(TReattachScheduler::DefaultBound);
    ui.Run([&] {
        scheduler->Add(1, Controller(0), TPlan::AtOnce); // silent, and first
        scheduler->Add(2, Controller(1), TPlan::AtOnce);
    });
    ASSERT_TRUE(WaitUntil([&] {
        return OnUi([&] {
            Tick(TClock::now());
            return !accepted.empty();
        });
    }));
    EXPECT_EQ(accepted.front().first, 2u);
    EXPECT_TRUE(failed.empty());
    EXPECT_TRUE(Attempting(1)) << "the silent one is still waiting for its answer";
    const auto link = OnUi([&] { return LinkManager().Find(accepted.front().second); });
    ASSERT_TRUE(link);
    EXPECT_EQ(link->SocketAuthorized(), 1);
}

TEST_F(ReattachSchedulerTest, ThePausesGrowAndTheLastRepeats) {
    // A port nobody listens on any more: each attempt fails at once.
    StartControllers(1, 0);
    const TRecoveryTarget closed = Controller(0);
    controllers->Stop();
    Make(TReattachScheduler::DefaultBound);
    struct Case {
        TPlan plan;
        std::vector<std::chrono::milliseconds> pauses; // before each attempt, from the first
    };
    const Case cases[] = {
        {TPlan::AfterPause, {20ms, 40ms, 80ms, 80ms, 80ms}},
        {TPlan::AtOnce, {0ms, 20ms, 40ms, 80ms, 80ms}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plan == TPlan::AtOnce ? "at once" : "after a pause");
        failed.clear();
        TClock::time_point at = TClock::now();
        ui.Run([&] { scheduler->Add(7, closed, c.plan, at); });
        for (std::size_t i = 0; i < c.pauses.size(); ++i) {
            if (c.pauses[i] > 0ms) {
                TickAt(at + c.pauses[i] - 1ms);
                EXPECT_FALSE(Attempting(7)) << "attempt " << i + 1 << " waits its pause";
            }
            at += c.pauses[i];
            TickAt(at);
            ASSERT_TRUE(Attempting(7)) << "attempt " << i + 1;
            EXPECT_EQ(OnUi([&] { return scheduler->Attempts(7); }), static_cast<int>(i + 1));
            ASSERT_TRUE(TickUntil(at, [&] { return failed.size() == i + 1; }));
            EXPECT_EQ(failed.back().Why, Lang.GetLangAddF(TextConnectionError));
            if (i + 1 < c.pauses.size()) {
                EXPECT_EQ(failed.back().Next, c.pauses[i + 1]);
            }
        }
        ui.Run([&] { scheduler->Remove(7); });
    }
}

TEST_F(ReattachSchedulerTest, RemoveAndStopAllEndTheAttemptsAndTheirLinks) {
    StartControllers(3, 3);
    Make(TReattachScheduler::DefaultBound);
    const TClock::time_point start = TClock::now();
    ui.Run([&] {
        for (int i = 0; i < 3; ++i)
            scheduler->Add(static_cast<TKey>(i + 1), Controller(i), TPlan::AtOnce, start);
    });
    TickAt(start);
    EXPECT_EQ(OnUi([&] { return scheduler->Running(); }), 3u);
    EXPECT_EQ(Links(), 3);

    ui.Run([&] { scheduler->Remove(2); });
    EXPECT_FALSE(Attempting(2));
    EXPECT_FALSE(OnUi([&] { return scheduler->Scheduled(2); }));
    EXPECT_TRUE(Attempting(1) && Attempting(3));
    EXPECT_EQ(Links(), 2);

    ui.Run([&] { scheduler->StopAll(); });
    EXPECT_TRUE(OnUi([&] { return scheduler->Empty() && scheduler->Running() == 0; }));
    EXPECT_EQ(Links(), 0);
    TickAt(start + 1h);
    EXPECT_EQ(OnUi([&] { return scheduler->Running(); }), 0u) << "nothing begins again";
    EXPECT_TRUE(failed.empty() && accepted.empty()) << "and nothing is told";
}

} // namespace
