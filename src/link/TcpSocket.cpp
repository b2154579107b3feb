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
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Longest single wait while connecting, so an abort is seen promptly.
constexpr int ConnectSliceMs = 50;

} // namespace

TTcpSocket::~TTcpSocket() {
    Close();
}

int TTcpSocket::Create() {
    const int desc = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (desc < 0)
        return FLastError = errno;
    const int on = 1;
    ::setsockopt(desc, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    FDesc = desc;
    return FLastError = 0;
}

int TTcpSocket::Connect(const std::string& ip, std::uint16_t port, const TDeadline& deadline,
                        const std::atomic<bool>& abort) {
    const int desc = FDesc;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (::inet_pton(AF_INET, ip.c_str(), &address.sin_addr) != 1)
        return FLastError = EINVAL;

    // Connect without blocking so the wait can be bounded and aborted, then
    // go back to blocking mode for the exchanges.
    const int flags = ::fcntl(desc, F_GETFL);
    ::fcntl(desc, F_SETFL, flags | O_NONBLOCK);
    int result = ::connect(desc, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    if (result != 0 && errno != EINPROGRESS) {
        result = errno;
    } else if (result != 0) {
        result = ETIMEDOUT;
        while (!abort && !deadline.Expired()) {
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
                socklen_t length = sizeof error;
                ::getsockopt(desc, SOL_SOCKET, SO_ERROR, &error, &length);
                result = error;
                break;
            }
        }
        if (abort && result == ETIMEDOUT)
            result = ECANCELED;
    }
    ::fcntl(desc, F_SETFL, flags);
    return FLastError = result;
}

int TTcpSocket::BytesWaiting() {
    int waiting = 0;
    if (::ioctl(FDesc, FIONREAD, &waiting) != 0) {
        FLastError = errno;
        return -1;
    }
    return waiting;
}

bool TTcpSocket::PeerClosed() {
    std::uint8_t byte = 0;
    for (;;) {
        const ssize_t n = ::recv(FDesc, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        return n == 0 || (n < 0 && errno != EAGAIN);
    }
}

int TTcpSocket::Send(std::span<const std::uint8_t> bytes, const TDeadline& deadline) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const int ready = WaitForDescriptor(FDesc, POLLOUT, deadline);
        if (ready <= 0) {
            FLastError = ready < 0 ? errno : ETIMEDOUT;
            return -1;
        }
        const ssize_t n =
            ::send(FDesc, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            FLastError = errno;
            return -1;
        }
        sent += static_cast<std::size_t>(n);
    }
    FLastError = 0;
    return static_cast<int>(sent);
}

int TTcpSocket::Receive(std::span<std::uint8_t> buffer, const TDeadline& deadline) {
    for (;;) {
        const int ready = WaitForDescriptor(FDesc, POLLIN, deadline);
        if (ready < 0) {
            FLastError = errno;
            return -1;
        }
        if (ready == 0) {
            FLastError = 0;
            return -1;
        }
        const ssize_t n = ::recv(FDesc, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            FLastError = errno;
            return -1;
        }
        FLastError = 0;
        return static_cast<int>(n);
    }
}

int TTcpSocket::Shutdown() {
    std::lock_guard guard(FCloseLock);
    if (FDesc < 0)
        return -1;
    return ::shutdown(FDesc, SHUT_RDWR) == 0 ? 0 : errno;
}

int TTcpSocket::Close() {
    std::lock_guard guard(FCloseLock);
    const int desc = FDesc.exchange(-1);
    if (desc < 0)
        return -1;
    return ::close(desc) == 0 ? 0 : errno;
}
