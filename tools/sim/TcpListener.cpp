#include "TcpListener.h"

#include <arpa/inet.h>
#include <cerrno>
#include <charconv>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

std::optional<TTcpAddress> ParseTcpAddress(std::string_view text) {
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
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (ec != std::errc{} || end != port.data() + port.size() || value > 65535)
        return std::nullopt;
    address.Port = static_cast<std::uint16_t>(value);
    return address;
}

TFd ListenTcp(const TTcpAddress& address, std::uint16_t& boundPort, std::string& error) {
    TFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.Valid()) {
        error = std::string("socket: ") + ErrnoText();
        return {};
    }
    const int on = 1;
    ::setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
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
    socklen_t len = sizeof sa;
    ::getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&sa), &len);
    boundPort = ntohs(sa.sin_port);
    return fd;
}

TFd AcceptTcp(int listener) {
    TFd fd(::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (fd.Valid()) {
        const int on = 1;
        ::setsockopt(fd.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    return fd;
}
