/*
 * Keeps recorded frames in a bounded queue and, once a file is open, appends each one there as a
 * line of text. Record feeds both under one mutex and then wakes WaitFor, which checks its
 * predicate against a copy of the queue. Clear and the capacity limit affect only the queue, not
 * the file.
 */
#include "FrameRecorder.h"

#include "protocol/LanCommand.h"

// A capacity of 0 becomes 1, because Record would otherwise call pop_front on an empty queue.
TFrameRecorder::TFrameRecorder(std::size_t capacity) : FCapacity(capacity == 0 ? 1 : capacity) {}

TFrameRecorder::~TFrameRecorder() {
    if (FFile)
        std::fclose(FFile);
}

bool TFrameRecorder::OpenFile(const std::string& path) {
    std::lock_guard lock(FMutex);
    std::FILE* file = std::fopen(path.c_str(), "a");
    if (!file)
        return false;
    // The old file is closed only once the new one is open, so a failed call leaves the current
    // recording running.
    if (FFile)
        std::fclose(FFile);
    FFile = file;
    return true;
}

std::string TFrameRecorder::FormatLine(const TRecordedFrame& frame) {
    static const char* hex = "0123456789ABCDEF";
    std::string line = std::to_string(frame.TimeMs) + " " + std::to_string(frame.Controller) +
                       (frame.Endpoint == TEndpointKind::Tcp ? " tcp" : " pty") +
                       (frame.Direction == TFrameDirection::Received ? " <" : " >");
    const bool secret =
        frame.Direction == TFrameDirection::Received && frame.Bytes.size() > HeadLength &&
        (frame.Bytes[2] == CODE_CMD_REQUEST || frame.Bytes[2] == CODE_CMD_PASSWORD_SET);
    for (std::size_t i = 0; i < frame.Bytes.size(); ++i) {
        line += ' ';
        if (secret && i >= HeadLength) {
            line += "**";
        } else {
            // The high half of the byte comes first: 0xA5 gives "A5".
            line += hex[frame.Bytes[i] >> 4];
            line += hex[frame.Bytes[i] & 15];
        }
    }
    return line;
}

void TFrameRecorder::Record(TRecordedFrame frame) {
    {
        std::lock_guard lock(FMutex);
        if (FFile) {
            // The line is formatted before the frame is moved into the queue below, which empties
            // its bytes.
            const std::string line = FormatLine(frame) + "\n";
            std::fputs(line.c_str(), FFile);
            std::fflush(FFile);
        }
        if (FFrames.size() >= FCapacity) {
            FFrames.pop_front();
            ++FDropped;
        }
        FFrames.push_back(std::move(frame));
    }
    FChanged.notify_all();
}

std::vector<TRecordedFrame> TFrameRecorder::Frames() const {
    std::lock_guard lock(FMutex);
    return {FFrames.begin(), FFrames.end()};
}

std::size_t TFrameRecorder::Dropped() const {
    std::lock_guard lock(FMutex);
    return FDropped;
}

void TFrameRecorder::Clear() {
    std::lock_guard lock(FMutex);
    FFrames.clear();
    FDropped = 0;
}

// The predicate runs with FMutex held, so it must not call back into this recorder.
bool TFrameRecorder::WaitFor(
    const std::function<bool(const std::vector<TRecordedFrame>&)>& predicate,
    std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(FMutex);
    return FChanged.wait_until(lock, deadline, [&] {
        return predicate(std::vector<TRecordedFrame>(FFrames.begin(), FFrames.end()));
    });
}
