// A controller that babbles on the serial line for a while: how many bytes it
// sent, the most the serial transport held at any sample, and the process's
// peak resident size, first with polling off and then with polling on.
//
// Usage: xqj_bench_serial_babble [seconds=20]
#include "SimServer.h"
#include "base/Lang.h"
#include "core/CommonDatas.h"
#include "link/ComPort.h"
#include "link/PortNumbering.h"
#include "link/SerialTransport.h"
#include "link/USBConnection.h"
#include "protocol/PasswordBlock.h"
#include "support/TestUiThread.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
constexpr const char* Password = "9E253ABED4F4CDE5";
constexpr int ComNumber = 5;

// The kernel's high-water mark, which Linux gives in KiB. It never falls, so the figure printed
// for the second pass also covers whatever the first one used.
long PeakResidentKiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Samples what the transport holds for `seconds`; the largest value seen.
std::size_t MostHeld(const TSerialTransport& transport, int seconds) {
    std::size_t most = 0;
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    // The transport is sampled about every 10 ms, so a spike that comes and goes between two
    // samples is not seen. The steady clock keeps the span right if the system time is changed.
    while (Clock::now() < end) {
        most = std::max(most, transport.Waiting());
        std::this_thread::sleep_for(10ms);
    }
    return most;
}

} // namespace

int main(int argc, char** argv) {
    // A word that is not a number reads as 0 and is raised to 1, so a run lasts at least one
    // second in each pass.
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("xqj-bench-babble-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    CommonDatas = std::make_unique<TCommonDatas>();
    Lang.LoadLangFromRes("EN");
    {
        // The link, port and simulator live in this inner block, so they are destroyed before
        // CommonDatas is reset and the folder removed.
        TSimServerConfig config;
        config.Tcp = false;
        config.Pty = true;
        // The pseudo-terminal's link is named COM5 in the same folder that the port numbering is
        // given below; both sides must use the same ComNumber.
        config.PtyLink = (folder / ("COM" + std::to_string(ComNumber))).string();
        config.Controller.Password = PasswordBlock(Password);
        TSimServer sim(config);
        std::string error;
        if (!sim.Start(error)) {
            std::fprintf(stderr, "simulator: %s\n", error.c_str());
            return 1;
        }
        TTestUiThread ui;
        const TPortNumbering numbering(folder);
        TComPort port(&numbering);
        port.SetComNumber(ComNumber);
        if (!port.Open()) {
            std::fprintf(stderr, "cannot open the simulator's port\n");
            return 1;
        }
        auto transport = std::make_shared<TSerialTransport>(port);
        port.SetReadActive(true);
        auto link = TUSBConnection::Create(ComNumber, Password, transport);
        link->SocketConnect();

        TSimFaults faults;
        faults.BabbleEveryMs = 1;
        sim.SetFaults(0, faults);
        const long rssBefore = PeakResidentKiB();
        // The babble runs through both passes; only the link's polling differs. Each pass lasts
        // the full `seconds`, so the default run samples for 40 s.
        for (bool polling : {false, true}) {
            link->AskedStatus = polling;
            if (polling)
                link->SetSocketAction(SocketActionGetState);
            // The simulator's counter runs on across the passes, so each one subtracts its own
            // starting value.
            const std::uint64_t sentBefore = sim.FaultCounters(0).BabbledBytes;
            const std::size_t most = MostHeld(*transport, seconds);
            std::printf("polling %-3s: %.1f MB babbled in %d s; transport held at most %zu bytes "
                        "(limit %zu); peak resident %ld KiB (%ld KiB before the babble)\n",
                        polling ? "on" : "off",
                        static_cast<double>(sim.FaultCounters(0).BabbledBytes - sentBefore) / 1e6,
                        seconds, most, TSerialTransport::ReceiveLimit, PeakResidentKiB(),
                        rssBefore);
        }
        // The link is given up to 5 s to finish before the port under its transport is closed.
        link->DoCloseSocket();
        link->WaitFinished(5s);
        port.Close();
        sim.Stop();
    }
    CommonDatas.reset();
    std::filesystem::remove_all(folder);
}
