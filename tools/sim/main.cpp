// xqj-sim: serves virtual controllers until SIGINT, SIGTERM (on Windows a
// console's Ctrl+C, Ctrl+Break or close) or --max-seconds.

#include "SimOptions.h"
#include "SimServer.h"

#include <chrono>
#include <cstdio>

#ifdef _WIN32
#include <windows.h>

#include <atomic>
#include <thread>
#else
#include <csignal>
#include <ctime>
#include <pthread.h>
#endif

namespace {

#ifdef _WIN32
std::atomic<bool> StopAsked{false};

BOOL WINAPI AskStop(DWORD) {
    StopAsked = true;
    return TRUE;
}
#endif

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> args(argv + 1, argv + argc);
    std::string error;
    const auto options = ParseSimOptions(args, error);
    if (!options) {
        std::fprintf(stderr, "xqj-sim: %s\n", error.c_str());
        return 2;
    }
    if (options->Help) {
        std::fputs(SimHelpText().c_str(), stdout);
        return 0;
    }

#ifdef _WIN32
    ::SetConsoleCtrlHandler(AskStop, TRUE);
#else
    // The signals are taken by sigtimedwait below, never by a handler; the
    // serving thread inherits the mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // A shell starts background jobs with SIGINT ignored; an ignored signal
    // would never reach sigtimedwait.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGPIPE, SIG_IGN);
#endif

    TSimServer server(options->Server);
    if (!server.Start(error)) {
        std::fprintf(stderr, "xqj-sim: %s\n", error.c_str());
        return 1;
    }
    for (const TSimEndpoint& endpoint : server.Endpoints())
        std::printf("%s\n", endpoint.Describe().c_str());
    std::fflush(stdout);

    const auto started = std::chrono::steady_clock::now();
    while (server.Running()) {
        if (options->MaxSeconds > 0 && std::chrono::steady_clock::now() - started >=
                                           std::chrono::duration<double>(options->MaxSeconds))
            break;
#ifdef _WIN32
        if (StopAsked)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
#else
        const timespec period{0, 200'000'000};
        if (sigtimedwait(&signals, nullptr, &period) > 0)
            break;
#endif
    }
    server.Stop();
    return 0;
}
