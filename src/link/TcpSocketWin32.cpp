/*
 * Runs the same TCP client connection on Winsock, where the socket stays non-blocking from Create
 * on. Write and Read try the call first and wait only when it would block, one slice of at most 50
 * ms at a time. Between slices they look at FShut, which Shutdown sets from another thread, and at
 * the deadline. Create must succeed first, since it starts Winsock and stores the handle that the
 * other calls load.
 */
#include "link/TcpSocket.h"

#include "link/Deadline.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>

namespace {

// Longest single wait, so an abort or a shutdown from another thread is seen promptly.
constexpr int SliceMs = 50;

TTransportError Failure(int error) {
    return {error == WSAETIMEDOUT ? TTransportFault::TimedOut : TTransportFault::System, error};
}

// Winsock is started once for the process and never stopped: link threads
// may still use a socket while the process ends.
int StartWinsock() {
    // A function-local static is initialised once even when several threads arrive together. The
    // result is kept, so a failed start is returned to every later caller too.
    static const int result = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data);
    }();
    return result;
}

enum class TWaitFor { Read, Write };

// Waits one slice (at most) for the socket. 1 ready (or failed: the next call
// tells), 0 not yet, -1 error (WSAGetLastError set).
int WaitSlice(SOCKET socket, TWaitFor what, const TDeadline& deadline) {
    fd_set ready;
    fd_set failed;
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET(socket, &ready);
    FD_SET(socket, &failed); // a refused connection shows here, not as writable
    // The shorter of the remaining time and the slice: 20 ms left gives a timeval of 0 s and 20000
    // us, 400 ms left gives 50000 us.
    const int ms = std::min(deadline.RemainingMs(), SliceMs);
    timeval wait{ms / 1000, (ms % 1000) * 1000};
    // Winsock ignores the first argument. The failed set is always passed, so a socket error also
    // ends the slice early.
    return ::select(0, what == TWaitFor::Read ? &ready : nullptr,
                    what == TWaitFor::Write ? &ready : nullptr, &failed, &wait);
}

} // namespace

TTcpSocket::TTcpSocket(std::string ip, std::uint16_t port) : FIp(std::move(ip)), FPort(port) {}

TTcpSocket::~TTcpSocket() {
    Close();
}

int TTcpSocket::Create() {
    if (const int started = StartWinsock())
        return started;
    const SOCKET socket =
        ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (socket == INVALID_SOCKET)
        return ::WSAGetLastError();
    const BOOL on = TRUE;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    // Non-blocking for good: Winsock has no per-call MSG_DONTWAIT.
    u_long nonBlocking = 1;
    ::ioctlsocket(socket, FIONBIO, &nonBlocking);
    // Cleared before the handle is published. In the other order, a Shutdown arriving between the
    // two lines would have its flag wiped, and the waits would not see it.
    FShut = false;
    FDesc = socket;
    return 0;
}

TTransportError TTcpSocket::Connect(const TDeadline& deadline, const std::atomic<bool>& abort) {
    const auto socket = static_cast<SOCKET>(FDesc.load());
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(FPort);
    if (::inet_pton(AF_INET, FIp.c_str(), &address.sin_addr) != 1)
        return Failure(WSAEINVAL);

    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return {};
    int result = ::WSAGetLastError();
    // WSAEWOULDBLOCK is the normal answer here: the attempt goes on in the background. Other
    // errors are final.
    if (result != WSAEWOULDBLOCK)
        return Failure(result);
    // Stands unless a slice brings an outcome, so leaving the loop by deadline, abort or shutdown
    // still reads as a timeout below.
    result = WSAETIMEDOUT;
    while (!abort && !FShut && !deadline.Expired()) {
        const int ready = WaitSlice(socket, TWaitFor::Write, deadline);
        if (ready < 0) {
            result = ::WSAGetLastError();
            break;
        }
        if (ready > 0) {
            int error = 0;
            int length = sizeof error;
            ::getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length);
            // 0 when the connection was made, otherwise the reason it failed; select reports both
            // cases as ready.
            result = error;
            break;
        }
    }
    // Tells a cancelled attempt from one that ran out of time. An outcome already fetched from the
    // socket is kept, even if the abort came at the same moment.
    if ((abort || FShut) && result == WSAETIMEDOUT)
        result = WSAECANCELLED;
    return result == 0 ? TTransportError{} : Failure(result);
}

TTransportError TTcpSocket::Write(std::span<const std::uint8_t> bytes, const TDeadline& deadline) {
    const auto socket = static_cast<SOCKET>(FDesc.load());
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        if (FShut)
            return Failure(WSAESHUTDOWN);
        // Sending comes before the deadline check, so even an expired deadline lets through what
        // the send buffer takes at once. A partial send moves the offset on and tries again.
        const int n = ::send(socket, reinterpret_cast<const char*>(bytes.data() + sent),
                             static_cast<int>(bytes.size() - sent), 0);
        if (n >= 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (const int error = ::WSAGetLastError(); error != WSAEWOULDBLOCK)
            return Failure(error);
        if (deadline.Expired())
            return Failure(WSAETIMEDOUT);
        // A slice that ends with nothing ready returns 0 and is no failure: the loop checks FShut,
        // tries send again and then checks the deadline.
        if (WaitSlice(socket, TWaitFor::Write, deadline) < 0)
            return Failure(::WSAGetLastError());
    }
    return {};
}

TTransportRead TTcpSocket::Read(std::span<std::uint8_t> buffer, const TDeadline& deadline) {
    const auto socket = static_cast<SOCKET>(FDesc.load());
    for (;;) {
        // Checked on every round, so a shutdown is seen within about one slice. It comes before
        // recv, so bytes still in the socket's buffer are not read after it.
        if (FShut)
            return {0, {TTransportFault::Closed, 0}};
        const int n = ::recv(socket, reinterpret_cast<char*>(buffer.data()),
                             static_cast<int>(buffer.size()), 0);
        if (n > 0)
            return {static_cast<std::size_t>(n), {}};
        if (n == 0)
            return {0, {TTransportFault::Closed, 0}};
        if (const int error = ::WSAGetLastError(); error != WSAEWOULDBLOCK)
            return {0, Failure(error)};
        // Looked at only after recv found nothing, so an expired deadline still collects bytes
        // that are already there.
        if (deadline.Expired())
            return {0, {TTransportFault::TimedOut, 0}};
        if (WaitSlice(socket, TWaitFor::Read, deadline) < 0)
            return {0, Failure(::WSAGetLastError())};
    }
}

TTransportError TTcpSocket::Shutdown() {
    std::lock_guard guard(FCloseLock);
    if (FDesc == NoHandle)
        return {TTransportFault::NotOpen, 0};
    // Set before the system call and whatever its result: ::shutdown fails on a socket that is not
    // connected yet, and the flag is what ends a Connect in progress.
    FShut = true;
    return ::shutdown(static_cast<SOCKET>(FDesc.load()), SD_BOTH) == 0
               ? TTransportError{}
               : Failure(::WSAGetLastError());
}

void TTcpSocket::Close() {
    std::lock_guard guard(FCloseLock);
    // Swapping in NoHandle under the lock means a later Shutdown answers NotOpen and a second
    // Close does nothing.
    const THandle socket = FDesc.exchange(NoHandle);
    if (socket != NoHandle)
        ::closesocket(static_cast<SOCKET>(socket));
}
