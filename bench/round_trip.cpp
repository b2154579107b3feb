// Round trips against one virtual controller whose polls run, at the shipped
// timing, over TCP and over a pseudo-terminal: one command from hand-over to
// completion (p50, p99, max), a series of commands handed over one after the
// other, a program written and read back, and the poll period the controller
// sees against its floor of 6 x SocketReadDelay + SocketResponseTime.
//
// Usage: xqj_bench_round_trip [commands=1000] [program words=255] [poll seconds=5]
// (0 poll seconds leaves the poll period out, for runs of a few commands).

#include "BenchFigures.h"
#include "SimServer.h"

#include "app/StationRuntime.h"
#include "core/CommonDatas.h"
#include "link/ComPort.h"
#include "link/EthernetConnection.h"
#include "link/LinkManager.h"
#include "link/PortNumbering.h"
#include "link/SerialTransport.h"
#include "link/USBConnection.h"
#include "protocol/CommandWord.h"
#include "protocol/PasswordBlock.h"
#include "support/ManagedLinks.h"
#include "support/TestUiThread.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* Password = "9E4B1D7A0C3F6285";
constexpr int ComNumber = 5;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Hands one request over through `send` and waits for its outcome; the time
// from hand-over to completion in ms, or a negative value when it failed.
template <typename Send> double RoundTrip(Send send) {
    auto promise = std::make_shared<std::promise<TRequestEnd>>();
    std::future<TRequestEnd> outcome = promise->get_future();
    const auto start = Clock::now();
    send([promise](const TRequestOutcome& o) { promise->set_value(o.End); });
    if (outcome.wait_for(10s) != std::future_status::ready ||
        outcome.get() != TRequestEnd::Answered)
        return -1;
    return MsSince(start);
}

// Connects and authorises a link, 10 s at most, then starts its polls.
bool Authorise(IUiThread& ui, const std::shared_ptr<TControllerLink>& link, std::uint8_t conType) {
    const auto outcome = ConnectLinkAndWait(ui, link, 10s);
    if (!outcome || outcome->End != TConnectEnd::Authorized)
        return false;
    link->AskedCommandsData = false;
    ListLink(ui, link, conType, true);
    return true;
}

// The mean time between successive first polls of the cycle, as the simulator saw them.
double MeanPollPeriod(TSimServer& sim) {
    std::map<int, std::vector<std::uint64_t>> starts;
    for (const TRecordedFrame& frame : sim.Recorder().Frames())
        if (frame.Direction == TFrameDirection::Received && frame.Bytes.size() == 10 &&
            frame.Bytes[2] == CODE_CMD_POWERSTEP01 &&
            ((frame.Bytes[6] >> 4) | ((frame.Bytes[7] & 3) << 4)) ==
                CMD_PowerSTEP01_STATUS_IN_EVENT)
            starts[frame.Controller].push_back(frame.TimeMs);
    double sum = 0;
    int count = 0;
    for (const auto& [controller, times] : starts)
        for (std::size_t i = 1; i < times.size(); ++i, ++count)
            sum += static_cast<double>(times[i] - times[i - 1]);
    return count ? sum / count : 0;
}

void Measure(const char* kind, TControllerLink& link, TSimServer& sim, int commands, int words,
             int pollSeconds) {
    std::this_thread::sleep_for(1s); // the polls settle
    sim.Recorder().Clear();
    std::vector<double> trips;
    int failed = 0;
    const auto seriesStart = Clock::now();
    for (int i = 0; i < commands; ++i) {
        const double ms = RoundTrip([&](TRequestCompletion done) {
            link.SendCommand(CMD_PowerSTEP01_GET_ABS_POS, 0, std::move(done));
        });
        if (ms < 0)
            ++failed;
        else
            trips.push_back(ms);
    }
    const double seriesMs = MsSince(seriesStart);

    std::vector<std::uint32_t> program(static_cast<std::size_t>(words),
                                       ComposeCommandWord(CMD_PowerSTEP01_SET_WAIT, 1));
    program.back() = ComposeCommandWord(CMD_PowerSTEP01_END, 0);
    const double writeMs =
        RoundTrip([&](TRequestCompletion done) { link.WriteProgram(1, program, std::move(done)); });
    const double readMs =
        RoundTrip([&](TRequestCompletion done) { link.ReadProgram(1, std::move(done)); });

    // The polls alone, for the period the controller sees.
    sim.Recorder().Clear();
    std::this_thread::sleep_for(std::chrono::seconds(pollSeconds));
    const double floorMs = 6.0 * SocketReadDelay + SocketResponseTime;
    const double period = MeanPollPeriod(sim);

    std::printf("%-4s command p50 %.2f ms, p99 %.2f ms, max %.2f ms (%d failed); %d commands in "
                "%.2f s; %d-word program written in %.1f ms, read back in %.1f ms; poll period "
                "%.1f ms (ratio %.4f to its floor)\n",
                kind, Percentile(trips, 0.50), Percentile(trips, 0.99), Percentile(trips, 1.0),
                failed, commands, seriesMs / 1000, words, writeMs, readMs, period,
                period / floorMs);
}

} // namespace

int main(int argc, char** argv) {
    const int commands = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    const int words = argc > 2 ? std::max(1, std::atoi(argv[2])) : 255;
    const int pollSeconds = argc > 3 ? std::max(0, std::atoi(argv[3])) : 5;
    const std::filesystem::path ports =
        std::filesystem::temp_directory_path() / ("xqj-bench-trip-" + std::to_string(::getpid()));
    std::filesystem::create_directories(ports);

    TSimServerConfig config;
    config.TcpAddress = {"127.0.0.1", 0};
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

    TTestUiThread ui;
    TStationRuntimeParts parts;
    parts.UiThread = &ui;
    parts.LinkStopLimit = 5s;
    TStationRuntime runtime(std::move(parts));
    int status = 0;

    TLan_Parameters address;
    address.ip = {127, 0, 0, 1};
    for (const TSimEndpoint& endpoint : sim.Endpoints())
        if (endpoint.Kind == TEndpointKind::Tcp)
            address.port = endpoint.Port;
    auto tcp = LinkManager().MakeEthernetLink(address, Password);
    if (Authorise(ui, tcp, ConTypeEthernet))
        Measure("tcp", *tcp, sim, commands, words, pollSeconds);
    else
        status = 1;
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
            Measure("pty", *usb, sim, commands, words, pollSeconds);
        else
            status = 1;
        usb->DoCloseSocket();
        usb->WaitFinished(5s);
        port.Close();
    } else {
        status = 1;
    }
    if (status != 0)
        std::fprintf(stderr, "a link did not connect and authorise\n");

    runtime.StopLinks();
    sim.Stop();
    std::filesystem::remove_all(ports);
    return status;
}
