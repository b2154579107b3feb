#include "bridge/BrokerFixture.h"

#include "protocol/Frame.h"
#include "protocol/LanCommand.h"
#include "protocol/PasswordBlock.h"
#include "protocol/Requests.h"
#include "support/Wait.h"

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using namespace std::chrono_literals;

std::uint16_t FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

bool Accepts(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool connected =
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& environment,
            const std::string& output) {
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> variables;
    for (char** variable = environ; *variable; ++variable)
        variables.emplace_back(*variable);
    variables.insert(variables.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    for (const std::string& variable : variables)
        envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Ends a child: SIGTERM, and SIGKILL when it has not ended within the bound.
int EndChild(pid_t& pid, std::chrono::milliseconds bound = 10s) {
    if (pid <= 0)
        return -1;
    ::kill(pid, SIGTERM);
    int status = 0;
    const auto end = std::chrono::steady_clock::now() + bound;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= end) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(5ms);
    }
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void WriteText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path) << text;
}

} // namespace

bool Has(const std::string& payload, const std::string& key, const nlohmann::json& value) {
    const auto json = nlohmann::json::parse(payload, nullptr, false);
    return json.is_object() && json.contains(key) && json[key] == value;
}

void BrokerFixture::TearDown() {
    StopBridge();
    StopBroker();
    for (auto& sim : sims)
        if (sim)
            sim->Stop();
}

void BrokerFixture::StartBroker(bool anonymous) {
    const std::filesystem::path folder = temporary.Path;
    if (brokerPort == 0) {
        brokerPort = FreeLoopbackPort();
        const std::string passwords = (folder / "passwords").string();
        for (const auto& [user, password] :
             {std::pair<std::string, std::string>{BridgeUser, "bridge-secret-3"},
              {LineUser, LinePassword}}) {
            // -c makes the file, with the first user.
            const std::string command = std::string("mosquitto_passwd ") +
                                        (std::filesystem::exists(passwords) ? "" : "-c ") + "-b " +
                                        passwords + " " + user + " " + password;
            ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
        }
        // The bridge may write its own topics; the line controller reads all
        // and may write only the cmd topics; nobody else may do anything.
        // On an anonymous broker, anonymous clients may do everything.
        WriteText(folder / "acl", std::string(anonymous ? "topic readwrite site/#\n" : "") +
                                      "user bridge\ntopic readwrite site/#\n"
                                      "user line\ntopic read site/#\ntopic write site/+/cmd\n");
        const passwd* me = ::getpwuid(::getuid());
        std::filesystem::create_directories(folder / "data");
        WriteText(folder / "mosquitto.conf",
                  "listener " + std::to_string(brokerPort) + " 127.0.0.1\n" + "allow_anonymous " +
                      (anonymous ? "true" : "false") + "\n" +
                      (anonymous ? "" : "password_file " + passwords + "\n") + "acl_file " +
                      (folder / "acl").string() + "\n" + "persistence true\npersistence_location " +
                      (folder / "data").string() + "/\n" + "user " +
                      (me ? me->pw_name : "mosquitto") + "\n");
    }
    broker = Spawn({XQJ_MOSQUITTO_BROKER, "-c", (folder / "mosquitto.conf").string()}, {},
                   (folder / "broker.log").string());
    ASSERT_GT(broker, 0);
    // A broker that lost its port to another program ends at once: the one
    // that answers there must be ours.
    bool ended = false;
    ASSERT_TRUE(WaitUntil(
        [&] {
            ended = ended || ::waitpid(broker, nullptr, WNOHANG) == broker;
            return ended || Accepts(brokerPort);
        },
        10s));
    if (ended) {
        broker = -1;
        FAIL() << "the broker did not start on port " << brokerPort;
    }
}

void BrokerFixture::StopBroker() {
    EndChild(broker);
}

void BrokerFixture::StartSims(int count) {
    for (int i = 0; i < count; ++i) {
        sims.emplace_back();
        simPorts.push_back(0);
        RestartSim(i);
    }
}

void BrokerFixture::RestartSim(int index) {
    const auto at = static_cast<std::size_t>(index);
    if (sims[at])
        sims[at]->Stop();
    TSimServerConfig config;
    config.TcpAddress = {"127.0.0.1", simPorts[at]};
    config.Controller.Password = PasswordBlock(BridgeSimPassword);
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
        WriteText(temporary.Path / "bridge-password", "bridge-secret-3\n");
        std::filesystem::permissions(temporary.Path / "bridge-password",
                                     std::filesystem::perms::owner_read |
                                         std::filesystem::perms::owner_write);
    }
    nlohmann::json controllers = nlohmann::json::array();
    for (int i = 0; i < start.Controllers; ++i)
        controllers.push_back(
            {{"name", Name(i)},
             {"tcp", "127.0.0.1:" + std::to_string(simPorts[static_cast<std::size_t>(i)])},
             {"password_env", "XQJ_TEST_CONTROLLER_PASSWORD"}});
    const nlohmann::json fleet = {{"broker", broker},
                                  {"topic_prefix", "site"},
                                  {"state_interval_ms", 50},
                                  {"controllers", controllers}};
    WriteText(temporary.Path / "fleet.json", fleet.dump(2));
    std::vector<std::string> args = {XQJ_BRIDGE_PROGRAM, "--fleet",
                                     (temporary.Path / "fleet.json").string()};
    if (start.AllowCommands)
        args.emplace_back("--allow-commands");
    bridge = Spawn(args, {std::string("XQJ_TEST_CONTROLLER_PASSWORD=") + BridgeSimPassword},
                   (temporary.Path / "bridge.log").string());
    ASSERT_GT(bridge, 0);
}

int BrokerFixture::StopBridge() {
    return EndChild(bridge);
}

void BrokerFixture::KillBridge() {
    ::kill(bridge, SIGKILL);
    ::waitpid(bridge, nullptr, 0);
    bridge = -1;
}

std::string BrokerFixture::BridgeLog() const {
    std::ifstream file(temporary.Path / "bridge.log");
    return std::string(std::istreambuf_iterator<char>(file), {});
}

std::unique_ptr<TMqttProbe> BrokerFixture::LineProbe(const std::string& clientId) {
    auto probe = std::make_unique<TMqttProbe>(clientId);
    EXPECT_EQ(probe->Connect(brokerPort, LineUser, LinePassword), 0);
    EXPECT_TRUE(probe->Subscribe("site/#"));
    return probe;
}

nlohmann::json BrokerFixture::Request(TMqttProbe& probe, int index, const nlohmann::json& request) {
    const std::size_t from = probe.Count();
    EXPECT_TRUE(probe.Publish(Topic(index, "cmd"), request.dump()));
    const auto result = probe.WaitFor(
        Topic(index, "result"),
        [&](const std::string& payload) { return Has(payload, "id", request["id"]); }, 15s, from);
    if (!result)
        return nullptr;
    return nlohmann::json::parse(result->Payload);
}

std::vector<int> BrokerFixture::ReceivedCodes(int index) const {
    std::vector<int> codes;
    for (const TRecordedFrame& frame : sims[static_cast<std::size_t>(index)]->Recorder().Frames())
        if (frame.Direction == TFrameDirection::Received && frame.Bytes.size() == HeadLength + 4 &&
            frame.Bytes[2] == CODE_CMD_POWERSTEP01)
            codes.push_back(static_cast<int>(
                (ReadWord(std::span<const std::uint8_t, 4>(frame.Bytes.data() + 6, 4)) >> 4) & 63));
    return codes;
}

int BrokerFixture::ProgramWrites(int index) const {
    int writes = 0;
    for (const TRecordedFrame& frame : sims[static_cast<std::size_t>(index)]->Recorder().Frames())
        if (frame.Direction == TFrameDirection::Received && frame.Bytes.size() > 2 &&
            frame.Bytes[2] >= CODE_CMD_POWERSTEP01_W_MEM0 &&
            frame.Bytes[2] <= CODE_CMD_POWERSTEP01_W_MEM3)
            ++writes;
    return writes;
}
