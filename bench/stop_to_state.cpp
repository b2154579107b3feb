// How soon the station tells that a motor stands after a stop, at the shipped
// timing, over TCP and over a pseudo-terminal: from the HARD_STOP's answer to
// the first state notice (a whole cycle's or the reads after a motion command)
// whose status shows the motion stopped and whose speed is 0. The stops fall
// at spread moments of the poll cycle. Also the idle poll period against its
// floor of 6 x SocketReadDelay + SocketResponseTime, and the least gap between
// two polls as the controller saw them.
//
// Usage: xqj_bench_stop_to_state [stops=40]

#include "BenchFigures.h"
#include "SimServer.h"

#include "app/StationRuntime.h"
#include "core/CommonDatas.h"
#include "link/ComPort.h"
#include "link/EthernetConnection.h"
#include "link/LinkManager.h"
#include "link/LinkNotices.h"
#include "link/PortNumbering.h"
#include "link/SerialTransport.h"
#include "link/USBConnection.h"
#include "protocol/PasswordBlock.h"
#include "protocol/PowerStepStatus.h"
#include "support/ManagedLinks.h"
#include "support/TestUiThread.h"

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* Password = "9E253ABED4F4CDE5";
constexpr int ComNumber = 5;

// StatusReceived keeps a state without any status yet from passing as a standing motor. Both the
// motion bits and the speed must be zero.
bool Standing(const TLinkState& state) {
    return state.StatusReceived && GETPowerStep_STATUS(state.Status).MOT_STATUS == 0 &&
           state.CurrentSpeed == 0;
}

// What the UI thread heard, for the benchmark's thread to wait on.
class TWatch {
public:
    // The subscription is made and ended through the UI thread's Run. The handler captures `this`,
    // so the destructor has to unsubscribe.
    explicit TWatch(TTestUiThread& ui) : FUi(ui) {
        FUi.Run([this] {
            FToken = LinkNotices().Subscribe([this](const TLinkNotice& notice) { Hear(notice); });
        });
    }
    ~TWatch() {
        FUi.Run([this] { LinkNotices().Unsubscribe(FToken); });
    }

    // The completion of the stop: when its answer reached the UI thread.
    TRequestCompletion StopDone() {
        // The callback captures `this`, so the watch must outlive the request. It drops any
        // earlier standing time, so that only a state heard after the answer counts.
        return [this](const TRequestOutcome& outcome) {
            std::lock_guard guard(FLock);
            FStopAnswered = Clock::now();
            FStopOk = outcome.Answered();
            FStanding.reset();
            FWake.notify_all();
        };
    }
    // Call before each run command. Clearing the answer time lets Hear look for motion again;
    // FStopOk can stay, because the next completion sets it before a standing time can be
    // recorded.
    void Arm() {
        std::lock_guard guard(FLock);
        FStopAnswered.reset();
        FStanding.reset();
        FMoving = false;
    }
    bool WaitMoving(std::chrono::milliseconds limit) {
        std::unique_lock lock(FLock);
        return FWake.wait_for(lock, limit, [this] { return FMoving; });
    }
    // From the stop's answer to the first state showing the motor standing, in ms.
    std::optional<double> WaitStanding(std::chrono::milliseconds limit) {
        // Empty when the time runs out or the stop was not answered properly. A standing time is
        // recorded only once an answer time exists, so both may be dereferenced below.
        std::unique_lock lock(FLock);
        if (!FWake.wait_for(lock, limit, [this] { return FStanding.has_value(); }) || !FStopOk)
            return std::nullopt;
        return std::chrono::duration<double, std::milli>(*FStanding - *FStopAnswered).count();
    }

private:
    // Runs for each link notice. Before the stop's answer it looks for a speed other than 0,
    // afterwards for the first standing state; later ones do not move that time.
    void Hear(const TLinkNotice& notice) {
        if (notice.Change != TLinkChange::CycleDone && notice.Change != TLinkChange::MotionRead)
            return;
        std::lock_guard guard(FLock);
        if (!FStopAnswered && notice.State.CurrentSpeed != 0)
            FMoving = true;
        if (FStopAnswered && !FStanding && Standing(notice.State))
            FStanding = Clock::now();
        FWake.notify_all();
    }

    TTestUiThread& FUi;
    std::uint64_t FToken = 0;
    // Guards the flags and times below, which the notice handler and the waiting benchmark thread
    // share.
    std::mutex FLock;
    std::condition_variable FWake;
    bool FMoving = false;
    bool FStopOk = false;
    std::optional<Clock::time_point> FStopAnswered;
    std::optional<Clock::time_point> FStanding;
};

// The period between successive first polls, and the least gap between two
// polls, as the simulator saw them.
std::pair<double, double> IdlePolls(TSimServer& sim) {
    // Kept per controller, so that a gap is never taken between polls of two different ones.
    std::map<int, std::vector<std::uint64_t>> starts, all;
    for (const TRecordedFrame& frame : sim.Recorder().Frames())
        if (frame.Direction == TFrameDirection::Received && frame.Bytes.size() == 10 &&
            frame.Bytes[2] == CODE_CMD_POWERSTEP01) {
            all[frame.Controller].push_back(frame.TimeMs);
            // The six-bit command code straddles two bytes: its low four bits are the high half of
            // byte 6, its top two the low bits of byte 7. Bytes 0x50 and 0x02 give 5 | 32 = 37.
            if (((frame.Bytes[6] >> 4) | ((frame.Bytes[7] & 3) << 4)) ==
                CMD_PowerSTEP01_STATUS_IN_EVENT)
                starts[frame.Controller].push_back(frame.TimeMs);
        }
    // Averages the gaps between neighbouring first polls: times 0, 1050 and 2110 give 1050 and
    // 1060, so a period of 1055 ms.
    double sum = 0;
    int count = 0;
    for (const auto& [controller, times] : starts)
        for (std::size_t i = 1; i < times.size(); ++i, ++count)
            sum += static_cast<double>(times[i] - times[i - 1]);
    // A starting value above any real gap; it is returned unchanged if no controller has two
    // polls.
    double least = 1e9;
    for (const auto& [controller, times] : all)
        for (std::size_t i = 1; i < times.size(); ++i)
            least = std::min(least, static_cast<double>(times[i] - times[i - 1]));
    return {count ? sum / count : 0, least};
}

// Measures the idle polls first, before any motion command can disturb the cycle, then times the
// stops one by one.
void Measure(const char* kind, TTestUiThread& ui, TControllerLink& link, TSimServer& sim,
             int stops) {
    std::this_thread::sleep_for(1s); // the polls settle
    // Drops the connection's frames and the settling second, so IdlePolls sees just the 8 s that
    // follow.
    sim.Recorder().Clear();
    std::this_thread::sleep_for(8s);
    const auto [period, leastGap] = IdlePolls(sim);
    // Six read delays and one rest: with 150 ms for both, the floor is 1050 ms.
    const double floorMs = 6.0 * SocketReadDelay + SocketResponseTime;

    TWatch watch(ui);
    // A fixed seed, so repeated runs stop at the same sequence of delays.
    std::mt19937 spread(7);
    std::uniform_int_distribution<int> phase(0, 6 * SocketReadDelay + SocketResponseTime);
    std::vector<double> latencies;
    int failed = 0;
    for (int i = 0; i < stops; ++i) {
        // Must come before the run command, or the previous stop's answer time would keep Hear
        // from noticing the new motion.
        watch.Arm();
        link.SendCommand(CMD_PowerSTEP01_RUN_F, 2000);
        // A motor not seen moving gets no stop, since an already standing one would give a
        // meaningless latency.
        if (!watch.WaitMoving(5s)) {
            ++failed;
            continue;
        }
        // A delay between nothing and one whole cycle, so the stops do not all meet the same poll.
        std::this_thread::sleep_for(std::chrono::milliseconds(phase(spread)));
        link.SendCommand(CMD_PowerSTEP01_HARD_STOP, 0, watch.StopDone());
        if (const auto ms = watch.WaitStanding(5s))
            latencies.push_back(*ms);
        else
            ++failed;
    }
    std::printf("%-4s stop answered to standing shown: p50 %.0f ms, p99 %.0f ms, max %.0f ms "
                "(%zu stops, %d failed); idle poll period %.1f ms (ratio %.4f to its floor); "
                "least gap between polls at the controller %.0f ms\n",
                kind, Percentile(latencies, 0.50), Percentile(latencies, 0.99),
                Percentile(latencies, 1.0), latencies.size(), failed, period, period / floorMs,
                leastGap);
}

// Connects and waits up to 10 s; only an authorised link is listed and goes on to be measured.
bool Authorise(IUiThread& ui, const std::shared_ptr<TControllerLink>& link, std::uint8_t conType) {
    const auto outcome = ConnectLinkAndWait(ui, link, 10s);
    if (!outcome || outcome->End != TConnectEnd::Authorized)
        return false;
    link->AskedCommandsData = false;
    ListLink(ui, link, conType, true);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const int stops = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
    const std::filesystem::path ports =
        std::filesystem::temp_directory_path() / ("xqj-bench-stop-" + std::to_string(::getpid()));
    std::filesystem::create_directories(ports);

    TSimServerConfig config;
    config.TcpAddress = {"127.0.0.1", 0};
    // The simulator serves TCP and the pseudo-terminal side by side, so both measurements use the
    // same instance.
    config.Pty = true;
    config.PtyLink = (ports / ("COM" + std::to_string(ComNumber))).string();
    config.Controller.Password = PasswordBlock(Password);
    config.RecordCapacity = 1'000'000;
    TSimServer sim(config);
    std::string error;
    if (!sim.Start(error)) {
        std::fprintf(stderr, "simulator: %s\n", error.c_str());
        return 1;
    }

    // Declared before the runtime, which is given a pointer to it, and therefore destroyed after
    // it.
    TTestUiThread ui;
    TStationRuntimeParts parts;
    parts.UiThread = &ui;
    parts.LinkStopLimit = 5s;
    TStationRuntime runtime(std::move(parts));
    int status = 0;

    TLan_Parameters address;
    address.ip = {127, 0, 0, 1};
    // The endpoints may include the pseudo-terminal, which has no TCP port to connect to.
    for (const TSimEndpoint& endpoint : sim.Endpoints())
        if (endpoint.Kind == TEndpointKind::Tcp)
            address.port = endpoint.Port;
    auto tcp = LinkManager().MakeEthernetLink(address, Password);
    if (Authorise(ui, tcp, ConTypeEthernet))
        Measure("tcp", ui, *tcp, sim, stops);
    else
        status = 1;
    // Closed before the serial part starts: IdlePolls groups by controller, not by link, so polls
    // from a link still running could mix with the serial ones.
    tcp->DoCloseSocket();
    tcp->WaitFinished(5s);

    const TPortNumbering numbering(ports);
    TComPort port(&numbering);
    port.SetComNumber(ComNumber);
    if (port.Open()) {
        auto transport = std::make_shared<TSerialTransport>(port);
        port.SetReadActive(true);
        auto usb = TUSBConnection::Create(ComNumber, Password, transport);
        if (Authorise(ui, usb, ConTypeUSB))
            Measure("pty", ui, *usb, sim, stops);
        else
            status = 1;
        usb->DoCloseSocket();
        usb->WaitFinished(5s);
        port.Close();
    } else {
        // A port that does not open counts as a failure too, but the clean-up below still runs.
        status = 1;
    }
    if (status != 0)
        std::fprintf(stderr, "a link did not connect and authorise\n");

    // The links stop before the simulator they talk to, and the folder goes last.
    runtime.StopLinks();
    sim.Stop();
    std::filesystem::remove_all(ports);
    return status;
}
