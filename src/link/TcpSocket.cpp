/*
 * Runs a TCP client connection on POSIX sockets, with poll-style waits that end at the caller's
 * deadline. Create must succeed before Connect, which switches the socket to non-blocking mode for
 * the attempt and then restores its flags. Write and Read wait for readiness first, then make one
 * non-blocking call, and repeat as needed. FDesc is shared between threads, and FCloseLock keeps
 * Shutdown and Close apart.
 */
#include "link/TcpSocket.h"

#include "link/Deadline.h"
#include "link/DescriptorWait.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Longest single wait while connecting, so an abort is seen promptly.
constexpr int ConnectSliceMs = 50;

TTransportError Failure(int error) {
    return {error == ETIMEDOUT ? TTransportFault::TimedOut : TTransportFault::System, error};
}

} // namespace

TTcpSocket::TTcpSocket(std::string ip, std::uint16_t port) : FIp(std::move(ip)), FPort(port) {}

TTcpSocket::~TTcpSocket() {
    Close();
}

int TTcpSocket::Create() {
    const int desc = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (desc < 0)
        return errno;
    const int on = 1;
    ::setsockopt(desc, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    FDesc = desc;
    return 0;
}

TTransportError TTcpSocket::Connect(const TDeadline& deadline, const std::atomic<bool>& abort) {
    const int desc = FDesc;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(FPort);
    if (::inet_pton(AF_INET, FIp.c_str(), &address.sin_addr) != 1)
        return Failure(EINVAL);

    // Connect without blocking so the wait can be bounded and aborted, then
    // go back to blocking mode for the exchanges.
    const int flags = ::fcntl(desc, F_GETFL);
    ::fcntl(desc, F_SETFL, flags | O_NONBLOCK);
    int result = ::connect(desc, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    if (result != 0 && errno != EINPROGRESS) {
        result = errno;
    } else if (result != 0) {
        // Presumes a timeout: if the loop ends by deadline or abort, no other result has replaced
        // this one.
        result = ETIMEDOUT;
        while (!abort && !deadline.Expired()) {
            // Each wait ends at the earlier of the deadline and 50 ms from now: with 120 ms left,
            // the slices are about 50, 50 and 20 ms, and abort is checked between them.
            const TDeadline slice(
                std::min(deadline.End(),
                         TDeadline::Clock::now() + std::chrono::milliseconds(ConnectSliceMs)));
            const int ready = WaitForDescriptor(desc, POLLOUT, slice);
            if (ready < 0) {
                result = errno;
                break;
            }
            if (ready > 0) {
                int error = 0;
                // Writable only means the attempt is over. SO_ERROR tells how: 0 for connected,
                // otherwise the error, such as ECONNREFUSED.
                socklen_t length = sizeof error;
                ::getsockopt(desc, SOL_SOCKET, SO_ERROR, &error, &length);
                result = error;
                break;
            }
        }
        // An abort replaces only the timeout result; a connection that was made, or another error,
        // is reported as it is.
        if (abort && result == ETIMEDOUT)
            result = ECANCELED;
    }
    ::fcntl(desc, F_SETFL, flags);
    return result == 0 ? TTransportError{} : Failure(result);
}

TTransportError TTcpSocket::Write(std::span<const std::uint8_t> bytes, const TDeadline& deadline) {
    std::size_t sent = 0;
    // send may accept only a part: if it takes 60 of 100 bytes, the next round sends the 40 from
    // offset 60.
    while (sent < bytes.size()) {
        const int ready = WaitForDescriptor(FDesc, POLLOUT, deadline);
        if (ready <= 0)
            return Failure(ready < 0 ? errno : ETIMEDOUT);
        // The socket is back in blocking mode, so MSG_DONTWAIT keeps a full send buffer from
        // holding the thread past the deadline. MSG_NOSIGNAL turns a broken connection into an
        // EPIPE error instead of a SIGPIPE that could end the process.
        const ssize_t n =
            ::send(FDesc, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return Failure(errno);
        }
        sent += static_cast<std::size_t>(n);
    }
    return {};
}

TTransportRead TTcpSocket::Read(std::span<std::uint8_t> buffer, const TDeadline& deadline) {
    for (;;) {
        const int ready = WaitForDescriptor(FDesc, POLLIN, deadline);
        if (ready < 0)
            return {0, Failure(errno)};
        if (ready == 0)
            return {0, {TTransportFault::TimedOut, 0}};
        const ssize_t n = ::recv(FDesc, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (n < 0) {
            // Readiness can be gone by the time of the call; going round again waits under the
            // same deadline.
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return {0, Failure(errno)};
        }
        if (n == 0)
            return {0, {TTransportFault::Closed, 0}};
        return {static_cast<std::size_t>(n), {}};
    }
}

TTransportError TTcpSocket::Shutdown() {
    std::lock_guard guard(FCloseLock);
    if (FDesc < 0)
        return {TTransportFault::NotOpen, 0};
    return ::shutdown(FDesc, SHUT_RDWR) == 0 ? TTransportError{} : Failure(errno);
}

void TTcpSocket::Close() {
    std::lock_guard guard(FCloseLock);
    // The exchange leaves -1 behind, so a repeated Close, such as the destructor's, does not close
    // a descriptor number that may since belong to something else.
    const int desc = FDesc.exchange(-1);
    if (desc >= 0)
        ::close(desc);
}
