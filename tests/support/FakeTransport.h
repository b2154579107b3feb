#pragma once

#include "link/Transport.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// A transport whose far end is a script. Bytes for the link to read are fed
// in pieces, each readable from a moment on, and a read never returns bytes
// of two pieces; every write is recorded and may be answered, stalled until
// its deadline, or failed; the peer may close.
//
// Threads: the link's thread reads and writes; the test scripts from its own.
class TFakeTransport final : public ITransport {
public:
    using TBytes = std::vector<std::uint8_t>;
    // Answers a write; runs on the writing thread before the write returns.
    using TPeer = std::function<void(const TBytes& written, TFakeTransport& transport)>;

    void SetPeer(TPeer peer);
    // One piece, readable `after` from now.
    void Feed(TBytes bytes, std::chrono::milliseconds after = std::chrono::milliseconds(0));
    // The peer closes once the pieces fed so far are read.
    void ClosePeer();
    // While on, writes wait until their deadline and time out.
    void StallWrites(bool on);
    // Every write fails with this error from now on; {} ends it.
    void FailWrites(TTransportError error);
    void FailConnect(TTransportError error);

    std::vector<TBytes> Written() const;
    // The link's calls in order: "connect", "write", "read" for a read that
    // could wait, "look" for one whose deadline had passed already.
    std::vector<std::string> Calls() const;
    // Whether the link shut the transport down or closed it.
    bool Shut() const;

    TTransportError Connect(const TDeadline& deadline, const std::atomic<bool>& abort) override;
    TTransportError Write(std::span<const std::uint8_t> bytes, const TDeadline& deadline) override;
    TTransportRead Read(std::span<std::uint8_t> buffer, const TDeadline& deadline) override;
    TTransportError Shutdown() override;
    void Close() override;

private:
    using TClock = std::chrono::steady_clock;
    struct TPiece {
        TClock::time_point Due;
        TBytes Bytes;
    };

    mutable std::mutex FLock;
    std::condition_variable FWake;
    std::deque<TPiece> FPieces;
    std::vector<TBytes> FWritten;
    std::vector<std::string> FCalls;
    TPeer FPeer;
    TTransportError FWriteError;
    TTransportError FConnectError;
    bool FStallWrites = false;
    bool FPeerClosed = false;
    bool FShut = false;
};
