// One bridge, 64 virtual controllers, one broker: what the bridge costs and
// how late a state reaches a dashboard. The controllers (one xqj-sim server
// in-process) are polled at the station's default timing and each runs its
// motor, so every poll cycle changes its state; a subscriber takes every
// state message and compares its arrival with the time the link told the
// poll cycle's last reply ("time_us" in the message).
//
// Usage: xqj_bench_bridge_fleet [seconds=30] [controllers=64] [silent=0]
// `silent` of the controllers never answer: half of them take the connection
// and hold every reply back (a simulator fault), the others are loopback
// ports that listen and never accept.
// Prints how long after the bridge's start the answering controllers were
// all online, the bridge process's CPU time as a share of one core, its
// resident memory, and the delay from the poll's reply to the subscriber
// (p50, p99, max).

#include "BenchFigures.h"
#include "SimServer.h"

#include "protocol/PasswordBlock.h"
#include "support/TempFolder.h"
#include "support/Wait.h"
#include "support/broker/ChildProcess.h"
#include "support/broker/MqttProbe.h"
#include "support/broker/TestBroker.h"

#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <cstdio>
#include <fstream>
#include <netinet/in.h>
#include <set>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

constexpr const char* Password = "9E4B1D7A0C3F6285";

// User and system CPU seconds of a process or one of its threads, from
// /proc/PID/stat or /proc/PID/task/TID/stat.
double CpuSeconds(const std::string& statFile) {
    std::ifstream file(statFile);
    std::string text((std::istreambuf_iterator<char>(file)), {});
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15)
            stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// A line of /proc/PID/status in kB (VmRSS, VmHWM).
long StatusKb(pid_t pid, const std::string& key) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(file, line))
        if (line.starts_with(key + ":"))
            return std::stol(line.substr(key.size() + 1));
    return -1;
}

// A port on 127.0.0.1 that listens and never accepts: the system takes the
// connections into its backlog and nobody ever reads them.
class TDeafPort {
public:
    TDeafPort() : FFd(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof(address);
        if (FFd < 0 || ::bind(FFd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(FFd, 64) != 0 ||
            ::getsockname(FFd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        FPort = ntohs(address.sin_port);
    }
    ~TDeafPort() {
        if (FFd >= 0)
            ::close(FFd);
    }
    TDeafPort(const TDeafPort&) = delete;
    TDeafPort& operator=(const TDeafPort&) = delete;

    // 0 when the port could not be opened.
    std::uint16_t Port() const { return FPort; }

private:
    int FFd;
    std::uint16_t FPort = 0;
};

} // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
    const int count = argc > 2 ? std::atoi(argv[2]) : 64;
    const int silent = argc > 3 ? std::atoi(argv[3]) : 0;
    if (seconds < 1 || count < 1 || count > 1024 || silent < 0 || silent >= count) {
        std::fprintf(stderr,
                     "usage: xqj_bench_bridge_fleet [seconds=30] [controllers=64] [silent=0]\n");
        return 2;
    }
    const int deaf = silent / 2;
    const int answering = count - silent;
    TTempFolder folder("xqj-bench-bridge");

    TTestBroker broker({folder.Path,
                        false,
                        {{"bridge", "bench-bridge-1"}, {"line", "bench-line-1"}},
                        "user bridge\ntopic readwrite site/#\nuser line\ntopic read site/#\n"
                        "topic write site/+/cmd\n"});
    std::string error;
    if (!broker.Start(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }

    TSimServerConfig config;
    config.Controllers = count - deaf;
    config.TcpAddress = {"127.0.0.1", 0};
    config.Controller.Password = PasswordBlock(Password);
    // The recorder is not what is measured: a small one.
    config.RecordCapacity = 1000;
    TSimServer sim(config);
    if (!sim.Start(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }

    // The first simulated controllers hold their replies back for an hour.
    TSimFaults held;
    held.ReplyDelayMs = 3600 * 1000;
    for (int i = 0; i < silent - deaf; ++i)
        sim.SetFaults(i, held);
    std::vector<std::unique_ptr<TDeafPort>> deafPorts;
    std::vector<std::string> answeringNames;
    json controllers = json::array();
    const auto add = [&controllers](const std::string& name, std::uint16_t port) {
        controllers.push_back({{"name", name},
                               {"tcp", "127.0.0.1:" + std::to_string(port)},
                               {"password_env", "XQJ_BENCH_PASSWORD"}});
    };
    for (int i = 0; i < deaf; ++i) {
        deafPorts.push_back(std::make_unique<TDeafPort>());
        if (deafPorts.back()->Port() == 0) {
            std::fprintf(stderr, "a deaf port cannot be opened\n");
            return 1;
        }
        add("deaf" + std::to_string(i), deafPorts.back()->Port());
    }
    for (const TSimEndpoint& endpoint : sim.Endpoints()) {
        const std::string name = "m" + std::to_string(endpoint.Controller);
        add(name, endpoint.Port);
        if (endpoint.Controller >= silent - deaf)
            answeringNames.push_back(name);
    }
    std::ofstream(folder.Path / "bridge-password") << "bench-bridge-1\n";
    std::filesystem::permissions(folder.Path / "bridge-password",
                                 std::filesystem::perms::owner_read |
                                     std::filesystem::perms::owner_write);
    const json fleet = {{"broker",
                         {{"host", "127.0.0.1"},
                          {"port", broker.Port()},
                          {"client_id", "bench-bridge"},
                          {"username", "bridge"},
                          {"password_file", (folder.Path / "bridge-password").string()}}},
                        {"topic_prefix", "site"},
                        {"controllers", controllers}};
    std::ofstream(folder.Path / "fleet.json") << fleet.dump(2);

    TChildProcess bridge;
    const auto startedAt = std::chrono::steady_clock::now();
    if (!bridge.Start({XQJ_BRIDGE_PROGRAM, "--fleet", (folder.Path / "fleet.json").string(),
                       "--allow-commands"},
                      {std::string("XQJ_BENCH_PASSWORD=") + Password},
                      (folder.Path / "bridge.log").string())) {
        std::fprintf(stderr, "xqj-bridge cannot be started\n");
        return 1;
    }
    TMqttProbe probe("bench-probe");
    if (probe.Connect(broker.Port(), "line", "bench-line-1") != 0 || !probe.Subscribe("site/#")) {
        std::fprintf(stderr, "the probe cannot subscribe\n");
        return 1;
    }

    // Every answering controller connected, then its motor running.
    std::set<std::string> online;
    const bool allOnline = WaitUntil(
        [&] {
            for (const auto& message : probe.Messages())
                if (message.Topic.ends_with("/availability") && message.Payload == "online" &&
                    !message.Topic.starts_with("site/_"))
                    online.insert(message.Topic);
            return static_cast<int>(online.size()) == answering;
        },
        std::chrono::seconds(30 + count));
    if (!allOnline) {
        std::fprintf(stderr, "only %zu of %d answering controllers came online\n", online.size(),
                     answering);
        return 1;
    }
    const double connectSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - startedAt).count();
    for (std::size_t i = 0; i < answeringNames.size(); ++i)
        probe.Publish("site/" + answeringNames[i] + "/cmd",
                      json({{"id", i}, {"send", "RUN_F"}, {"data", 1000}}).dump());
    int running = 0;
    WaitUntil(
        [&] {
            running = 0;
            for (const auto& message : probe.Messages())
                running += message.Topic.ends_with("/result") &&
                           json::parse(message.Payload).value("outcome", "") == "answered";
            return running == answering;
        },
        30s);

    const std::size_t from = probe.Count();
    const std::string process = "/proc/" + std::to_string(bridge.Pid());
    // The main thread is the bridge's loop; the others are the links' and the MQTT client's.
    const std::string loop = process + "/task/" + std::to_string(bridge.Pid()) + "/stat";
    const double cpuBefore = CpuSeconds(process + "/stat");
    const double loopBefore = CpuSeconds(loop);
    const auto begin = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double cpu = CpuSeconds(process + "/stat") - cpuBefore;
    const double loopCpu = CpuSeconds(loop) - loopBefore;
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    const long rss = StatusKb(bridge.Pid(), "VmRSS");
    const long peak = StatusKb(bridge.Pid(), "VmHWM");

    std::vector<double> delays;
    const auto messages = probe.Messages();
    for (std::size_t i = from; i < messages.size(); ++i) {
        if (!messages[i].Topic.ends_with("/state"))
            continue;
        const json state = json::parse(messages[i].Payload, nullptr, false);
        if (!state.is_object() || !state.contains("time_us"))
            continue;
        const auto arrived =
            std::chrono::duration_cast<std::chrono::microseconds>(messages[i].At.time_since_epoch())
                .count();
        delays.push_back(static_cast<double>(arrived - state["time_us"].get<std::int64_t>()) /
                         1000.0);
    }
    bridge.End();

    std::printf("controllers: %d, %d silent (the %d answering all online %.2f s after the "
                "bridge started; %d running)\n",
                count, silent, answering, connectSeconds, running);
    std::printf("measured: %.1f s, %zu state messages (%.1f per s)\n", wall, delays.size(),
                static_cast<double>(delays.size()) / wall);
    std::printf("bridge CPU: %.2f %% of one core (its loop thread %.2f %%, the link and MQTT "
                "threads the rest)\n",
                100.0 * cpu / wall, 100.0 * loopCpu / wall);
    std::printf("bridge resident memory: %ld kB (peak %ld kB)\n", rss, peak);
    std::printf("poll reply to subscriber: p50 %.2f ms, p99 %.2f ms, max %.2f ms\n",
                Percentile(delays, 0.5), Percentile(delays, 0.99), Percentile(delays, 1.0));
    return 0;
}
