/*
 * Keeps a bounded, numbered queue of log lines and, separately, turns frame bytes into dump text
 * with password bytes hidden. The public methods take the lock the log was given, so lines,
 * counters and sender names change together; SenderIndex counts on Add already holding it. FFirst
 * is the sequence number of the front line and moves on whenever lines leave, so a reader can
 * resume from the last End() it saw.
 */
#include "link/EventLog.h"

#include "protocol/LanCommand.h"
#include "protocol/PasswordBlock.h"
#include "protocol/SerialEnvelope.h"

#include <algorithm>
#include <cstdio>

// A capacity of 0 becomes 1: otherwise Add would find the empty queue full and pop from it.
TEventLog::TEventLog(std::mutex& lock, std::size_t capacity)
    : FLock(lock), FCapacity(std::max<std::size_t>(capacity, 1)) {}

void TEventLog::Add(std::string_view sender, std::string message, std::uint8_t status) {
    const auto now = std::chrono::system_clock::now();
    std::lock_guard guard(FLock);
    if (FLines.size() == FCapacity) {
        FLines.pop_front();
        ++FFirst;
        ++FDropped;
    }
    FLines.push_back({now, SenderIndex(sender), status, std::move(message)});
    if (FListener)
        FListener(FLines.back(), FSenders[FLines.back().Sender]);
}

void TEventLog::Clear() {
    std::lock_guard guard(FLock);
    // Moving FFirst past the cleared lines keeps their numbers from being used again. Cleared
    // lines do not count as dropped.
    FFirst += FLines.size();
    FLines.clear();
}

std::uint64_t TEventLog::First() const {
    std::lock_guard guard(FLock);
    return FFirst;
}

std::uint64_t TEventLog::End() const {
    std::lock_guard guard(FLock);
    return FFirst + FLines.size();
}

std::uint64_t TEventLog::Dropped() const {
    std::lock_guard guard(FLock);
    return FDropped;
}

void TEventLog::Read(
    std::uint64_t from, std::uint64_t to,
    const std::function<void(std::uint64_t, const TLogLine&, std::string_view)>& fn) const {
    std::lock_guard guard(FLock);
    const std::uint64_t end = FFirst + FLines.size();
    // The asked range is cut to what is held: with 10 to 14 held, Read(0, 12) visits 10 and 11.
    for (std::uint64_t sequence = std::max(from, FFirst); sequence < std::min(to, end);
         ++sequence) {
        const TLogLine& line = FLines[sequence - FFirst];
        fn(sequence, line, FSenders[line.Sender]);
    }
}

void TEventLog::SetListener(std::function<void(const TLogLine&, std::string_view)> listener) {
    std::lock_guard guard(FLock);
    FListener = std::move(listener);
}

std::vector<std::string> TEventLog::Senders() const {
    std::lock_guard guard(FLock);
    return FSenders;
}

std::uint32_t TEventLog::SenderIndex(std::string_view sender) {
    // Few distinct senders (one per controller): a linear search from the
    // most recent is cheap and keeps each line small.
    for (std::size_t i = FSenders.size(); i-- > 0;)
        if (FSenders[i] == sender)
            return static_cast<std::uint32_t>(i);
    // Names are only appended, even across Clear(), so the index stored in a line stays valid.
    FSenders.emplace_back(sender);
    return static_cast<std::uint32_t>(FSenders.size() - 1);
}

namespace {

bool CarriesPassword(std::uint8_t type) {
    return type == CODE_CMD_REQUEST || type == CODE_CMD_PASSWORD_SET;
}

bool IsPasswordOffset(std::size_t frameOffset) {
    return frameOffset >= HeadLength && frameOffset < HeadLength + PasswordBlockSize;
}

std::string DumpLine(std::string_view direction, std::size_t index, int value) {
    char text[32];
    if (value < 0)
        std::snprintf(text, sizeof text, "[%zu]=**", index);
    else
        std::snprintf(text, sizeof text, "[%zu]=%02X", index, value);
    return std::string(direction) + text;
}

} // namespace

std::vector<std::string> DumpFrameBytes(std::string_view direction,
                                        const std::vector<std::uint8_t>& bytes, bool wrapped) {
    // Map every byte of the buffer to the frame offset it belongs to.
    std::vector<std::size_t> frameOffsets(bytes.size(), SIZE_MAX);
    std::vector<std::uint8_t> frame;
    if (wrapped) {
        TEnvelopeDecoder decoder;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const std::size_t before = frame.size();
            // Feeding one byte at a time shows by the growth of `frame` which buffer byte
            // completed which frame byte.
            decoder.Feed(std::span(&bytes[i], 1), frame);
            // An escape belongs to the byte it announces.
            frameOffsets[i] = frame.size() > before ? before : frame.size();
            // The envelope's own marks belong to no frame byte, so they are shown as they are.
            if (bytes[i] == EnvelopeStart || bytes[i] == EnvelopeEnd)
                frameOffsets[i] = SIZE_MAX;
        }
    } else {
        frame = bytes;
        for (std::size_t i = 0; i < bytes.size(); ++i)
            frameOffsets[i] = i;
    }
    const bool masked = frame.size() > 2 && CarriesPassword(frame[2]);

    std::vector<std::string> lines;
    lines.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const bool secret =
            masked && frameOffsets[i] != SIZE_MAX && IsPasswordOffset(frameOffsets[i]);
        lines.push_back(DumpLine(direction, i, secret ? -1 : bytes[i]));
    }
    return lines;
}
