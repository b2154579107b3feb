#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>

class TDeadline;

// A blocking TCP client socket with bounded waits, the one file that knows the
// operating system's sockets. Errors are the system's error numbers.
//
// Threads: one thread uses the socket; any thread may call Shutdown, which
// wakes a wait in progress. Only the owning thread closes it.
class TTcpSocket {
public:
    TTcpSocket() = default;
    TTcpSocket(const TTcpSocket&) = delete;
    TTcpSocket& operator=(const TTcpSocket&) = delete;
    ~TTcpSocket();

    // Creates the socket. 0 or the error number.
    int Create();
    bool Created() const { return FDesc >= 0; }

    // Connects to a dotted IPv4 address. Gives up at the deadline or as soon
    // as `abort` is set. 0 or the error number.
    int Connect(const std::string& ip, std::uint16_t port, const TDeadline& deadline,
                const std::atomic<bool>& abort);

    // Bytes that wait to be read, or -1 on an error.
    int BytesWaiting();

    // Whether the peer has closed its side: nothing waits and the end of the
    // stream has been reached.
    bool PeerClosed();

    // Sends the whole buffer before the deadline. Bytes sent, or -1 (see LastError).
    int Send(std::span<const std::uint8_t> bytes, const TDeadline& deadline);

    // Receives up to buffer.size() bytes, waiting until the deadline for the
    // first. Bytes read; 0 when the peer closed; -1 on an error or when nothing
    // came in time (LastError 0 then).
    int Receive(std::span<std::uint8_t> buffer, const TDeadline& deadline);

    // Shuts both directions down; safe from another thread.
    int Shutdown();
    // Closes the descriptor. 0 or the error number.
    int Close();

    int LastError() const { return FLastError; }

private:
    std::atomic<int> FDesc{-1};
    std::mutex FCloseLock; // a shutdown from another thread never meets a reused descriptor
    int FLastError = 0;
};
