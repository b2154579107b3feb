/*
 * Parses "HOST:PORT" text and opens the TCP sockets that serve such an address, over Winsock or
 * POSIX calls. ListenTcp relies on the host being numeric IPv4, the form ParseTcpAddress yields.
 * The descriptor it returns is what AcceptTcp takes, once per connection. Failures come back as an
 * empty optional or an invalid TFd, and only ListenTcp adds an error text.
 */
#include "TcpListener.h"

#include <charconv>

#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace {

#ifdef _WIN32
using TSockLen = int;
// A socket in an int, as TFd keeps it (only the low 32 bits of a handle count).
int NewSocket() {
    return static_cast<int>(
        ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT));
}
int AcceptSocket(int listener) {
    // INVALID_SOCKET narrows to -1 here, the value POSIX accept returns on failure.
    return static_cast<int>(::accept(static_cast<SOCKET>(listener), nullptr, nullptr));
}
#else
using TSockLen = socklen_t;
int NewSocket() {
    return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
}
int AcceptSocket(int listener) {
    // accept4 sets both flags as it creates the descriptor, so AcceptTcp needs no further call for
    // them.
    return ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
}
#endif

void SetOn(int fd, int level, int option) {
    const int on = 1;
    ::setsockopt(fd, level, option, reinterpret_cast<const char*>(&on), sizeof on);
}

} // namespace

std::optional<TTcpAddress> ParseTcpAddress(std::string_view text) {
    // The last colon splits the text: "::1:5000" gives the host "::1", which inet_pton then
    // refuses as not IPv4.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == text.size())
        return std::nullopt;
    TTcpAddress address;
    address.Host = std::string(text.substr(0, colon));
    if (address.Host == "localhost")
        address.Host = "127.0.0.1";
    in_addr probe{};
    if (::inet_pton(AF_INET, address.Host.c_str(), &probe) != 1)
        return std::nullopt;
    const std::string_view port = text.substr(colon + 1);
    // Wider than the port, so that 65536 is seen as out of range instead of wrapping to 0.
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    // Parsing must consume the whole text, so "80x" is refused; port 0 passes.
    if (ec != std::errc{} || end != port.data() + port.size() || value > 65535)
        return std::nullopt;
    address.Port = static_cast<std::uint16_t>(value);
    return address;
}

TFd ListenTcp(const TTcpAddress& address, std::uint16_t& boundPort, std::string& error) {
    if (!StartSockets()) {
        error = std::string("sockets: ") + ErrnoText();
        return {};
    }
    TFd fd(NewSocket());
    if (!fd.Valid()) {
        error = std::string("socket: ") + ErrnoText();
        return {};
    }
#ifndef _WIN32
    // On Windows the same option would let another program take the port over.
    SetOn(fd.Get(), SOL_SOCKET, SO_REUSEADDR);
#endif
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(address.Port);
    ::inet_pton(AF_INET, address.Host.c_str(), &sa.sin_addr);
    if (::bind(fd.Get(), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        error = "bind " + address.Host + ":" + std::to_string(address.Port) + ": " + ErrnoText();
        return {};
    }
    if (::listen(fd.Get(), 8) != 0 || !SetNonBlocking(fd.Get())) {
        error = std::string("listen: ") + ErrnoText();
        return {};
    }
    // Reads the address back after bind, since for port 0 the system has only now chosen the real
    // port.
    TSockLen len = sizeof sa;
    ::getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&sa), &len);
    boundPort = ntohs(sa.sin_port);
    return fd;
}

TFd AcceptTcp(int listener) {
    TFd fd(AcceptSocket(listener));
    if (fd.Valid()) {
#ifdef _WIN32
        // An accepted Winsock socket does not inherit non-blocking mode.
        SetNonBlocking(fd.Get());
#endif
        SetOn(fd.Get(), IPPROTO_TCP, TCP_NODELAY);
    }
    return fd;
}
