/*
 * Plays the far end of a link in memory: the test scripts it from one thread while the link reads
 * and writes from another. Fed pieces queue under one lock, and the condition variable wakes a
 * blocked read or write when the script or a shutdown changes what it waits for. A write is
 * recorded first and then handed to the peer callback, which can feed the answer that a later read
 * takes.
 */
#include "support/FakeTransport.h"

#include "link/Deadline.h"

#include <algorithm>

void TFakeTransport::SetPeer(TPeer peer) {
    std::lock_guard guard(FLock);
    FPeer = std::move(peer);
}

void TFakeTransport::Feed(TBytes bytes, std::chrono::milliseconds after) {
    if (bytes.empty())
        return; // a read never brings nothing without a reason
    {
        std::lock_guard guard(FLock);
        // The queue is served in feeding order, not by due time: a piece fed with no delay behind
        // one due in 100 ms stays unreadable until that one has been taken.
        FPieces.push_back({TClock::now() + after, std::move(bytes)});
    }
    FWake.notify_all();
}

void TFakeTransport::ClosePeer() {
    {
        std::lock_guard guard(FLock);
        FPeerClosed = true;
    }
    FWake.notify_all();
}

void TFakeTransport::StallWrites(bool on) {
    {
        std::lock_guard guard(FLock);
        FStallWrites = on;
    }
    FWake.notify_all();
}

void TFakeTransport::FailWrites(TTransportError error) {
    std::lock_guard guard(FLock);
    FWriteError = error;
}

void TFakeTransport::FailConnect(TTransportError error) {
    std::lock_guard guard(FLock);
    FConnectError = error;
}

std::vector<TFakeTransport::TBytes> TFakeTransport::Written() const {
    std::lock_guard guard(FLock);
    return FWritten;
}

std::vector<std::string> TFakeTransport::Calls() const {
    std::lock_guard guard(FLock);
    return FCalls;
}

bool TFakeTransport::Shut() const {
    std::lock_guard guard(FLock);
    return FShut;
}

TTransportError TFakeTransport::Connect(const TDeadline&, const std::atomic<bool>&) {
    std::lock_guard guard(FLock);
    FCalls.emplace_back("connect");
    return FConnectError;
}

TTransportError TFakeTransport::Write(std::span<const std::uint8_t> bytes,
                                      const TDeadline& deadline) {
    TPeer peer;
    TBytes written(bytes.begin(), bytes.end());
    {
        std::unique_lock lock(FLock);
        FCalls.emplace_back("write");
        // Recorded before the failure and stall checks, so Written() also holds writes that failed
        // or timed out.
        FWritten.push_back(written);
        if (FWriteError.Failed())
            return FWriteError;
        // A shutdown ends the wait early, but the condition tests the stall flag itself, so a
        // write still stalled at that moment reports TimedOut.
        if (FWake.wait_until(lock, deadline.End(), [this] { return !FStallWrites || FShut; });
            FStallWrites)
            return {TTransportFault::TimedOut, 0};
        // Copied under the lock and called after its release, because a peer that calls Feed takes
        // the same non-recursive mutex.
        peer = FPeer;
    }
    if (peer)
        peer(written, *this);
    return {};
}

TTransportRead TFakeTransport::Read(std::span<std::uint8_t> buffer, const TDeadline& deadline) {
    std::unique_lock lock(FLock);
    FCalls.emplace_back(deadline.Expired() ? "look" : "read");
    for (;;) {
        const TClock::time_point now = TClock::now();
        if (!FPieces.empty() && FPieces.front().Due <= now) {
            TBytes& piece = FPieces.front().Bytes;
            const std::size_t count = std::min(buffer.size(), piece.size());
            std::copy_n(piece.begin(), count, buffer.begin());
            // The unread rest stays at the front: a 10-byte piece read into a 4-byte buffer comes
            // out as 4, 4 and 2 bytes.
            piece.erase(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(count));
            if (piece.empty())
                FPieces.pop_front();
            return {count, {}};
        }
        // A closing peer lets pieces that are not yet due arrive first, whereas a shutdown gives
        // up on them. Pieces already due were handled above in both cases.
        if (FShut || (FPeerClosed && FPieces.empty()))
            return {0, {TTransportFault::Closed, 0}};
        if (now >= deadline.End())
            return {0, {TTransportFault::TimedOut, 0}};
        // Sleeps until the front piece falls due or the deadline passes, whichever is earlier; the
        // loop then checks everything again, as a wake alone proves nothing.
        const TClock::time_point until =
            FPieces.empty() ? deadline.End() : std::min(deadline.End(), FPieces.front().Due);
        FWake.wait_until(lock, until);
    }
}

TTransportError TFakeTransport::Shutdown() {
    {
        std::lock_guard guard(FLock);
        FShut = true;
    }
    FWake.notify_all();
    return {};
}

void TFakeTransport::Close() {
    Shutdown();
}
