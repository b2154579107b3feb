#include "Bridge.h"
#include "BridgeLog.h"

#include <CLI/CLI.hpp>

#include <atomic>
#include <csignal>
#include <iostream>

namespace {

std::atomic<bool> StopAsked{false};

extern "C" void AskStop(int) {
    StopAsked = true;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"xqj-bridge: the controllers of a fleet file on an MQTT broker"};
    std::string fleetFile;
    bool allowCommands = false;
    app.add_option("--fleet", fleetFile, "the fleet file (JSON)")->required();
    app.add_flag("--allow-commands", allowCommands,
                 "take requests from the cmd topics (needs broker credentials)");
    CLI11_PARSE(app, argc, argv);

    std::string error;
    auto fleet = ReadFleetFile(fleetFile, error);
    if (!fleet) {
        std::cerr << "xqj-bridge: " << error << "\n";
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGTERM, AskStop);
    std::signal(SIGINT, AskStop);
    TBridge bridge(std::move(*fleet), allowCommands);
    if (!bridge.Start(error)) {
        BridgeLog("xqj-bridge: " + error);
        return 2;
    }
    bridge.Run(StopAsked);
    BridgeLog("xqj-bridge: stopped");
    return 0;
}
