#pragma once

#include "protocol/LogStatus.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// One line of the event log, kept compact: the text and colour are made only
// when the line is shown.
struct TLogLine {
    std::chrono::system_clock::time_point Time;
    std::uint32_t Sender = 0; // index into the log's sender names
    std::uint8_t Status = 0;  // 0 black, 1 red bold, 2 green
    std::string Message;
};

// The station's event log: every line written by the links and the windows.
// Writers add lines from any thread under the log's lock and return at once;
// the log window reads what is new at its next refresh. The log keeps the most
// recent `capacity` lines and counts the earlier ones it dropped, so a station
// left running for days cannot exhaust memory.
class TEventLog {
public:
    static constexpr std::size_t DefaultCapacity = 1'000'000;

    TEventLog(std::mutex& lock, std::size_t capacity = DefaultCapacity);

    void Add(std::string_view sender, std::string message, std::uint8_t status);
    void Clear();

    // Sequence numbers count every line ever added; lines from First() to
    // End() - 1 are held.
    std::uint64_t First() const;
    std::uint64_t End() const;
    std::uint64_t Dropped() const;

    // Calls fn for the held lines with sequence numbers in [from, to), under
    // the lock: fn must not write to the log.
    void Read(std::uint64_t from, std::uint64_t to,
              const std::function<void(std::uint64_t, const TLogLine&, std::string_view sender)>&
                  fn) const;

    // Every sender that wrote a line, in the order they first wrote.
    std::vector<std::string> Senders() const;

    // Called after every added line, under the lock (for command-line tools
    // that print the log as it grows). Set it before any writer runs.
    void SetListener(std::function<void(const TLogLine&, std::string_view sender)> listener);

private:
    std::uint32_t SenderIndex(std::string_view sender);

    std::mutex& FLock;
    std::size_t FCapacity;
    std::deque<TLogLine> FLines;
    std::vector<std::string> FSenders;
    std::uint64_t FFirst = 0;
    std::uint64_t FDropped = 0;
    std::function<void(const TLogLine&, std::string_view)> FListener;
};

// The dump lines of a frame's bytes, "send[i]=XX" or "Read[i]=XX", with **
// in place of the eight password bytes of the frames that carry one. A
// serial-envelope buffer (`wrapped`) is walked as it is unwrapped, so the
// password bytes are found whatever the escapes before them.
std::vector<std::string> DumpFrameBytes(std::string_view direction,
                                        const std::vector<std::uint8_t>& bytes, bool wrapped);
