// The whole station under load: the real windows (offscreen unless told
// otherwise), N controllers of one in-process virtual controller polled at
// the default timing with the default byte dumps, the log window open, direct
// control with its live trend on a running motor, and the program editor
// with a program and its motion preview open. Prints the UI event loop's latency,
// the station's CPU share and its resident memory.
//
// The probe, a call posted from another thread every 5 ms, measures how late
// the UI thread gets to it. It runs first for 4 s on an empty event loop (the
// shared machine's own noise), then the station runs two phases of equal
// length: the first measures CPU with nothing else running, the second
// probes (the probe costs a little CPU, printed separately).
//
// Usage: xqj_bench_station [seconds=20] [controllers=32] [picture.png]
// With a picture file, the direct control window is saved to it at the end.

#include "BenchFigures.h"
#include "SimServer.h"
#include "UiLatencyProbe.h"

#include "app/windows/MainWindow.h"
#include "app/windows/WindowTable.h"
#include "core/CommonDatas.h"
#include "devices/ConnectFlow.h"
#include "link/ControllerLink.h"
#include "link/EthernetConnection.h"
#include "link/LinkManager.h"
#include "link/Log.h"
#include "motion/windows/DirectControlWindow.h"
#include "motion/windows/LiveTrend.h"
#include "motion/windows/LoadProgramWindow.h"
#include "protocol/PasswordBlock.h"
#include "ui/ImageLibrary.h"
#include "ui/WindowOpener.h"

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* Password = "9E4B1D7A0C3F6285";

// A line of /proc/self/status in kB ("VmHWM", "VmRSS").
long StatusKb(const std::string& key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key + ":", 0) == 0)
            return std::atol(line.c_str() + key.size() + 1);
    return 0;
}

// Runs the event loop until the condition holds or the time is up.
bool Pump(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (!condition()) {
        if (Clock::now() >= end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// The event loop for a while. A loop of its own: the application's quit
// would close every window first.
void Run(std::chrono::milliseconds span) {
    QEventLoop loop;
    QTimer::singleShot(span, &loop, &QEventLoop::quit);
    loop.exec();
}

// The CPU time of the calling thread.
double ThreadCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Runs the event loop for `span` while another thread posts a call every
// 5 ms; how late each call ran, in milliseconds.
std::vector<double> Probe(QApplication& application, std::chrono::milliseconds span) {
    TUiLatencyProbe probe(&application, 5ms);
    Run(span);
    return probe.Stop();
}

void PrintLatency(const char* what, const std::vector<double>& latencyMs) {
    std::printf("  %s: %zu probes, p50 %.2f ms, p99 %.2f ms, max %.2f ms\n", what, latencyMs.size(),
                Percentile(latencyMs, 0.50), Percentile(latencyMs, 0.99),
                Percentile(latencyMs, 1.0));
}

double LoadAverage() {
    double load[1] = {0};
    return ::getloadavg(load, 1) == 1 ? load[0] : -1;
}

} // namespace

int main(int argc, char* argv[]) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const int seconds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 20;
    const int controllers = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 64) : 32;
    if (const QString failure = OpenImageLibrary(); !failure.isEmpty()) {
        std::fprintf(stderr, "%s\n", failure.toUtf8().constData());
        return 1;
    }

    // The machine's own noise: the same probe on an empty event loop.
    const double loadBefore = LoadAverage();
    const std::vector<double> baselineMs = Probe(application, 4s);

    // The station works in a folder of its own: no settings, so the defaults.
    const auto folder = std::filesystem::temp_directory_path() /
                        ("xqj-bench-station-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "data");
    const auto before = std::filesystem::current_path();
    // Named before the station moves into its folder.
    const std::filesystem::path picture =
        argc > 3 ? std::filesystem::absolute(argv[3]) : std::filesystem::path();
    std::filesystem::current_path(folder);

    TSimServerConfig config;
    config.Controllers = controllers;
    config.TcpAddress = {"127.0.0.1", 0};
    config.Controller.Password = PasswordBlock(Password);
    TSimServer sim(config);
    std::string error;
    if (!sim.Start(error)) {
        std::fprintf(stderr, "simulator: %s\n", error.c_str());
        return 1;
    }

    TStationOptions options;
    options.Places.WorkingFolder = folder;
    options.Places.ProgramFolder = folder;
    options.KeyFolder = folder / "key";
    auto* station = new TForm2(options);
    station->show();

    // Every controller connected and registered as the connect window does it.
    std::vector<std::unique_ptr<TConnectFlow>> flows;
    std::size_t ended = 0;
    int registered = 0;
    for (const TSimEndpoint& endpoint : sim.Endpoints()) {
        TRecoveryTarget target;
        target.Kind = ConTypeEthernet;
        target.Lan.ip = {127, 0, 0, 1};
        target.Lan.port = endpoint.Port;
        target.Password = Password;
        target.Reconnect = false;
        auto flow = std::make_unique<TConnectFlow>(nullptr);
        flow->OnEnded = [&](const TConnectOutcome& outcome) {
            ++ended;
            registered += outcome.End == TConnectEnd::Authorized ? 1 : 0;
        };
        flow->Reattach(target);
        flows.push_back(std::move(flow));
    }
    Pump([&] { return ended == flows.size(); }, 20s);
    std::vector<std::shared_ptr<TControllerLink>> links;
    for (const Tcontroller& row : LinkManager().Rows())
        if (auto link = LinkManager().Find(row.Id))
            links.push_back(link);
    // Every other motor runs, so the trends and the display have work to do.
    for (std::size_t i = 0; i < links.size(); i += 2)
        links[i]->SendCommand(CMD_PowerSTEP01_RUN_F, 10000);

    OpenWindow(TWindowId::Log);
    OpenWindow(TWindowId::DirectControl);
    // The program editor with a program and its preview.
    OpenWindow(TWindowId::ProgramLoad);
    if (!FormLoadProgram) {
        std::fprintf(stderr, "the program editor did not open\n");
        return 1;
    }
    FormLoadProgram->AddLanCommandToTable(CMD_PowerSTEP01_SET_MAX_SPEED, "8000", false);
    FormLoadProgram->AddLanCommandToTable(CMD_PowerSTEP01_MOVE_F, "20000", false);
    FormLoadProgram->AddLanCommandToTable(CMD_PowerSTEP01_MOVE_R, "12000", false);
    FormLoadProgram->AddLanCommandToTable(CMD_PowerSTEP01_END, "0", false);
    FormLoadProgram->ChkPreview->setChecked(true);
    QCoreApplication::processEvents();
    if (FormDirectControl)
        FormDirectControl->raise();

    Run(3s); // the cycles settle
    const auto phase = std::chrono::milliseconds(seconds * 500);

    // Phase one: CPU and memory with nothing but the station running.
    const std::uint64_t paintsBefore = FormDirectControl ? FormDirectControl->Trend->Paints() : 0;
    const std::uint64_t logBefore = EventLog().End();
    double cpu = ProcessCpuSeconds() - sim.ServingCpuSeconds();
    auto started = Clock::now();
    Run(phase);
    const double quietWall = std::chrono::duration<double>(Clock::now() - started).count();
    const double quietCpu = ProcessCpuSeconds() - sim.ServingCpuSeconds() - cpu;
    const std::uint64_t logLines = EventLog().End() - logBefore;
    const std::uint64_t paints =
        (FormDirectControl ? FormDirectControl->Trend->Paints() : 0) - paintsBefore;

    // Phase two: the probe.
    cpu = ProcessCpuSeconds() - sim.ServingCpuSeconds();
    const double uiCpu = ThreadCpuSeconds();
    started = Clock::now();
    const std::vector<double> latencyMs = Probe(application, phase);
    const double probeWall = std::chrono::duration<double>(Clock::now() - started).count();
    const double probeCpu = ProcessCpuSeconds() - sim.ServingCpuSeconds() - cpu;
    const double probeUiCpu = ThreadCpuSeconds() - uiCpu;
    application.processEvents();

    if (!picture.empty() && FormDirectControl &&
        !FormDirectControl->grab().save(QString::fromStdString(picture.string())))
        std::fprintf(stderr, "could not save %s\n", picture.string().c_str());
    const std::size_t trendSamples =
        FormDirectControl ? FormDirectControl->Trend->Shown().size() : 0;
    std::printf("station benchmark: %d of %d controllers polling (one simulator, one port each), "
                "log, direct control with its trend, program editor with its preview\n",
                registered, controllers);
    PrintLatency("UI event-loop latency (target p99 < 16 ms)", latencyMs);
    PrintLatency("the same probe on an empty event loop before the station started", baselineMs);
    std::printf("  station CPU, simulator's serving thread excluded: %.1f %% of one core "
                "(%.1f s quiet; target < 10 %%), %.1f %% with the probe\n",
                100.0 * quietCpu / quietWall, quietWall, 100.0 * probeCpu / probeWall);
    std::printf("  UI thread CPU during the probe phase: %.1f %% of one core\n",
                100.0 * probeUiCpu / probeWall);
    std::printf("  simulator serving thread: %.2f s CPU over the run\n", sim.ServingCpuSeconds());
    std::printf("  log: %.0f lines/s during the quiet phase (byte dumps as shipped: %s)\n",
                static_cast<double>(logLines) / quietWall, CommonDatas->ShowAllData ? "on" : "off");
    std::printf("  resident memory: peak %ld kB, now %ld kB\n", StatusKb("VmHWM"),
                StatusKb("VmRSS"));
    std::printf("  trend: %zu samples of the selected controller, %.1f paints/s\n", trendSamples,
                static_cast<double>(paints) / quietWall);
    std::printf("  load average (1 min): %.2f before, %.2f at the end (2 cores, shared)\n",
                loadBefore, LoadAverage());

    delete station;
    sim.Stop();
    std::filesystem::current_path(before);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return registered == controllers ? 0 : 2;
}
