/*
 * Passes bytes from the port's packet handler to whichever thread calls Read. Arrived appends each
 * chunk to FReceived and signals FWake; Read sleeps on FWake until there are bytes, a shutdown or
 * the deadline. FLock guards both the queue and FShut. Writes skip the queue and go straight to
 * the port.
 */
#include "link/SerialTransport.h"

#include "link/ComPort.h"
#include "link/Deadline.h"

#include <algorithm>

TSerialTransport::TSerialTransport(TComPort& port) : FPort(port) {
    FPort.SetOnReadPacket([this](const std::uint8_t* packet, std::uint32_t size, std::uint32_t,
                                 int) { Arrived(packet, size); });
}

void TSerialTransport::Arrived(const std::uint8_t* bytes, std::uint32_t size) {
    {
        std::lock_guard guard(FLock);
        // Only the newest bytes survive an overflow. With ReceiveLimit - 10 bytes queued, a chunk
        // of 30 gives an excess of 20, so the 20 oldest go. A chunk longer than the limit keeps
        // its own tail and replaces the whole queue.
        const std::size_t kept = std::min<std::size_t>(size, ReceiveLimit);
        const std::size_t excess =
            FReceived.size() + kept > ReceiveLimit ? FReceived.size() + kept - ReceiveLimit : 0;
        FReceived.erase(FReceived.begin(), FReceived.begin() + static_cast<std::ptrdiff_t>(excess));
        FReceived.insert(FReceived.end(), bytes + (size - kept), bytes + size);
    }
    FWake.notify_all();
}

std::size_t TSerialTransport::Waiting() const {
    std::lock_guard guard(FLock);
    return FReceived.size();
}

TTransportError TSerialTransport::Connect(const TDeadline&, const std::atomic<bool>&) {
    if (!FPort.Connected())
        return {TTransportFault::NotOpen, 0};
    std::lock_guard guard(FLock);
    FShut = false;
    return {};
}

TTransportError TSerialTransport::Write(std::span<const std::uint8_t> bytes,
                                        const TDeadline& deadline) {
    if (!FPort.Connected())
        return {TTransportFault::NotOpen, 0};
    if (!FPort.Write(bytes, deadline))
        return {TTransportFault::TimedOut, 0};
    return {};
}

TTransportRead TSerialTransport::Read(std::span<std::uint8_t> buffer, const TDeadline& deadline) {
    std::unique_lock lock(FLock);
    if (!FWake.wait_until(lock, deadline.End(), [this] { return !FReceived.empty() || FShut; }))
        return {0, {TTransportFault::TimedOut, 0}};
    // Reached with an empty queue only after a shutdown, so queued bytes are still delivered
    // before Closed.
    if (FReceived.empty())
        return {0, {TTransportFault::Closed, 0}};
    // A small buffer takes a part: of 10 queued bytes, a buffer of 4 leaves 6 for the next call.
    const std::size_t count = std::min(buffer.size(), FReceived.size());
    std::copy_n(FReceived.begin(), count, buffer.begin());
    FReceived.erase(FReceived.begin(), FReceived.begin() + static_cast<std::ptrdiff_t>(count));
    return {count, {}};
}

TTransportError TSerialTransport::Shutdown() {
    {
        // Set under the lock, so a reader about to sleep cannot miss it. The lock is released
        // before the port closes, leaving Arrived free to take it meanwhile.
        std::lock_guard guard(FLock);
        FShut = true;
    }
    FWake.notify_all();
    FPort.Close();
    // Another thread may have opened it again in the meantime.
    if (FPort.Connected())
        return {TTransportFault::System, 0};
    return {};
}

void TSerialTransport::Close() {
    FPort.Close();
}
