/*
 * Sets up the processes and servers for a bridge test and gives the test ways to send requests and
 * see what arrived. Order matters: StartBroker fills brokerPort and StartSims fills simPorts, and
 * StartBridge writes both into the fleet file, so it comes last. A request travels from a probe
 * through the broker to the bridge and its answer returns on a result topic, while the frames that
 * reached a controller are read from that simulator's recorder.
 */
#include "bridge/BrokerFixture.h"

#include "protocol/Frame.h"
#include "protocol/LanCommand.h"
#include "protocol/PasswordBlock.h"
#include "protocol/Requests.h"

#include <fstream>

namespace {

using namespace std::chrono_literals;

void WriteText(const std::filesystem::path& path, const std::string& text) {
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before a child process is started to read it.
    std::ofstream(path) << text;
}

} // namespace

bool Has(const std::string& payload, const std::string& key, const nlohmann::json& value) {
    // With exceptions off, text that is not JSON gives a discarded value, which is no object and
    // so counts as no match. The key is checked before it is read, because indexing a const object
    // needs it to exist.
    const auto json = nlohmann::json::parse(payload, nullptr, false);
    return json.is_object() && json.contains(key) && json[key] == value;
}

void BrokerFixture::TearDown() {
    // The bridge ends first, while its broker and controllers are still running.
    bridge.End();
    StopBroker();
    for (auto& sim : sims)
        if (sim)
            sim->Stop();
}

void BrokerFixture::StartBroker(bool anonymous) {
    // Created once and kept across StopBroker, so a later start reuses the same settings and
    // folder; `anonymous` counts only on the first call.
    if (!broker) {
        // The bridge may write its own topics; the line controller reads all
        // and may write only the cmd topics; on an anonymous broker,
        // anonymous clients may do everything.
        TTestBroker::TSettings settings;
        settings.Folder = temporary.Path;
        settings.Anonymous = anonymous;
        settings.Users = {{BridgeUser, BridgePassword}, {LineUser, LinePassword}};
        // Mosquitto applies topic lines that stand before the first user line to anonymous
        // clients, so this line has to come first.
        settings.Acl = std::string(anonymous ? "topic readwrite site/#\n" : "") +
                       "user bridge\ntopic readwrite site/#\n"
                       "user line\ntopic read site/#\ntopic write site/+/cmd\n";
        broker = std::make_unique<TTestBroker>(settings);
    }
    std::string error;
    ASSERT_TRUE(broker->Start(error)) << error;
    brokerPort = broker->Port();
}

void BrokerFixture::StopBroker() {
    if (broker)
        broker->Stop();
}

void BrokerFixture::StartSims(int count, int replyDelayMs) {
    simReplyDelayMs = replyDelayMs;
    for (int i = 0; i < count; ++i) {
        // The empty slot and port 0 must exist before RestartSim indexes them. Slot i matches
        // index i only if both lists start empty, so call this once per test.
        sims.emplace_back();
        simPorts.push_back(0);
        RestartSim(i);
    }
}

void BrokerFixture::RestartSim(int index) {
    const auto at = static_cast<std::size_t>(index);
    // The old server has to release its port before the new one binds it.
    if (sims[at])
        sims[at]->Stop();
    TSimServerConfig config;
    // Port 0 on the first start lets the system pick a free one. The port really bound is stored
    // below, so a restart returns to the address already in the fleet file.
    config.TcpAddress = {"127.0.0.1", simPorts[at]};
    config.Controller.Password = PasswordBlock(BridgeSimPassword);
    config.Faults.ReplyDelayMs = simReplyDelayMs;
    sims[at] = std::make_unique<TSimServer>(config);
    std::string error;
    ASSERT_TRUE(sims[at]->Start(error)) << error;
    simPorts[at] = sims[at]->Endpoints().front().Port;
}

void BrokerFixture::StartBridge(const TBridgeStart& start) {
    nlohmann::json broker = {{"host", "127.0.0.1"},
                             {"port", brokerPort},
                             {"client_id", "bridge-test"},
                             {"keepalive", 5}};
    if (start.Credentials) {
        broker["username"] = BridgeUser;
        broker["password_file"] = (temporary.Path / "bridge-password").string();
        WriteText(temporary.Path / "bridge-password", std::string(BridgePassword) + "\n");
        // Replaces the permissions, leaving read and write for the owner alone.
        std::filesystem::permissions(temporary.Path / "bridge-password",
                                     std::filesystem::perms::owner_read |
                                         std::filesystem::perms::owner_write);
    }
    nlohmann::json controllers = nlohmann::json::array();
    // Needs at least start.Controllers simulators running, since simPorts is indexed without a
    // check.
    for (int i = 0; i < start.Controllers; ++i)
        controllers.push_back(
            {{"name", Name(i)},
             {"tcp", "127.0.0.1:" + std::to_string(simPorts[static_cast<std::size_t>(i)])},
             {"password_env", "XQJ_TEST_CONTROLLER_PASSWORD"}});
    const nlohmann::json fleet = {{"broker", broker},
                                  {"topic_prefix", "site"},
                                  {"state_interval_ms", 50},
                                  {"read_delay_ms", start.ReadDelayMs},
                                  {"controllers", controllers}};
    WriteText(temporary.Path / "fleet.json", fleet.dump(2));
    std::vector<std::string> args = {XQJ_BRIDGE_PROGRAM, "--fleet",
                                     (temporary.Path / "fleet.json").string()};
    if (start.AllowCommands)
        args.emplace_back("--allow-commands");
    // The fleet file holds only the variable's name; the password itself reaches the child through
    // its environment.
    ASSERT_TRUE(bridge.Start(args,
                             {std::string("XQJ_TEST_CONTROLLER_PASSWORD=") + BridgeSimPassword},
                             (temporary.Path / "bridge.log").string()));
}

std::string BrokerFixture::BridgeLog() const {
    // A log that does not exist yet reads as an empty string.
    std::ifstream file(temporary.Path / "bridge.log");
    return std::string(std::istreambuf_iterator<char>(file), {});
}

std::unique_ptr<TMqttProbe> BrokerFixture::LineProbe(const std::string& clientId, bool persistent) {
    auto probe = std::make_unique<TMqttProbe>(clientId, persistent);
    // EXPECT rather than ASSERT, which GoogleTest allows only in functions returning void; the
    // probe is returned even if this fails.
    EXPECT_EQ(probe->Connect(brokerPort, LineUser, LinePassword), 0);
    EXPECT_TRUE(probe->Subscribe("site/#"));
    return probe;
}

nlohmann::json BrokerFixture::Request(TMqttProbe& probe, int index, const nlohmann::json& request) {
    // Counted before publishing, so a quick answer is not missed and an older result with the same
    // id is not taken for this one. The request must have an id, and the probe must be subscribed
    // to the result topic.
    const std::size_t from = probe.Count();
    EXPECT_TRUE(probe.Publish(Topic(index, "cmd"), request.dump()));
    const auto result = probe.WaitFor(
        Topic(index, "result"),
        [&](const std::string& payload) { return Has(payload, "id", request["id"]); }, 15s, from);
    // No matching result within 15 seconds gives a null JSON value.
    if (!result)
        return nullptr;
    return nlohmann::json::parse(result->Payload);
}

std::vector<int> BrokerFixture::ReceivedCodes(int index) const {
    std::vector<int> codes;
    // The length check comes first, so that the type byte and the four data bytes from offset 6
    // can be read. The code is the six bits above the lowest four: a word of 0x1234 shifted by 4
    // is 0x123, and masked with 63 gives 35.
    for (const TRecordedFrame& frame : sims[static_cast<std::size_t>(index)]->Recorder().Frames())
        if (frame.Direction == TFrameDirection::Received && frame.Bytes.size() == HeadLength + 4 &&
            frame.Bytes[2] == CODE_CMD_POWERSTEP01)
            codes.push_back(static_cast<int>(
                (ReadWord(std::span<const std::uint8_t, 4>(frame.Bytes.data() + 6, 4)) >> 4) & 63));
    return codes;
}

int BrokerFixture::ProgramWrites(int index) const {
    int writes = 0;
    // Counts frames, not programs, over all four memories.
    for (const TRecordedFrame& frame : sims[static_cast<std::size_t>(index)]->Recorder().Frames())
        if (frame.Direction == TFrameDirection::Received && frame.Bytes.size() > 2 &&
            frame.Bytes[2] >= CODE_CMD_POWERSTEP01_W_MEM0 &&
            frame.Bytes[2] <= CODE_CMD_POWERSTEP01_W_MEM3)
            ++writes;
    return writes;
}
