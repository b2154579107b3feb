#pragma once

#include "FrameRecorder.h"
#include "PosixFd.h"
#include "PtyPort.h"
#include "SimController.h"
#include "SimFaults.h"
#include "TcpListener.h"

#include "protocol/FrameAssembler.h"
#include "protocol/SerialEnvelope.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct TSimServerConfig {
    int Controllers = 1;
    bool Tcp = true;
    TTcpAddress TcpAddress{"127.0.0.1", 5000}; // port 0: a free one per controller
    bool Pty = false;
    std::string PtyLink; // with several controllers, the index is appended
    TSimControllerSettings Controller;
    TSimFaults Faults;
    std::string RecordFile;
    std::size_t RecordCapacity = 100000;
};

struct TSimEndpoint {
    int Controller = 0;
    TEndpointKind Kind = TEndpointKind::Tcp;
    std::string Host;
    std::uint16_t Port = 0;
    std::string Path; // the pseudo-terminal
    std::string Link; // its symbolic link, if any

    // The line printed at start-up: "tcp 127.0.0.1:41234" or "pty /dev/pts/7".
    std::string Describe() const;
};

// Serves N virtual controllers from one thread: a poll() loop over the
// listening sockets, the connections and the pseudo-terminals. It listens only
// where it is told and never connects anywhere.
//
// Ownership: the server owns its controllers, descriptors and recorder. Start,
// Stop and the accessors may be called from any thread; the serving thread and
// the callers share state only under one mutex and exchange only copies.
class TSimServer {
public:
    explicit TSimServer(TSimServerConfig config);
    ~TSimServer();
    TSimServer(const TSimServer&) = delete;
    TSimServer& operator=(const TSimServer&) = delete;

    // Opens every endpoint and starts serving; false and `error` on failure.
    bool Start(std::string& error);
    // Stops serving and closes everything; returns within a poll period.
    void Stop();
    bool Running() const { return FRunning.load(); }

    std::vector<TSimEndpoint> Endpoints() const { return FEndpoints; }
    TFrameRecorder& Recorder() { return FRecorder; }

    // Sets the faults of one controller and restarts their counting.
    void SetFaults(int controller, const TSimFaults& faults);
    TSimFaultCounters FaultCounters(int controller) const;
    void SetInputs(int controller, std::uint8_t inputs);
    TSimSnapshot Snapshot(int controller) const;

    // CPU time used by the serving thread so far, in seconds.
    double ServingCpuSeconds() const;

    // Milliseconds since the server was made, from the monotonic clock.
    std::uint64_t NowMs() const;

private:
    struct TPending {
        std::uint64_t DueMs = 0;
        std::vector<std::uint8_t> Bytes;
        std::size_t Offset = 0;
        bool CloseAfter = false;
        int StallMs = 0;
    };
    struct TConnection {
        TEndpointKind Kind = TEndpointKind::Tcp;
        int Fd = -1; // owned by `Socket` (TCP) or by the slot's pty (PTY)
        TFd Socket;
        TSimController::TSession Session;
        TFrameAssembler Frames;       // TCP
        std::vector<std::uint8_t> In; // the frame inside a serial envelope
        TEnvelopeDecoder Decoder;
        bool InFrame = false;
        std::deque<TPending> Out;
        std::size_t OutBytes = 0;
        bool Blocked = false;
        std::uint64_t Replies = 0;
    };
    struct TSlot {
        std::unique_ptr<TSimController> Controller;
        TFd Listener;
        std::unique_ptr<TConnection> Tcp;
        TPtyPort Pty;
        std::unique_ptr<TConnection> PtyConnection;
        TSimFaults Faults;
        TSimFaultCounters Counters;
        std::uint64_t Frames = 0;
        std::uint64_t Replies = 0;
        std::uint64_t ChosenReplies = 0; // those the faults may fall on
        std::uint64_t StallUntilMs = 0;
        std::uint64_t NextBabbleMs = 0;
        std::uint32_t BabbleSeed = 1;
    };

    void Serve();
    void ServeOnce();
    void Accept(int index);
    void ReadFrom(int index, TConnection& connection, std::uint64_t now);
    void ReadTcpFrames(int index, TConnection& connection, std::span<const std::uint8_t> bytes,
                       std::uint64_t now);
    void ReadPtyFrames(int index, TConnection& connection, std::span<const std::uint8_t> bytes,
                       std::uint64_t now);
    void HandleFrame(int index, TConnection& connection, std::span<const std::uint8_t> frame,
                     std::uint64_t now);
    void Queue(int index, TConnection& connection, std::uint8_t requestType,
               std::vector<std::uint8_t> frame, std::uint64_t now);
    // Queues a burst of garbage on every connection of the controller whose
    // earlier burst has left.
    void Babble(int index, std::uint64_t now);
    // False when the connection must be closed.
    bool Flush(int index, TConnection& connection, std::uint64_t now);
    void CloseTcp(int index);
    int NextTimeoutMs(std::uint64_t now) const;

    TSimServerConfig FConfig;
    const std::chrono::steady_clock::time_point FEpoch;
    std::vector<TSlot> FSlots;
    std::vector<TSimEndpoint> FEndpoints;
    TFrameRecorder FRecorder;
    TFd FWakeRead, FWakeWrite;
    mutable std::mutex FMutex;
    std::thread FThread;
    std::atomic<bool> FRunning{false};
    std::atomic<bool> FStopping{false};
    std::atomic<double> FFinalCpuSeconds{0};
};
