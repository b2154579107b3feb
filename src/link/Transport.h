#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

class TDeadline;

// Why a transport call did not do all it was asked.
enum class TTransportFault : std::uint8_t {
    None,
    TimedOut, // the deadline came first
    Closed,   // the peer closed the connection
    NotOpen,  // no connection or no open port
    System,   // the operating system refused
};

// The transports' one error value: the kind, and the operating system's error
// number when a failure comes with one (0 otherwise, and always 0 on success).
struct TTransportError {
    TTransportFault Kind = TTransportFault::None;
    int Code = 0;

    bool Failed() const { return Kind != TTransportFault::None; }
    bool operator==(const TTransportError&) const = default;
};

// What a read brought: bytes, or why there were none.
struct TTransportRead {
    std::size_t Count = 0;
    TTransportError Error;
};

// The byte pipe under a link: a TCP connection or a serial port. Every call
// that waits ends at its deadline; a deadline already passed only takes what
// is there.
//
// Threads: the link's thread connects, writes, reads and closes; Shutdown may
// come from any thread and wakes a wait in progress.
class ITransport {
public:
    virtual ~ITransport() = default;

    // Makes the connection, or checks that the port is open. Gives up at the
    // deadline or as soon as `abort` is set.
    virtual TTransportError Connect(const TDeadline& deadline, const std::atomic<bool>& abort) = 0;

    // Sends every byte before the deadline.
    virtual TTransportError Write(std::span<const std::uint8_t> bytes,
                                  const TDeadline& deadline) = 0;

    // Waits until the deadline for the first byte, then takes what is there,
    // up to buffer.size(). TimedOut (code 0) when nothing came.
    virtual TTransportRead Read(std::span<std::uint8_t> buffer, const TDeadline& deadline) = 0;

    // Ends the connection; safe from any thread.
    virtual TTransportError Shutdown() = 0;

    // Releases what is left once the link is done with it.
    virtual void Close() = 0;
};
