// The log window under the byte-dump load of many controllers: one million
// lines appended from another thread at up to 20,000 lines per second while
// the window is shown. Prints the UI event loop's latency, the writers' cost
// per line as the log grows, and the memory per line. A third argument
// "errors" runs it with the window narrowed to the error lines.

#include "BenchFigures.h"
#include "UiLatencyProbe.h"
#include "app/StationRuntime.h"
#include "app/windows/LogModel.h"
#include "app/windows/LogWindow.h"
#include "link/Log.h"
#include "link/LogLineText.h"
#include "ui/ImageLibrary.h"

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

long ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * 4096;
}

} // namespace

int main(int argc, char* argv[]) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const long total = argc > 1 ? std::stol(argv[1]) : 1'000'000;
    const long rate = argc > 2 ? std::stol(argv[2]) : 20'000;
    const bool errorsOnly = argc > 3 && std::string(argv[3]) == "errors";
    constexpr long Block = 100'000;

    if (const QString failure = OpenImageLibrary(); !failure.isEmpty()) {
        std::fprintf(stderr, "%s\n", failure.toUtf8().constData());
        return 1;
    }
    // The shared objects with their defaults: no settings, no UI thread, no windows but the log.
    TStationRuntime runtime{TStationRuntimeParts{}};
    FormLog = new TFormLog();
    FormLog->show();
    if (errorsOnly)
        FormLog->Model->SetFilter({std::nullopt, true});
    application.processEvents();
    const long residentBefore = ResidentBytes();

    // The writer: byte dumps and result lines of eight controllers, paced.
    std::atomic<bool> finished{false};
    std::vector<double> blockNsPerLine;
    std::thread writer([&] {
        const char* senders[] = {"127.0.0.1:5000", "127.0.0.1:5001", "127.0.0.1:5002",
                                 "127.0.0.1:5003", "COM1",           "COM2",
                                 "COM3",           "127.0.0.1:5004"};
        const auto start = Clock::now();
        Clock::duration blockCost{};
        for (long i = 0; i < total; ++i) {
            std::string message;
            switch (i % 16) {
            case 0:
                message = "Command result: ERROR_OK, driver status 0x7E03";
                break;
            case 1:
                message = "Read[" + std::to_string(i % 13) + "]=0F";
                break;
            default:
                message = "send[" + std::to_string(i % 13) + "]=A5";
                break;
            }
            const auto before = Clock::now();
            AddLogText2(senders[i % 8], std::move(message), static_cast<std::uint8_t>(i % 3));
            blockCost += Clock::now() - before;
            if ((i + 1) % Block == 0) {
                blockNsPerLine.push_back(
                    std::chrono::duration<double, std::nano>(blockCost).count() / Block);
                blockCost = {};
            }
            if (i % 20 == 19) {
                const auto due = start + std::chrono::microseconds((i + 1) * 1'000'000 / rate);
                std::this_thread::sleep_until(due);
            }
        }
        finished = true;
    });

    // The probe: a queued call every 2 ms measures how long the loop takes to get to it.
    TUiLatencyProbe probe(&application, std::chrono::milliseconds(2));

    const auto started = Clock::now();
    QTimer done;
    QObject::connect(&done, &QTimer::timeout, [&] {
        if (!finished)
            return;
        // Filtered rows cannot be counted from the store: caught up when a
        // refresh finds nothing new.
        if (errorsOnly ? !FormLog->Model->Refresh()
                       : FormLog->Model->rowCount() ==
                             static_cast<int>(EventLog().End() - EventLog().First()))
            application.quit();
    });
    done.start(100);
    application.exec();
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    const std::vector<double> latencyMs = probe.Stop();
    writer.join();
    application.processEvents();
    const long residentAfter = ResidentBytes();
    const int rowsAtEnd = FormLog->Model->rowCount();

    // The operator's one-off actions on the full log: switching the filter
    // (every line is tested again) and saving what is shown.
    auto mark = Clock::now();
    FormLog->Model->SetFilter(errorsOnly ? TLogFilter{} : TLogFilter{std::nullopt, true});
    const double switchMs = std::chrono::duration<double, std::milli>(Clock::now() - mark).count();
    const int rowsAfterSwitch = FormLog->Model->rowCount();
    const auto saved = std::filesystem::temp_directory_path() / "xqj-bench-log.txt";
    mark = Clock::now();
    const std::error_code saveError = SaveLogToFile(saved, EventLog(), FormLog->Model->Filter());
    const double saveMs = std::chrono::duration<double, std::milli>(Clock::now() - mark).count();
    std::error_code ignored;
    std::filesystem::remove(saved, ignored);

    std::printf("log window benchmark: %ld lines at up to %ld lines/s in %.1f s%s\n", total, rate,
                seconds, errorsOnly ? ", errors only shown" : "");
    std::printf("  rows shown at the end: %d (dropped %llu)\n", rowsAtEnd,
                static_cast<unsigned long long>(EventLog().Dropped()));
    std::printf("  UI event-loop latency over %zu probes: p50 %.2f ms, p99 %.2f ms, max %.2f ms\n",
                latencyMs.size(), Percentile(latencyMs, 0.50), Percentile(latencyMs, 0.99),
                Percentile(latencyMs, 1.0));
    std::printf("  writer cost per line, by blocks of %ld lines (ns):", Block);
    for (const double ns : blockNsPerLine)
        std::printf(" %.0f", ns);
    std::printf("\n  memory: %.1f bytes per line (resident %ld -> %ld bytes)\n",
                static_cast<double>(residentAfter - residentBefore) / static_cast<double>(total),
                residentBefore, residentAfter);
    std::printf("  filter switched to %s in %.0f ms (%d rows); those rows saved in %.0f ms%s\n",
                errorsOnly ? "all lines" : "errors only", switchMs, rowsAfterSwitch, saveMs,
                saveError ? " (failed)" : "");
    delete FormLog.data();
    return 0;
}
