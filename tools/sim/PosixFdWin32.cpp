/*
 * Implements the descriptor calls on Winsock, where terminals and pipes have no part and the
 * socket flags are ignored. StartSockets has to succeed before the other calls can work. Errors
 * are kept by Winsock rather than in errno, so they must be read before another socket call
 * replaces them.
 */
#include "PosixFd.h"

#include <ws2tcpip.h>

#include <string>

void TFd::Reset() {
    if (FFd >= 0) {
        ::closesocket(static_cast<SOCKET>(FFd));
        FFd = -1;
    }
}

bool SetNonBlocking(int fd) {
    u_long on = 1;
    return ::ioctlsocket(static_cast<SOCKET>(fd), FIONBIO, &on) == 0;
}

const char* ErrnoText() {
    // The returned pointer stays valid until the same thread calls this again; each thread has its
    // own text.
    static thread_local std::string text;
    text = "Winsock error " + std::to_string(::WSAGetLastError());
    return text.c_str();
}

bool StartSockets() {
    // Started once and never stopped: the serving thread may outlive main's return.
    static const bool started = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

int PollDescriptors(std::vector<TPollEntry>& entries, int timeoutMs) {
    std::vector<WSAPOLLFD> fds;
    fds.reserve(entries.size());
    for (const TPollEntry& entry : entries)
        fds.push_back({static_cast<SOCKET>(entry.Fd), entry.Events, 0});
    const int ready = ::WSAPoll(fds.data(), static_cast<ULONG>(fds.size()), timeoutMs);
    for (std::size_t k = 0; k < entries.size(); ++k)
        entries[k].Ready = ready > 0 ? fds[k].revents : 0;
    return ready;
}

long ReadSome(int fd, bool, void* buffer, std::size_t size) {
    return ::recv(static_cast<SOCKET>(fd), static_cast<char*>(buffer), static_cast<int>(size), 0);
}

long WriteSome(int fd, bool, const void* bytes, std::size_t size) {
    return ::send(static_cast<SOCKET>(fd), static_cast<const char*>(bytes), static_cast<int>(size),
                  0);
}

bool WouldBlock() {
    return ::WSAGetLastError() == WSAEWOULDBLOCK;
}

bool Interrupted() {
    return ::WSAGetLastError() == WSAEINTR;
}

bool MakeWakePair(TFd& reader, TFd& writer, std::string& error) {
    // Windows has no pipe that WSAPoll can wait for: a loopback datagram
    // socket, and another one that sends to it.
    TFd in(static_cast<int>(::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP)));
    TFd out(static_cast<int>(::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP)));
    // The port stays 0, so bind picks a free one; getsockname then writes it into the same
    // address, which connect uses to aim the writer at the reader.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    auto* const name = reinterpret_cast<sockaddr*>(&address);
    // A failed socket call returns INVALID_SOCKET, which becomes -1 as an int, so Valid catches
    // it.
    if (!in.Valid() || !out.Valid() ||
        ::bind(static_cast<SOCKET>(in.Get()), name, sizeof address) != 0 ||
        ::getsockname(static_cast<SOCKET>(in.Get()), name, &length) != 0 ||
        ::connect(static_cast<SOCKET>(out.Get()), name, sizeof address) != 0 ||
        !SetNonBlocking(in.Get()) || !SetNonBlocking(out.Get())) {
        error = std::string("wake socket: ") + ErrnoText();
        return false;
    }
    // The caller's descriptors change only here; on failure the local sockets close themselves.
    reader = std::move(in);
    writer = std::move(out);
    return true;
}
