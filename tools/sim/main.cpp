// xqj-sim: serves virtual controllers until SIGINT, SIGTERM or --max-seconds.

#include "SimOptions.h"
#include "SimServer.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <pthread.h>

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
        const timespec period{0, 200'000'000};
        if (sigtimedwait(&signals, nullptr, &period) > 0)
            break;
    }
    server.Stop();
    return 0;
}
