#pragma once

#include "link/Transport.h"
#include "protocol/FrameAssembler.h"

#include <condition_variable>
#include <deque>
#include <mutex>

class TComPort;

// A serial port as a link's transport. The port's reader thread hands each
// chunk over the moment it arrives, so a reply never waits for a busy thread;
// the chunks wait here, bounded, until the link reads them.
//
// Lifetime: it becomes the port's packet handler, so the port (and with it
// its reader thread) must go first.
class TSerialTransport final : public ITransport {
public:
    explicit TSerialTransport(TComPort& port);

    // Opening is the connect flow's business: this only checks the port is open.
    TTransportError Connect(const TDeadline& deadline, const std::atomic<bool>& abort) override;
    TTransportError Write(std::span<const std::uint8_t> bytes, const TDeadline& deadline) override;
    // Closed once shut down and everything received is read.
    TTransportRead Read(std::span<std::uint8_t> buffer, const TDeadline& deadline) override;
    // Closes the port; fails only when it is open again at once.
    TTransportError Shutdown() override;
    void Close() override;

    // Bytes received and not read yet.
    std::size_t Waiting() const;

    // The longest reply, each byte escaped, in its two markers. A peer that
    // sends more than this unread pushes the oldest bytes out: a reply that
    // follows garbage is always kept whole.
    static constexpr std::size_t ReceiveLimit = 2 * MaxFrameLength + 2;

private:
    void Arrived(const std::uint8_t* bytes, std::uint32_t size);

    TComPort& FPort;
    mutable std::mutex FLock;
    std::condition_variable FWake;
    std::deque<std::uint8_t> FReceived;
    bool FShut = false;
};
