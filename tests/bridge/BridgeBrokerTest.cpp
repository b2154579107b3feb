// xqj-bridge as a site runs it: a real broker with passwords and an ACL,
// virtual controllers on loopback TCP, the bridge as a child process.

#include "bridge/BrokerFixture.h"

#include "protocol/CommandCodes.h"
#include "support/Wait.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Adds to the broker fixture a ready-made site and ways to count what happened on each side: codes
// a controller received, results a probe saw, and lines in the bridge's log. Tests that need slow
// controllers or an anonymous broker start the parts themselves instead of calling Site.
class BridgeBrokerTest : public BrokerFixture {
protected:
    // A broker, `count` controllers and the bridge, and a probe that has seen
    // every controller connected.
    std::unique_ptr<TMqttProbe> Site(int count, TBridgeStart start = {}) {
        // The order matters: the bridge needs the broker and the controllers there to connect to,
        // and the probe comes last to see what the bridge publishes. The count given here replaces
        // any Controllers value in start.
        StartBroker();
        StartSims(count);
        start.Controllers = count;
        StartBridge(start);
        auto probe = LineProbe();
        for (int i = 0; i < count; ++i)
            EXPECT_TRUE(probe->WaitFor(Topic(i, "state"), [](const std::string& payload) {
                // Both fields have to stand in the same payload. A failure is recorded with
                // EXPECT, since ASSERT cannot be used in a function that returns a value.
                return Has(payload, "connection", "connected") && Has(payload, "relay", false);
            })) << BridgeLog();
        return probe;
    }

    // Availability is the bare word, not JSON, so it is compared as a whole and not through Has.
    static bool Online(const std::string& payload) { return payload == "online"; }
    static bool Offline(const std::string& payload) { return payload == "offline"; }

    int Count(int index, int code) const {
        const auto codes = ReceivedCodes(index);
        return static_cast<int>(std::count(codes.begin(), codes.end(), code));
    }

    // The results of request `id` on controller `index` the probe received.
    static std::vector<std::string> Results(const TMqttProbe& probe, int index, const json& id) {
        // Matches topic and id together, as the probe also holds states, availability and the
        // results of other requests. An empty list means that no result came to this probe.
        std::vector<std::string> results;
        for (const TMqttProbe::TMessage& message : probe.Messages())
            if (message.Topic == Topic(index, "result") && Has(message.Payload, "id", id))
                results.push_back(message.Payload);
        return results;
    }

    // How often `text` stands in the bridge's log.
    int LogCount(const std::string& text) const {
        // One copy of the log is searched from start to end, because the bridge may go on writing.
        // Each search starts behind the last match, so matches never overlap.
        const std::string log = BridgeLog();
        int count = 0;
        for (std::size_t at = log.find(text); at != std::string::npos;
             at = log.find(text, at + text.size()))
            ++count;
        return count;
    }

    // A request answered after whatever the bridge published before it: the
    // broker keeps one publisher's messages in order. Asked until the
    // bridge takes commands, after a restart of the broker.
    void Fence(TMqttProbe& probe, const std::string& id) {
        EXPECT_TRUE(WaitUntil(
            [&] {
                // GET_SPEED moves nothing, so asking again does no harm. A request without an
                // answer may give no object, which is checked before the outcome is looked up.
                const json result = Request(probe, 0, {{"id", id}, {"send", "GET_SPEED"}});
                return result.is_object() && result["outcome"] == "answered";
            },
            60s))
            << BridgeLog();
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
        // A broker sets this flag on a message it had stored when the client subscribed. It shows
        // that the late probe got the kept state and not one just published.
        EXPECT_TRUE(state->Retained);
        const json fields = json::parse(state->Payload);
        // The default is false, so a state without the field fails as well.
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
    // Controller 1 of two is addressed, so a bridge that always used the first one, or all of
    // them, would show in the two counts below.
    const json moved = Request(*probe, 1, {{"id", "move-1"}, {"send", "MOVE_F"}, {"data", 2400}});
    EXPECT_EQ(moved["outcome"], "answered") << moved;
    EXPECT_EQ(moved["result"], "OK");
    EXPECT_EQ(Count(1, CMD_PowerSTEP01_MOVE_F), 1);
    EXPECT_EQ(Count(0, CMD_PowerSTEP01_MOVE_F), 0) << "only the named controller moves";
    // The motor goes on its way and the state tells it.
    EXPECT_TRUE(probe->WaitFor(Topic(1, "state"), [](const std::string& payload) {
        // The default 0 keeps a state without a position from passing. The motor needs time to get
        // going, so the test waits for a later state instead of looking at the next one.
        const json state = json::parse(payload);
        return state.value("abs_position", 0) > 0;
    }));

    // The id is a number here and text in the other requests; Request has to find the result by
    // either kind.
    const json speed = Request(*probe, 1, {{"id", 42}, {"send", "GET_SPEED"}});
    EXPECT_EQ(speed["outcome"], "answered") << speed;
    EXPECT_TRUE(speed.contains("value"));

    const json stopped = Request(*probe, 1, {{"id", "stop"}, {"stop", true}});
    EXPECT_EQ(stopped["outcome"], "answered") << stopped;
    const json cleared = Request(*probe, 1, {{"id", "clr"}, {"status_and_clear", true}});
    EXPECT_EQ(cleared["outcome"], "answered") << cleared;
    EXPECT_EQ(LogCount("broker: refuses anonymous clients"), 1) << BridgeLog();

    // Counted after three later requests were answered. The broker keeps the bridge's messages in
    // order, so a second result sent before those answers would be in this list by now.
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
    // The first row is good and the second is not. Rows are counted from 0, so the reason has to
    // name 1. Had the bridge written row by row, the first row would show up in ProgramWrites.
    const json rows = json::array({{{"code", "MOVE_F"}, {"data", 100}},
                                   {{"code", "NOT_A_COMMAND"}, {"data", 1}},
                                   {{"code", "END"}}});
    const json refused = Request(*probe, 0, {{"id", "bad"}, {"write_program", 2}, {"rows", rows}});
    EXPECT_EQ(refused["outcome"], "invalid request") << refused;
    EXPECT_NE(refused.value("reason", "").find("1:"), std::string::npos) << "names the row";
    EXPECT_EQ(ProgramWrites(0), 0);

    // The last row spells out its data 0, because the rows read back are compared whole with these
    // and carry that field.
    const json program = json::array({{{"code", "MOVE_F"}, {"data", 100}},
                                      {{"code", "MOVE_R"}, {"data", 50}},
                                      {{"code", "END"}, {"data", 0}}});
    const json written =
        Request(*probe, 0, {{"id", "good"}, {"write_program", 2}, {"rows", program}});
    EXPECT_EQ(written["outcome"], "answered") << written;
    // How many writes a program takes is not fixed here; what counts is that there were none
    // before and some now.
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
    // Id is what the result must carry: null where none can be read from the payload, else the one
    // that was sent. Reason is a part of the expected text, not the whole of it.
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
        // Marks the place before publishing. The first and the last case both expect a null id and
        // the same outcome, so without it the last one could be satisfied by the result of the
        // first.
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
    // MOVE_F also stands in three of the bad payloads. A count of 1 therefore belongs to the valid
    // request alone.
    EXPECT_EQ(Count(0, CMD_PowerSTEP01_MOVE_F), 1);
    EXPECT_EQ(ProgramWrites(0), 0);
}

TEST_F(BridgeBrokerTest, WithoutAllowCommandsRequestsAreRefused) {
    auto probe = Site(1, {.AllowCommands = false});
    // The request itself is well formed, so the refusal comes from the setting. It is still
    // answered, and the sender need not wait for a timeout.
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
    // The bridge must be running and connected first. Otherwise a missing command would prove
    // nothing, as there would be nobody to send it.
    ASSERT_TRUE(probe->WaitFor(Topic(0, "availability"), Online)) << BridgeLog();
    // Commands were asked for at the start, yet the bridge keeps running: it goes on publishing
    // and turns down requests, and the log tells why.
    const json refused = Request(*probe, 0, {{"id", "x"}, {"send", "MOVE_F"}, {"data", 2400}});
    EXPECT_EQ(refused["reason"], "commands are disabled") << refused;
    EXPECT_EQ(Count(0, CMD_PowerSTEP01_MOVE_F), 0);
    EXPECT_NE(BridgeLog().find("--allow-commands refused"), std::string::npos);
}

TEST_F(BridgeBrokerTest, ABrokerThatLetsAnonymousClientsInDisablesCommands) {
    // The bridge logs in, but anyone else could publish on cmd without.
    StartBroker(/*anonymous=*/true);
    StartSims(1);
    StartBridge({.AllowCommands = true, .Credentials = true});
    auto probe = LineProbe();
    ASSERT_TRUE(probe->WaitFor(Topic(0, "availability"), Online)) << BridgeLog();
    // Having credentials of its own is not enough. What decides is that the broker also lets in a
    // client without them, which the bridge notes once in its log.
    const json refused = Request(*probe, 0, {{"id", "x"}, {"send", "MOVE_F"}, {"data", 2400}});
    EXPECT_TRUE(Has(refused.dump(), "reason", "commands are disabled")) << refused;
    EXPECT_EQ(Count(0, CMD_PowerSTEP01_MOVE_F), 0);
    EXPECT_EQ(LogCount("it let an anonymous client in"), 1) << BridgeLog();
}

TEST_F(BridgeBrokerTest, ARetainedRequestIsNeverRunAndRefusedOnce) {
    auto probe = Site(1);
    ASSERT_TRUE(probe->Publish(Topic(0, "cmd"), R"({"id": "kept", "send": "MOVE_F", "data": 100})",
                               /*retain=*/true));
    const auto result = probe->WaitFor(
        Topic(0, "result"), [](const std::string& payload) { return Has(payload, "id", "kept"); });
    ASSERT_TRUE(result) << BridgeLog();
    EXPECT_TRUE(Has(result->Payload, "outcome", "refused")) << result->Payload;
    EXPECT_TRUE(Has(result->Payload, "reason", "a retained request is never run"));

    // The broker keeps it and hands it again at the bridge's next subscription.
    probe.reset();
    StopBroker();
    StartBroker();
    auto again = LineProbe("again");
    // Two lines are needed: one for the request as first published, one for the kept copy after
    // the restart. The bridge is the same process all along, so its log holds both.
    ASSERT_TRUE(WaitUntil([&] { return LogCount("cmd id \"kept\" dropped") >= 2; }, 60s))
        << BridgeLog();
    // The kept request was handled before this one was answered, so a second refusal would have
    // reached the probe by the time the results are counted.
    Fence(*again, "after");
    EXPECT_EQ(Results(*again, 0, "kept").size(), 0u) << BridgeLog();
    EXPECT_EQ(Count(0, CMD_PowerSTEP01_MOVE_F), 0);
}

TEST_F(BridgeBrokerTest, ARequestThatComesAgainGetsItsFirstResultAndRunsOnce) {
    auto probe = Site(1);
    const json request = {{"id", "once"}, {"send", "MOVE_F"}, {"data", 100}};
    const json first = Request(*probe, 0, request);
    EXPECT_EQ(first["outcome"], "answered") << first;
    // The whole result is compared, not just the outcome: the copy must get what the first run
    // gave, although the controller is not asked again.
    EXPECT_EQ(Request(*probe, 0, request), first);
    EXPECT_EQ(Count(0, CMD_PowerSTEP01_MOVE_F), 1);

    // Back to back, as a broker redelivers: the copy finds it under way or answered.
    const std::string twin = R"({"id": 7, "send": "MOVE_R", "data": 100})";
    ASSERT_TRUE(probe->Publish(Topic(0, "cmd"), twin));
    ASSERT_TRUE(probe->Publish(Topic(0, "cmd"), twin));
    Fence(*probe, "after");
    // The number of results is left open, since a copy that arrives while the first is under way
    // may get none of its own. Those that came have to be equal.
    const auto results = Results(*probe, 0, 7);
    ASSERT_FALSE(results.empty());
    for (const std::string& result : results)
        EXPECT_EQ(result, results.front());
    EXPECT_EQ(Count(0, CMD_PowerSTEP01_MOVE_R), 1);
    // One line for the second "once" and one for the second twin.
    EXPECT_EQ(LogCount("came again"), 2) << BridgeLog();
}

TEST_F(BridgeBrokerTest, ABurstIntoAFullQueueGetsOneResultPerRequest) {
    // Each reply takes 50 ms: the link's queue of 64 fills within the burst.
    StartBroker();
    // The second argument is the controllers' reply time in milliseconds; the read delay below is
    // well above it, so slow replies do not count as missing.
    StartSims(1, 50);
    StartBridge({.ReadDelayMs = 1000});
    auto probe = LineProbe();
    ASSERT_TRUE(probe->WaitFor(Topic(0, "state"), [](const std::string& payload) {
        return Has(payload, "connection", "connected");
    })) << BridgeLog();
    constexpr int Burst = 1000;
    const std::size_t from = probe->Count();
    for (int id = 0; id < Burst; ++id)
        ASSERT_TRUE(
            probe->Publish(Topic(0, "cmd"), json{{"id", id}, {"send", "GET_SPEED"}}.dump()));
    // Keyed by request id, with each outcome in a list, so that a request answered twice stays
    // visible.
    std::map<int, std::vector<std::string>> outcomes;
    std::size_t scanned = from;
    // Goes on where the last call stopped. The range is fetched once when the loop starts, so
    // raising scanned inside it does not disturb the loop; it is raised for unrelated messages as
    // well, or they would be read again.
    const auto take = [&] {
        for (const TMqttProbe::TMessage& message : probe->Messages(scanned)) {
            ++scanned;
            // Without exceptions, text that is no JSON, such as "online", gives a discarded value
            // that contains no id and is passed over. The test for a whole number leaves out the
            // text id of the fence.
            const json result = json::parse(message.Payload, nullptr, false);
            if (message.Topic == Topic(0, "result") && result.contains("id") &&
                result["id"].is_number_integer())
                outcomes[result["id"].get<int>()].push_back(result.value("outcome", ""));
        }
        return outcomes.size() == Burst;
    };
    ASSERT_TRUE(WaitUntil(take, 120s)) << outcomes.size() << " of " << Burst << " answered";
    // The wait ends as soon as each id has one result. The fence lets late second ones arrive, and
    // the further call to take collects them before they are counted.
    Fence(*probe, "after");
    take();
    std::map<std::string, int> tally;
    int once = 0;
    int results = 0;
    for (const auto& [id, ends] : outcomes) {
        // An id with two results adds 2 to results but nothing to once, so once reaches 1000 only
        // if no request got more than one.
        once += ends.size() == 1 ? 1 : 0;
        results += static_cast<int>(ends.size());
        for (const std::string& end : ends)
            ++tally[end];
    }
    EXPECT_EQ(once, Burst);
    EXPECT_GT(tally["busy"], 0) << "the queue was full";
    EXPECT_GT(tally["answered"], 0);
    // Printed for the reader and not checked. The split between answered and busy depends on the
    // speed of the machine.
    std::printf("burst of %d into a full queue: %d results, %d ids with one result; %d answered, "
                "%d busy, %d other\n",
                Burst, results, once, tally["answered"], tally["busy"],
                results - tally["answered"] - tally["busy"]);
}

TEST_F(BridgeBrokerTest, TheSecuredBrokerLetsNoAnonymousClientIn) {
    auto probe = Site(1);
    TMqttProbe anonymous("anonymous");
    const auto answer = anonymous.Connect(brokerPort, "", "");
    // No answer at all counts as 0 here and fails. The broker has to reply with a refusal; being
    // out of reach is not enough.
    EXPECT_NE(answer.value_or(0), 0) << "refused at the door";
    TMqttProbe wrong("wrong");
    EXPECT_NE(wrong.Connect(brokerPort, LineUser, "guess").value_or(0), 0);
}

TEST_F(BridgeBrokerTest, TheWillTellsADeadBridge) {
    auto probe = Site(1);
    ASSERT_TRUE(probe->WaitFor("site/_bridges/bridge-test/availability", Online));
    // Taken before the kill, so that the offline message has to be a new one.
    const std::size_t from = probe->Count();
    // A killed process cannot publish anything, so the offline message has to come from the
    // broker, which sends the will left with it at connecting.
    bridge.Kill();
    EXPECT_TRUE(probe->WaitFor("site/_bridges/bridge-test/availability", Offline, 20s, from));
}

TEST_F(BridgeBrokerTest, AStoppedBridgeSaysGoodbye) {
    auto probe = Site(1);
    const std::size_t from = probe->Count();
    // Here the bridge ends by itself with exit code 0 and reports both its controller and itself
    // offline, without the help of the will for the controller's topic.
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
    // Being online does not yet mean that a command gets through, so the request is repeated until
    // it is answered or a minute is over.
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
    // This probe lives through the stop and the start of the broker, while the other restart tests
    // drop theirs and make a new one.
    auto probe = LineProbe("persistent", /*persistent=*/true);
    ASSERT_TRUE(probe->WaitFor(Topic(0, "availability"), Online, 60s)) << BridgeLog();
    // GET_SPEED may have been received before the request, so the count is compared with this one
    // and not with a fixed number.
    const int before = Count(0, CMD_PowerSTEP01_GET_SPEED);
    ASSERT_TRUE(probe->Publish(Topic(0, "cmd"), R"({"id": "held", "send": "GET_SPEED"})"));
    const std::size_t from = probe->Count();
    // The broker may go only after the bridge has taken the request. Stopped earlier, it could
    // take the request down with it, and there would be no result to hold.
    ASSERT_TRUE(
        WaitUntil([&] { return BridgeLog().find("cmd id \"held\"") != std::string::npos; }, 15s));
    StopBroker();
    // Waits until the result has come while the broker was away. Starting the broker sooner would
    // let it be delivered the ordinary way.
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
    // The defaults are chosen to fail: true for live and -1 for the age, so a missing field is not
    // taken for a right one.
    EXPECT_EQ(stale.value("live", true), false) << stale;
    EXPECT_EQ(stale.value("not_live", ""), "lost") << stale;
    EXPECT_TRUE(stale.contains("abs_position")) << stale;
    EXPECT_GE(stale.value("age_ms", -1), 0) << stale;
    // Moved forward so that the messages from before the loss, which also said online and live, do
    // not satisfy the waits below.
    from = probe->Count();
    RestartSim(0);
    ASSERT_TRUE(probe->WaitFor(Topic(0, "availability"), Online, 60s, from)) << BridgeLog();
    EXPECT_TRUE(probe->WaitFor(
        Topic(0, "state"),
        [](const std::string& payload) {
            // Once values are live again the reason has to be gone from the state, not just
            // overruled by live.
            const json state = json::parse(payload);
            return state.value("live", false) && !state.contains("not_live");
        },
        15s, from));
    EXPECT_EQ(Request(*probe, 0, {{"id", "back"}, {"send", "GET_SPEED"}})["outcome"], "answered");
}

} // namespace
