// The station's links against one virtual controller process at the default
// timing: how close the poll cycle stays to its floor of
// 6 x SocketReadDelay + SocketResponseTime, how much CPU each link costs, and
// how often links hand work to the UI thread. Once with byte dumps off and
// once with the shipped defaults (every frame dumped byte by byte).
//
// Usage: xqj_bench_link_cycle [seconds=12] [counts=1,8,32]

#include "BenchFigures.h"
#include "SimServer.h"

#include "app/StationRuntime.h"
#include "core/CommonDatas.h"
#include "core/UiThread.h"
#include "link/EthernetConnection.h"
#include "link/LinkManager.h"
#include "link/Log.h"
#include "protocol/PasswordBlock.h"
#include "support/ManagedLinks.h"
#include "support/TestUiThread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Given to the simulated controllers and to every link target alike; Run goes on only if each link
// ends as Authorized.
constexpr const char* Password = "9E253ABED4F4CDE5";

// Does one measurement and prints one line: connects a link to each simulated controller, lets the
// polls settle, then takes the difference of counters read before and after a sleep. Cycle times
// come from the frames the simulator recorded, not from the links. A failed start or connection
// ends the whole program with status 1.
void Run(int controllers, bool dumps, int seconds) {
    TSimServerConfig config;
    config.Controllers = controllers;
    config.TcpAddress = {"127.0.0.1", 0};
    config.Controller.Password = PasswordBlock(Password);
    config.RecordCapacity = 1'000'000;
    TSimServer sim(config);
    std::string error;
    if (!sim.Start(error)) {
        std::fprintf(stderr, "simulator: %s\n", error.c_str());
        std::exit(1);
    }

    // Declared before the runtime, which holds a pointer to it, so it is destroyed after the
    // runtime.
    TTestUiThread ui;
    TStationRuntimeParts parts;
    parts.UiThread = &ui;
    parts.LinkStopLimit = 5s;
    TStationRuntime runtime(std::move(parts));
    EventLog().Clear();

    std::vector<TConnectTarget> targets;
    for (const TSimEndpoint& endpoint : sim.Endpoints())
        targets.push_back(LoopbackTarget(endpoint.Port, Password));
    std::vector<std::shared_ptr<TControllerLink>> links;
    for (const auto& outcome : ConnectAllAndWait(ui, targets, 10s)) {
        if (!outcome || outcome->End != TConnectEnd::Authorized) {
            std::fprintf(stderr, "a controller was not connected and authorised\n");
            std::exit(1);
        }
        links.push_back(outcome->Link);
    }
    for (auto& link : links) {
        ListLink(ui, link, ConTypeEthernet, true);
        link->AskedAllData = dumps;
        link->AskedCommandsData = true;
    }

    std::this_thread::sleep_for(2s); // the cycles settle
    // Drops the frames of connecting and settling, so that no period starts before the measured
    // window.
    sim.Recorder().Clear();
    const long invokedBefore = ui.Invoked, postedBefore = ui.Posted;
    const std::uint64_t logBefore = EventLog().End();
    // The simulator runs in this process, so its own CPU time is taken out of both readings. With
    // the process going from 5 s to 9 s and the simulator from 2 s to 4 s, the links used (9 - 4)
    // - (5 - 2) = 2 s.
    const double cpuBefore = ProcessCpuSeconds() - sim.ServingCpuSeconds();
    const auto started = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
    const double linkCpu = ProcessCpuSeconds() - sim.ServingCpuSeconds() - cpuBefore;
    const long invoked = ui.Invoked - invokedBefore, posted = ui.Posted - postedBefore;
    const std::uint64_t logLines = EventLog().End() - logBefore;

    // Cycle period: time between successive first polls of a controller.
    std::map<int, std::vector<std::uint64_t>> starts;
    // The size test comes first, so the byte indexes stay in range. The command number is split
    // over two bytes: its low four bits are the high half of byte 6, its next two the low bits of
    // byte 7. For example, 0x50 and 0x02 give 5 | 0x20 = 0x25.
    for (const TRecordedFrame& frame : sim.Recorder().Frames())
        if (frame.Direction == TFrameDirection::Received && frame.Bytes.size() == 10 &&
            frame.Bytes[2] == CODE_CMD_POWERSTEP01 &&
            ((frame.Bytes[6] >> 4) | ((frame.Bytes[7] & 3) << 4)) ==
                CMD_PowerSTEP01_STATUS_IN_EVENT)
            starts[frame.Controller].push_back(frame.TimeMs);
    std::vector<double> periods;
    // Gaps are taken within one controller: polls at 100, 450 and 800 ms give 350 and 350. A
    // controller with a single poll adds none.
    for (auto& [controller, times] : starts)
        for (std::size_t i = 1; i < times.size(); ++i)
            periods.push_back(static_cast<double>(times[i] - times[i - 1]));
    std::sort(periods.begin(), periods.end());
    const double floorMs = 6.0 * SocketReadDelay + SocketResponseTime;
    double mean = 0;
    for (double p : periods)
        mean += p;
    mean = periods.empty() ? 0 : mean / static_cast<double>(periods.size());
    // The index stays below the size: 200 sorted periods give index 198, one period gives index 0.
    const double p99 = periods.empty() ? 0 : periods[periods.size() * 99 / 100];

    std::printf("%2d controllers, dumps %-3s: cycle mean %.1f ms (ratio %.4f), p99 %.0f ms "
                "(ratio %.4f); CPU per link %.3f %% of a core; UI hand-overs %.1f/s "
                "(%.1f invoked, %.1f posted); log lines %.0f/s\n",
                controllers, dumps ? "on" : "off", mean, mean / floorMs, p99, p99 / floorMs,
                100.0 * linkCpu / elapsed / controllers, (invoked + posted) / elapsed,
                invoked / elapsed, posted / elapsed, static_cast<double>(logLines) / elapsed);

    // The links stop while the simulator is still serving them.
    runtime.StopLinks();
    sim.Stop();
}

} // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 12;
    std::vector<int> counts = {1, 8, 32};
    if (argc > 2) {
        counts.clear();
        std::stringstream list(argv[2]);
        for (std::string item; std::getline(list, item, ',');)
            counts.push_back(std::atoi(item.c_str()));
    }
    // With the default arguments this makes six runs, each lasting the measured 12 s plus 2 s of
    // settling and the connecting.
    for (bool dumps : {false, true})
        for (int count : counts)
            Run(count, dumps, seconds);
}
