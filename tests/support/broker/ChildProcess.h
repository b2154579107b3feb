#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

// A program the tests or a benchmark run beside themselves, its output in a
// file. Ended with a bound: SIGTERM, then SIGKILL.
class TChildProcess {
public:
    TChildProcess() = default;
    ~TChildProcess() { End(); }
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    // args[0] is the program's path; `environment` adds NAME=VALUE entries
    // to the process's own. False when it could not be started.
    bool Start(const std::vector<std::string>& args, const std::vector<std::string>& environment,
               const std::string& outputFile);
    // The exit status, or -1 when it had to be killed or was not running.
    int End(std::chrono::milliseconds bound = std::chrono::seconds(10));
    void Kill();
    // Whether it still runs; reaps it when it ended.
    bool Running();
    pid_t Pid() const { return FPid; }

private:
    pid_t FPid = -1;
};

// A loopback TCP port free at the moment of asking.
std::uint16_t FreeLoopbackPort();
// Whether something accepts connections on the loopback port.
bool LoopbackAccepts(std::uint16_t port);
