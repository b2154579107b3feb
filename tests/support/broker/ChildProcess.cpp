/*
 * Runs a program beside the caller, ends it within a bound, and asks about loopback ports. FPid
 * carries the state between the calls: above zero there is a child still to be reaped, and -1
 * means none. Whichever function reaps the child sets it back to -1.
 */
#include "support/broker/ChildProcess.h"

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

bool TChildProcess::Start(const std::vector<std::string>& args,
                          const std::vector<std::string>& environment,
                          const std::string& outputFile) {
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> variables;
    for (char** variable = environ; *variable; ++variable)
        variables.emplace_back(*variable);
    variables.insert(variables.end(), environment.begin(), environment.end());
    // Pointers are taken once the list is complete; adding strings later could move them and leave
    // the pointers dangling.
    std::vector<char*> envp;
    for (const std::string& variable : variables)
        envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0600);
    // Comes after the open, so that standard error follows standard output into the file.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int failed = posix_spawn(&FPid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error itself, and FPid is not to be relied on then.
    if (failed != 0)
        FPid = -1;
    return FPid > 0;
}

int TChildProcess::End(std::chrono::milliseconds bound) {
    // Also protects the kill: a pid of -1 would signal every process the caller may signal, and 0
    // its own group.
    if (FPid <= 0)
        return -1;
    ::kill(FPid, SIGTERM);
    int status = 0;
    bool killed = false;
    const auto end = std::chrono::steady_clock::now() + bound;
    // 0 means the child still runs, so it is asked again every 5 ms until the bound.
    while (::waitpid(FPid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= end) {
            ::kill(FPid, SIGKILL);
            ::waitpid(FPid, &status, 0);
            killed = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    FPid = -1;
    // A child that SIGTERM ends directly has no exit status and gives -1 too.
    return !killed && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void TChildProcess::Kill() {
    if (FPid <= 0)
        return;
    ::kill(FPid, SIGKILL);
    ::waitpid(FPid, nullptr, 0);
    FPid = -1;
}

bool TChildProcess::Running() {
    if (FPid <= 0)
        return false;
    // Once reaped, the pid may go to another process, so it is forgotten. The exit status is
    // dropped here, and a later End returns -1.
    if (::waitpid(FPid, nullptr, WNOHANG) == FPid) {
        FPid = -1;
        return false;
    }
    return true;
}

namespace {

sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

} // namespace

std::uint16_t FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 lets the system choose, and getsockname tells which it chose. Closing the socket
    // frees the port again, so another program may take it before the caller does. A failure gives
    // 0.
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        address.sin_port = 0;
    ::close(fd);
    return ntohs(address.sin_port);
}

bool LoopbackAccepts(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = Loopback(port);
    const bool connected =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}
