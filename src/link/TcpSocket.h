#pragma once

#include "link/Transport.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

// A TCP client socket with bounded waits, the one class that knows the
// operating system's sockets (TcpSocket.cpp for POSIX, TcpSocketWin32.cpp for
// Winsock). Error codes are the system's error numbers (WSAGetLastError's on
// Windows).
//
// Threads: one thread uses the socket; any thread may call Shutdown, which
// wakes a wait in progress. Only the owning thread closes it.
class TTcpSocket final : public ITransport {
public:
    // The peer: a dotted IPv4 address and a port.
    TTcpSocket(std::string ip, std::uint16_t port);
    TTcpSocket(const TTcpSocket&) = delete;
    TTcpSocket& operator=(const TTcpSocket&) = delete;
    ~TTcpSocket() override;

    // Creates the socket. 0 or the error number.
    int Create();

    // A connection or a write that times out fails with code ETIMEDOUT, an
    // aborted connection with ECANCELED (WSAETIMEDOUT and WSAECANCELLED on Windows).
    TTransportError Connect(const TDeadline& deadline, const std::atomic<bool>& abort) override;
    TTransportError Write(std::span<const std::uint8_t> bytes, const TDeadline& deadline) override;
    TTransportRead Read(std::span<std::uint8_t> buffer, const TDeadline& deadline) override;
    // Shuts both directions down; NotOpen when there is no socket.
    TTransportError Shutdown() override;
    void Close() override;

private:
#ifdef _WIN32
    using THandle = std::uintptr_t; // a Winsock SOCKET
    static constexpr THandle NoHandle = ~THandle{0};
    // Winsock's waits are not woken by a shutdown: they look at this between slices.
    std::atomic<bool> FShut{false};
#else
    using THandle = int;
    static constexpr THandle NoHandle = -1;
#endif
    const std::string FIp;
    const std::uint16_t FPort;
    std::atomic<THandle> FDesc{NoHandle};
    std::mutex FCloseLock; // a shutdown from another thread never meets a reused descriptor
};
