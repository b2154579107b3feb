// How much CPU one simulator process needs to serve 64 controllers that are
// polled at the station's default timing: each client sends the six status
// polls of a cycle, waits the 150 ms read delay before reading each reply,
// and rests 150 ms after the cycle (about 1.05 s per cycle).
//
// Usage: xqj_bench_sim_load [seconds=10] [controllers=64]
// Prints the serving thread's CPU time as a share of one core, and the whole
// process's (clients included) from getrusage for comparison.

#include "BenchFigures.h"
#include "SimOptions.h"
#include "SimServer.h"

#include "protocol/CommandCodes.h"
#include "protocol/Frame.h"
#include "protocol/FrameAssembler.h"
#include "protocol/Requests.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
constexpr auto SocketReadDelay = 150ms;
constexpr auto SocketResponseTime = 150ms;

// Shared by all the client threads, hence atomic; main reads them after the joins.
std::atomic<long> Replies{0};
std::atomic<long> Missing{0};

// Feeds whatever arrives to an assembler until it yields one complete frame. The assembler lives
// for a single call, so bytes read beyond that frame are not carried over to the next reply.
bool ReadReply(int fd, std::chrono::milliseconds timeout) {
    std::uint8_t buffer[256];
    TFrameAssembler reply;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        // Waits in slices of 50 ms so that the deadline is looked at again on a silent line; a
        // call may therefore overrun its timeout by about one slice.
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // Zero means the peer closed the connection and a negative value an error; waiting out the
        // deadline would gain nothing.
        if (n <= 0)
            return false;
        reply.Feed(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(n)));
        if (reply.Next())
            return true;
    }
    return false;
}

// One thread per controller with its own blocking connection. It authorises first, then repeats
// the poll cycle until `end`.
void Client(std::uint16_t port, std::chrono::steady_clock::time_point end) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        ::close(fd);
        return;
    }
    // Without this, Nagle's algorithm could hold back a small request and distort the timing.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // The pause comes before the read, as in the station, so the reply is normally waiting by
    // then. A missing reply costs up to 1000 ms more and stretches the cycle.
    const auto exchange = [&](const TLanCommand& request) {
        const std::vector<std::uint8_t> bytes = XorAndPackToBuffer(request);
        ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        std::this_thread::sleep_for(SocketReadDelay);
        if (ReadReply(fd, 1000ms))
            ++Replies;
        else
            ++Missing;
    };
    // The authorisation goes through the same exchange, so it too is counted among the replies or
    // the missing.
    exchange(BuildAuthorizeRequest(FactoryDefaultPassword, EthernetAuthorizeIdentification));
    const std::uint8_t cycle[] = {CMD_PowerSTEP01_STATUS_IN_EVENT, CMD_PowerSTEP01_GET_MIN_SPEED,
                                  CMD_PowerSTEP01_GET_SPEED,       CMD_PowerSTEP01_GET_EL_POS,
                                  CMD_PowerSTEP01_GET_ABS_POS,     CMD_PowerSTEP01_GET_RELE};
    // The time is checked only between cycles, so a cycle once begun is finished. With 10 s and
    // prompt replies, cycles start at about 0.15 s, 1.20 s and so on up to 9.60 s: ten cycles, or
    // 61 exchanges per client with the authorisation.
    while (std::chrono::steady_clock::now() < end) {
        for (std::uint8_t code : cycle)
            exchange(BuildStatusPollRequest(CSVersion, RandomIdentification(), code, 0));
        std::this_thread::sleep_for(SocketResponseTime);
    }
    ::close(fd);
}

} // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    const int controllers = argc > 2 ? std::atoi(argv[2]) : 64;
    if (seconds <= 0 || controllers <= 0) {
        std::fprintf(stderr, "usage: xqj_bench_sim_load [seconds] [controllers]\n");
        return 2;
    }

    TSimServerConfig config;
    config.Controllers = controllers;
    // Port 0 lets the system pick free ports; the clients learn them from Endpoints() after the
    // start.
    config.TcpAddress = {"127.0.0.1", 0};
    config.Controller.Password = PasswordBlock(FactoryDefaultPassword);
    config.RecordCapacity = 10000;
    TSimServer server(config);
    std::string error;
    if (!server.Start(error)) {
        std::fprintf(stderr, "xqj_bench_sim_load: %s\n", error.c_str());
        return 1;
    }

    // Both readings are taken after the server has started, so its start-up is left out of the
    // differences.
    const double serverBefore = server.ServingCpuSeconds();
    const double processBefore = ProcessCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    // One common end for all clients, however long it takes to create the threads.
    const auto end = start + std::chrono::seconds(seconds);
    std::vector<std::thread> clients;
    for (const TSimEndpoint& endpoint : server.Endpoints())
        clients.emplace_back(Client, endpoint.Port, end);
    for (std::thread& t : clients)
        t.join();
    // Taken after the joins, so it includes the last cycles that ran past `end`, and the shares
    // below divide by the time the work really took.
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double serverCpu = server.ServingCpuSeconds() - serverBefore;
    const double processCpu = ProcessCpuSeconds() - processBefore;
    server.Stop();

    std::printf("controllers:            %d\n", controllers);
    std::printf("wall time:              %.2f s\n", wall);
    std::printf("replies:                %ld (%.0f per second), missing %ld\n", Replies.load(),
                static_cast<double>(Replies.load()) / wall, Missing.load());
    // For example, 0.5 s of CPU over 10 s of wall time prints as 5.00 %.
    std::printf("simulator CPU:          %.3f s = %.2f %% of one core\n", serverCpu,
                100.0 * serverCpu / wall);
    std::printf("whole process CPU:      %.3f s = %.2f %% of one core (clients included)\n",
                processCpu, 100.0 * processCpu / wall);
    // A single missing reply makes the run fail with 1; wrong arguments have already returned 2.
    return Missing.load() == 0 ? 0 : 1;
}
