// xqj-bridge: the controllers of a fleet file on an MQTT broker, until
// SIGINT or SIGTERM.

#include "Bridge.h"
#include "BridgeLog.h"

#include <CLI/CLI.hpp>

#include <atomic>
#include <csignal>
#include <iostream>

namespace {

// Raised by the signal handler and not lowered again, so a signal that comes while the bridge is
// still starting is not lost: Run is then handed a flag already set.
std::atomic<bool> StopAsked{false};

// A handler can interrupt the program at any point, even inside an allocation or a held lock, so
// it does no more than store the flag. The shutdown itself happens in main's normal flow.
extern "C" void AskStop(int) {
    StopAsked = true;
}

// The usage line leads the description, as xqj-sim's does.
class TBridgeFormatter : public CLI::Formatter {
public:
    // CLI11 would print a usage line of its own under the one in Description; a bare newline takes
    // its place.
    std::string make_usage(const CLI::App*, std::string) const override { return "\n"; }
};

// CLI11 prints this above the option list and Footer below it.
constexpr const char* Description =
    "Usage: xqj-bridge --fleet FILE [--allow-commands]\n\n"
    "Keeps every controller of a fleet file connected, with the station's connect\n"
    "flow, authorisation, polling and recovery of lost links, and puts them on an\n"
    "MQTT broker: each controller's state and availability, and the requests on its\n"
    "cmd topic, answered on its result topic. It logs to the standard error and\n"
    "stops cleanly on SIGINT or SIGTERM.";

// Plain text that nothing checks against the code, so a changed limit or key has to be changed
// here too. The 4096 ids, for one, are TRequestLedger::DefaultCapacity.
constexpr const char* Footer = R"(Fleet file (JSON):
  {"broker": {"host": "127.0.0.1", "port": 1883, "client_id": "xqj-bridge",
              "username": "bridge", "password_env": "XQJ_BROKER_PASSWORD"},
   "topic_prefix": "xqj", "state_interval_ms": 100,
   "controllers": [{"name": "m1", "tcp": "127.0.0.1:5000", "password_env": "XQJ_M1_PASSWORD"},
                   {"name": "m2", "serial": "COM3", "password_protected": "xqj-protected:..."}]}
  broker: host, port, client_id (1..23 characters), keepalive (s), username with
  password_env or password_file (a file of mode 0600), ca_file, cert_file, key_file (TLS).
  controllers: name (letters, digits, - _ .), tcp IPv4:PORT or serial COMn, and the
  password from password_env or password_protected (as the station keeps it for this user).
  Passwords are never written in the fleet file itself: one there is refused.
  Also: state_interval_ms (least time between two state messages of a controller),
  read_delay_ms, response_time_ms, handling_time_ms, ports_folder.

Topics:
  PREFIX/NAME/state         retained JSON per change: connection, live (false, with not_live
                            lost, stopped or paused, once the values are not current), status
                            word and its bits, position, speed, inputs, relay, time_us of the
                            poll's reply and age_ms of the values when sent; after a motion
                            command as soon as its speed and status are read
  PREFIX/NAME/availability  retained online or offline
  PREFIX/NAME/cmd           requests, QoS 1: {"id": 1, "send": "MOVE_F", "data": 2400},
                            {"id": 2, "write_program": 0, "rows": [{"code": "MOVE_F", "data": 100}]},
                            {"id": 3, "read_program": 0}, {"id": 4, "start": 0},
                            {"id": 5, "stop": true}, {"id": 6, "status_and_clear": true}
  PREFIX/NAME/result        one answer per request, QoS 1: the id and its outcome
                            (answered, refused, no answer, unusable answer with its reason,
                            link lost, not sent, invalid request)
  PREFIX/_bridges/CLIENT_ID/availability  the bridge's own, offline by its last will

Security:
  Requests move motors. Without --allow-commands every request is answered "commands are
  disabled". --allow-commands is refused unless the fleet file names broker credentials
  for the bridge, and at each connection the bridge tries the broker once without them:
  while the broker lets that anonymous client in, commands stay disabled. The broker must
  refuse anonymous clients (allow_anonymous false) and let only trusted users publish on
  the cmd topics through its ACL. A retained request is never run; a request id seen
  among the last 4096 is answered with its first result and not run again.

Exit status:
  0 stopped by a signal; 2 a wrong command line, fleet file or secret.)";

} // namespace

// Goes from the command line to the fleet file to the running bridge, and each step returns early
// on failure, so the bridge is built only from a fleet that was read. The one `error` string
// carries the reason of whichever step failed.
int main(int argc, char** argv) {
    CLI::App app{Description, "xqj-bridge"};
    app.formatter(std::make_shared<TBridgeFormatter>());
    app.get_formatter()->column_width(25);
    app.footer(Footer);
    std::string fleetFile;
    bool allowCommands = false;
    app.add_option("--fleet", fleetFile, "the fleet file (below)")->required()->type_name("FILE");
    app.add_flag("--allow-commands", allowCommands,
                 "take requests from the cmd topics (needs broker credentials)");
    // The macro returns from main by itself, for --help as well as for wrong arguments, so the
    // code below can count on a fleet file name.
    CLI11_PARSE(app, argc, argv);

    std::string error;
    auto fleet = ReadFleetFile(fleetFile, error);
    if (!fleet) {
        std::cerr << "xqj-bridge: " << EscapeControls(error) << "\n";
        return 2;
    }
    // By default, writing to a connection whose other end has closed can kill the process with
    // SIGPIPE; ignored, it becomes an ordinary write error. It is set before the bridge opens its
    // connections.
    std::signal(SIGPIPE, SIG_IGN);
    // Installed before Start, so that a signal during a slow start raises the flag instead of
    // ending the process on the spot.
    std::signal(SIGTERM, AskStop);
    std::signal(SIGINT, AskStop);
    // The fleet is moved out here, so `fleet` must not be read after this line.
    TBridge bridge(std::move(*fleet), allowCommands);
    if (!bridge.Start(error)) {
        BridgeLog("xqj-bridge: " + error);
        return 2;
    }
    // The bridge still exists when "stopped" is logged; its destructor runs afterwards, as main
    // returns.
    bridge.Run(StopAsked);
    BridgeLog("xqj-bridge: stopped");
    return 0;
}
