#pragma once

#include <cstdint>

// Faults a virtual controller can be told to commit, for the robustness tests
// of the station's links. Every field at 0 means the fault is off. "Frames"
// are requests received, "replies" the answers sent, counted per controller
// from the moment the faults are set (the close fault per connection). With
// OnlyRequestType set, the faults of replies fall on the answers to that
// request type alone, and only those answers are counted.
struct TSimFaults {
    int ReplyDelayMs = 0;         // answer every request this late
    int StopAnsweringAfter = 0;   // answer the first K requests, then none
    int CloseAfter = 0;           // TCP: close the connection after each K-th reply
    int SplitReplyMs = 0;         // send each reply in two pieces this far apart
    int CorruptChecksumEvery = 0; // every K-th reply carries a wrong checksum byte
    int WrongLengthEvery = 0;     // every K-th reply declares one data byte too many
    int StallWriteEvery = 0;      // pty: after every K-th reply the station's
    int StallWriteMs = 0;         //      writes stall for this long
    int BabbleEveryMs = 0;        // send a burst of garbage this often, unasked
    int ExtraByteEvery = 0;       // every K-th reply carries one data byte too many
    int OnlyRequestType = -1;     // -1: every reply

    bool operator==(const TSimFaults&) const = default;
};

// How often each fault was committed.
struct TSimFaultCounters {
    std::uint64_t Delayed = 0;
    std::uint64_t Unanswered = 0;
    std::uint64_t Closed = 0;
    std::uint64_t Split = 0;
    std::uint64_t CorruptedChecksum = 0;
    std::uint64_t WrongLength = 0;
    std::uint64_t ExtraByte = 0;
    std::uint64_t StalledWrites = 0;
    std::uint64_t BabbledBytes = 0;

    bool operator==(const TSimFaultCounters&) const = default;
};
