// xqj-bridge as a site runs it: a real broker with passwords and an ACL,
// virtual controllers on loopback TCP, the bridge as a child process.

#include "bridge/BrokerFixture.h"

#include "protocol/CommandCodes.h"
#include "support/Wait.h"

#include <algorithm>

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

class BridgeBrokerTest : public BrokerFixture {
protected:
    // A broker, `count` controllers and the bridge, and a probe that has seen
    // every controller connected.
    std::unique_ptr<TMqttProbe> Site(int count, TBridgeStart start = {}) {
        StartBroker();
        StartSims(count);
        start.Controllers = count;
        StartBridge(start);
        auto probe = LineProbe();
        for (int i = 0; i < count; ++i)
            EXPECT_TRUE(probe->WaitFor(Topic(i, "state"), [](const std::string& payload) {
                return Has(payload, "connection", "connected") && Has(payload, "relay", false);
            })) << BridgeLog();
        return probe;
    }

    static bool Online(const std::string& payload) { return payload == "online"; }
    static bool Offline(const std::string& payload) { return payload == "offline"; }

    int Count(int index, int code) const {
        const auto codes = ReceivedCodes(index);
        return static_cast<int>(std::count(codes.begin(), codes.end(), code));
    }
};

TEST_F(BridgeBrokerTest, EachControllersStateAndAvailabilityAreRetained) {
    auto probe = Site(2);
    EXPECT_TRUE(probe->WaitFor("site/_bridges/bridge-test/availability", Online));
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(probe->WaitFor(Topic(i, "availability"), Online));

    // A dashboard that comes later finds them on the broker.
    auto late = LineProbe("late");
    for (int i = 0; i < 2; ++i) {
        const auto state = late->WaitFor(Topic(i, "state"), [](const std::string& payload) {
            return Has(payload, "connection", "connected");
        });
        ASSERT_TRUE(state);
        EXPECT_TRUE(state->Retained);
        const json fields = json::parse(state->Payload);
        EXPECT_EQ(fields.value("live", false), true) << fields;
        for (const char* key : {"status_word", "hiz", "motion", "abs_position", "speed",
                                "inputs_state", "relay", "time_us", "age_ms"})
            EXPECT_TRUE(fields.contains(key)) << key;
        const auto availability = late->WaitFor(Topic(i, "availability"), Online);
        ASSERT_TRUE(availability);
        EXPECT_TRUE(availability->Retained);
    }
}

TEST_F(BridgeBrokerTest, ACommandGoesToItsControllerAndIsAnsweredOnce) {
    auto probe = Site(2);
    const json moved = Request(*probe, 1, {{"id", "move-1"}, {"send", "MOVE_F"}, {"data", 2400}});
    EXPECT_EQ(moved["outcome"], "answered") << moved;
    EXPECT_EQ(moved["result"], "OK");
    EXPECT_EQ(Count(1, CMD_PowerSTEP01_MOVE_F), 1);
    EXPECT_EQ(Count(0, CMD_PowerSTEP01_MOVE_F), 0) << "only the named controller moves";
    // The motor goes on its way and the state tells it.
    EXPECT_TRUE(probe->WaitFor(Topic(1, "state"), [](const std::string& payload) {
        const json state = json::parse(payload);
        return state.value("abs_position", 0) > 0;
    }));

    const json speed = Request(*probe, 1, {{"id", 42}, {"send", "GET_SPEED"}});
    EXPECT_EQ(speed["outcome"], "answered") << speed;
    EXPECT_TRUE(speed.contains("value"));

    const json stopped = Request(*probe, 1, {{"id", "stop"}, {"stop", true}});
    EXPECT_EQ(stopped["outcome"], "answered") << stopped;
    const json cleared = Request(*probe, 1, {{"id", "clr"}, {"status_and_clear", true}});
    EXPECT_EQ(cleared["outcome"], "answered") << cleared;

    const auto results = probe->Messages();
    EXPECT_EQ(std::count_if(results.begin(), results.end(),
                            [](const TMqttProbe::TMessage& message) {
                                return message.Topic == Topic(1, "result") &&
                                       Has(message.Payload, "id", "move-1");
                            }),
              1);
}

TEST_F(BridgeBrokerTest, AProgramIsWrittenWholeOrNotAtAll) {
    auto probe = Site(1);
    const json rows = json::array({{{"code", "MOVE_F"}, {"data", 100}},
                                   {{"code", "NOT_A_COMMAND"}, {"data", 1}},
                                   {{"code", "END"}}});
    const json refused = Request(*probe, 0, {{"id", "bad"}, {"write_program", 2}, {"rows", rows}});
    EXPECT_EQ(refused["outcome"], "invalid request") << refused;
    EXPECT_NE(refused.value("reason", "").find("1:"), std::string::npos) << "names the row";
    EXPECT_EQ(ProgramWrites(0), 0);

    const json program = json::array({{{"code", "MOVE_F"}, {"data", 100}},
                                      {{"code", "MOVE_R"}, {"data", 50}},
                                      {{"code", "END"}, {"data", 0}}});
    const json written =
        Request(*probe, 0, {{"id", "good"}, {"write_program", 2}, {"rows", program}});
    EXPECT_EQ(written["outcome"], "answered") << written;
    EXPECT_GT(ProgramWrites(0), 0);
    const json read = Request(*probe, 0, {{"id", "back"}, {"read_program", 2}});
    EXPECT_EQ(read["outcome"], "answered") << read;
    EXPECT_EQ(read["rows"], program);
    const json started = Request(*probe, 0, {{"id", "go"}, {"start", 2}});
    EXPECT_EQ(started["outcome"], "answered") << started;
    EXPECT_EQ(Count(0, CMD_PowerSTEP01_START_PROGRAM_MEM2), 1);
}

TEST_F(BridgeBrokerTest, MalformedRequestsAreAnsweredWithAReasonAndSendNothing) {
    auto probe = Site(1);
    const struct {
        std::string Payload;
        json Id;
        std::string Reason;
    } cases[] = {
        {"MOVE_F 2400", nullptr, "not a JSON object"},
        {R"({"id": "t1", "send": "MOVE_F", "data": "far"})", "t1", "data far of MOVE_F"},
        {R"({"id": "t2", "send": ["MOVE_F"]})", "t2", "send must be a command code"},
        {R"({"id": "t3", "write_program": "two", "rows": []})", "t3", "write_program must be"},
        {std::string(1024 * 1024, '{'), nullptr, "larger than 65536 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Reason);
        const std::size_t from = probe->Count();
        ASSERT_TRUE(probe->Publish(Topic(0, "cmd"), c.Payload));
        const auto result = probe->WaitFor(
            Topic(0, "result"),
            [&](const std::string& payload) {
                return Has(payload, "id", c.Id) && Has(payload, "outcome", "invalid request");
            },
            15s, from);
        ASSERT_TRUE(result) << BridgeLog();
        EXPECT_NE(json::parse(result->Payload).value("reason", "").find(c.Reason),
                  std::string::npos)
            << result->Payload;
    }
    // A valid request after them is the only command the controller got.
    EXPECT_EQ(Request(*probe, 0, {{"id", "ok"}, {"send", "MOVE_F"}, {"data", 10}})["outcome"],
              "answered");
    EXPECT_EQ(Count(0, CMD_PowerSTEP01_MOVE_F), 1);
    EXPECT_EQ(ProgramWrites(0), 0);
}

TEST_F(BridgeBrokerTest, WithoutAllowCommandsRequestsAreRefused) {
    auto probe = Site(1, {.AllowCommands = false});
    const json refused = Request(*probe, 0, {{"id", "x"}, {"send", "MOVE_F"}, {"data", 2400}});
    EXPECT_EQ(refused["outcome"], "refused");
    EXPECT_EQ(refused["reason"], "commands are disabled");
    EXPECT_EQ(Count(0, CMD_PowerSTEP01_MOVE_F), 0);
}

TEST_F(BridgeBrokerTest, ABridgeWithoutCredentialsTakesNoCommands) {
    // Only an anonymous broker lets a bridge without credentials in; there
    // anyone could publish on cmd, so --allow-commands is refused.
    StartBroker(/*anonymous=*/true);
    StartSims(1);
    StartBridge({.AllowCommands = true, .Credentials = false});
    auto probe = LineProbe();
    ASSERT_TRUE(probe->WaitFor(Topic(0, "availability"), Online)) << BridgeLog();
    const json refused = Request(*probe, 0, {{"id", "x"}, {"send", "MOVE_F"}, {"data", 2400}});
    EXPECT_EQ(refused["reason"], "commands are disabled") << refused;
    EXPECT_EQ(Count(0, CMD_PowerSTEP01_MOVE_F), 0);
    EXPECT_NE(BridgeLog().find("--allow-commands refused"), std::string::npos);
}

TEST_F(BridgeBrokerTest, TheSecuredBrokerLetsNoAnonymousClientIn) {
    auto probe = Site(1);
    TMqttProbe anonymous("anonymous");
    const auto answer = anonymous.Connect(brokerPort, "", "");
    EXPECT_NE(answer.value_or(0), 0) << "refused at the door";
    TMqttProbe wrong("wrong");
    EXPECT_NE(wrong.Connect(brokerPort, LineUser, "guess").value_or(0), 0);
}

TEST_F(BridgeBrokerTest, TheWillTellsADeadBridge) {
    auto probe = Site(1);
    ASSERT_TRUE(probe->WaitFor("site/_bridges/bridge-test/availability", Online));
    const std::size_t from = probe->Count();
    bridge.Kill();
    EXPECT_TRUE(probe->WaitFor("site/_bridges/bridge-test/availability", Offline, 20s, from));
}

TEST_F(BridgeBrokerTest, AStoppedBridgeSaysGoodbye) {
    auto probe = Site(1);
    const std::size_t from = probe->Count();
    EXPECT_EQ(bridge.End(), 0);
    EXPECT_TRUE(probe->WaitFor(Topic(0, "availability"), Offline, 15s, from)) << BridgeLog();
    EXPECT_TRUE(probe->WaitFor("site/_bridges/bridge-test/availability", Offline, 15s, from));
}

TEST_F(BridgeBrokerTest, TheBridgeRidesOutABrokerRestart) {
    auto probe = Site(1);
    probe.reset();
    StopBroker();
    StartBroker();
    auto again = LineProbe("again");
    // Back with the broker: online again, and a command goes through.
    ASSERT_TRUE(again->WaitFor("site/_bridges/bridge-test/availability", Online, 60s));
    ASSERT_TRUE(WaitUntil(
        [&] {
            const json result = Request(*again, 0, {{"id", "after"}, {"send", "GET_SPEED"}});
            return result.is_object() && result["outcome"] == "answered";
        },
        60s))
        << BridgeLog();
}

TEST_F(BridgeBrokerTest, AResultThatComesWhileTheBrokerIsAwayIsDeliveredWhenItIsBack) {
    // The controller answers a second late, the bridge waits up to four: the
    // broker can go while the request is out.
    StartBroker();
    StartSims(1, 1000);
    StartBridge({.ReadDelayMs = 4000});
    auto probe = LineProbe("persistent", /*persistent=*/true);
    ASSERT_TRUE(probe->WaitFor(Topic(0, "availability"), Online, 60s)) << BridgeLog();
    const int before = Count(0, CMD_PowerSTEP01_GET_SPEED);
    ASSERT_TRUE(probe->Publish(Topic(0, "cmd"), R"({"id": "held", "send": "GET_SPEED"})"));
    const std::size_t from = probe->Count();
    ASSERT_TRUE(
        WaitUntil([&] { return BridgeLog().find("cmd id \"held\"") != std::string::npos; }, 15s));
    StopBroker();
    ASSERT_TRUE(WaitUntil(
        [&] {
            return BridgeLog().find("result held until the broker is back") != std::string::npos;
        },
        15s));
    StartBroker();
    const auto result = probe->WaitFor(
        Topic(0, "result"), [](const std::string& payload) { return Has(payload, "id", "held"); },
        60s, from);
    ASSERT_TRUE(result) << BridgeLog();
    EXPECT_GT(Count(0, CMD_PowerSTEP01_GET_SPEED), before);
}

TEST_F(BridgeBrokerTest, TheBridgeRidesOutAControllerRestart) {
    auto probe = Site(1);
    std::size_t from = probe->Count();
    sims[0]->Stop();
    ASSERT_TRUE(probe->WaitFor(Topic(0, "availability"), Offline, 30s, from)) << BridgeLog();
    // The values as last read, saying they are not live and how old they are.
    const auto lost = probe->WaitFor(
        Topic(0, "state"),
        [](const std::string& payload) { return !Has(payload, "connection", "connected"); }, 15s,
        from);
    ASSERT_TRUE(lost);
    const json stale = json::parse(lost->Payload);
    EXPECT_EQ(stale.value("live", true), false) << stale;
    EXPECT_EQ(stale.value("not_live", ""), "lost") << stale;
    EXPECT_TRUE(stale.contains("abs_position")) << stale;
    EXPECT_GE(stale.value("age_ms", -1), 0) << stale;
    from = probe->Count();
    RestartSim(0);
    ASSERT_TRUE(probe->WaitFor(Topic(0, "availability"), Online, 60s, from)) << BridgeLog();
    EXPECT_TRUE(probe->WaitFor(
        Topic(0, "state"),
        [](const std::string& payload) {
            const json state = json::parse(payload);
            return state.value("live", false) && !state.contains("not_live");
        },
        15s, from));
    EXPECT_EQ(Request(*probe, 0, {{"id", "back"}, {"send", "GET_SPEED"}})["outcome"], "answered");
}

} // namespace
