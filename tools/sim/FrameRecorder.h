#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

enum class TFrameDirection : std::uint8_t { Received, Sent };
enum class TEndpointKind : std::uint8_t { Tcp, Pty };

// One frame as it travelled, without the serial envelope. A sent frame is
// recorded as it was put on the wire, faults included.
struct TRecordedFrame {
    std::uint64_t TimeMs = 0; // since the simulator started
    int Controller = 0;
    TEndpointKind Endpoint = TEndpointKind::Tcp;
    TFrameDirection Direction = TFrameDirection::Received;
    std::vector<std::uint8_t> Bytes;
};

// Every frame received and sent, kept in memory for tests and optionally
// written to a file, one line per frame. Thread-safe.
//
// Memory is bounded: beyond `capacity` frames the oldest are dropped (and
// counted). In the file, the data of authorisation and password-change
// requests is masked so that no password is written in clear.
class TFrameRecorder {
public:
    explicit TFrameRecorder(std::size_t capacity = 100000);
    ~TFrameRecorder();
    TFrameRecorder(const TFrameRecorder&) = delete;
    TFrameRecorder& operator=(const TFrameRecorder&) = delete;

    // Opens (appends to) a recording file; false with errno set on failure.
    bool OpenFile(const std::string& path);

    void Record(TRecordedFrame frame);

    std::vector<TRecordedFrame> Frames() const;
    std::size_t Dropped() const;
    void Clear();

    // Waits until `predicate` holds for the frames recorded, at most `timeout`.
    bool WaitFor(const std::function<bool(const std::vector<TRecordedFrame>&)>& predicate,
                 std::chrono::milliseconds timeout) const;

    // One line of the file: time, controller, endpoint, direction, hex bytes.
    static std::string FormatLine(const TRecordedFrame& frame);

private:
    mutable std::mutex FMutex;
    mutable std::condition_variable FChanged;
    std::deque<TRecordedFrame> FFrames;
    std::size_t FCapacity;
    std::size_t FDropped = 0;
    std::FILE* FFile = nullptr;
};
