/*
 * Runs a serial port whose input is read by a thread of its own and handed to a callback, while
 * writes and settings go to the device under FLock. Open starts the thread paused, and
 * SetReadActive(true) sets it going, so the handler has to be in place before that call. Close
 * ends the thread first and the device second. Where both are needed, FOpenCloseLock is taken
 * before FLock; FReaderLock serves pausing, resuming and stopping the thread.
 */
#include "link/ComPort.h"

#include "link/Deadline.h"
#include "link/PortNumbering.h"
#include "link/SerialDevice.h"

#include <chrono>
#include <vector>

namespace {

// Longest single wait of the reader, so it sees a stop or a pause promptly.
constexpr unsigned ReaderSliceMs = 50;

// Never destroyed: a port's reader may use it while the process ends.
const TPortNumbering& DefaultNumbering() {
    static const auto* const numbering = new TPortNumbering;
    return *numbering;
}

} // namespace

// Only the pointer is kept, so a numbering passed in must outlive the port; null selects the
// shared default.
TComPort::TComPort(const TPortNumbering* numbering)
    : FNumbering(numbering ? numbering : &DefaultNumbering()) {}

TComPort::~TComPort() {
    Close();
}

bool TComPort::Open() {
    std::lock_guard openClose(FOpenCloseLock);
    std::lock_guard guard(FLock);
    if (FDevice.IsOpen())
        return true;
    const std::optional<std::string> device = FNumbering->DevicePath(FComNumber);
    if (!device || !FDevice.Open(*device))
        return false;
    // Setters called while the port was closed only stored their values; here they reach the
    // device.
    ApplySettings();
    FConnected = true;
    // A new reader starts paused, so an earlier SetReadActive(true) does not carry over to a
    // reopened port.
    if (!FReader.joinable()) {
        FReaderStop = false;
        FReaderRunning = false;
        FReader = std::thread([this] { ReaderLoop(); });
    }
    return true;
}

bool TComPort::Connect() {
    return Open();
}

void TComPort::Close() {
    std::lock_guard openClose(FOpenCloseLock);
    // Before FLock is taken: a packet handler that is writing to this port needs FLock to finish,
    // and joining its thread while holding the lock would wait for ever.
    StopReader();
    std::lock_guard guard(FLock);
    FDevice.Close();
    FConnected = false;
}

// The result tells whether the number is known, not whether reopening worked. An unknown number is
// stored too, and an open port then closes and stays closed.
bool TComPort::SetComNumber(int number) {
    const bool known = FNumbering->DevicePath(number).has_value();
    if (number == FComNumber)
        return known;
    const bool wasOpen = FConnected;
    if (wasOpen)
        Close();
    FComNumber = number;
    if (wasOpen)
        Open();
    return known;
}

void TComPort::SetBaudRate(std::uint8_t value) {
    std::lock_guard guard(FLock);
    // An index of 13 or more is ignored and the old rate stays; index 12 selects 115200.
    if (value == FBaudRate || value >= std::size(WindowsBaudRates))
        return;
    FBaudRate = value;
    ApplySettings();
}

void TComPort::SetByteSize(std::uint8_t value) {
    std::lock_guard guard(FLock);
    if (value == FByteSize || value > bs8)
        return;
    FByteSize = value;
    ApplySettings();
}

void TComPort::SetParity(std::uint8_t value) {
    std::lock_guard guard(FLock);
    if (value == FParity || value > ptSPACE)
        return;
    FParity = value;
    ApplySettings();
}

void TComPort::SetStopbits(std::uint8_t value) {
    std::lock_guard guard(FLock);
    if (value == FStopbits || value > sb2BITS)
        return;
    FStopbits = value;
    ApplySettings();
}

void TComPort::SetInBufSize(std::uint32_t value) {
    std::lock_guard guard(FLock);
    if (!FDevice.IsOpen() && value != 0)
        FInBufSize = value;
}

// Callers hold FLock. A stored byte size of 3 goes out as 3 + 5 = 8 data bits.
void TComPort::ApplySettings() {
    if (!FDevice.IsOpen())
        return;
    // One and a half stop bits exist only with five data bits, where a
    // setting of two gives them.
    FDevice.Apply(
        {WindowsBaudRates[FBaudRate], FByteSize + 5, FParity, FStopbits == sb1BITS ? 1 : 2});
}

void TComPort::SetReadActive(bool value) {
    {
        std::lock_guard guard(FReaderLock);
        FReaderRunning = value && FReader.joinable();
    }
    FReaderWake.notify_all();
}

void TComPort::StopReader() {
    {
        std::lock_guard guard(FReaderLock);
        FReaderStop = true;
        FReaderRunning = false;
    }
    FReaderWake.notify_all();
    // A thread cannot join itself, so a Close made from the packet handler detaches the reader
    // instead.
    if (FReader.joinable() && FReader.get_id() != std::this_thread::get_id())
        FReader.join();
    else if (FReader.joinable())
        FReader.detach();
}

void TComPort::ReaderLoop() {
    // Sized once per thread; SetInBufSize changes nothing while the port is open.
    std::vector<std::uint8_t> buffer(FInBufSize);
    for (;;) {
        {
            std::unique_lock lock(FReaderLock);
            FReaderWake.wait_for(lock, std::chrono::milliseconds(ReaderSliceMs),
                                 [this] { return FReaderStop || FReaderRunning; });
            if (FReaderStop)
                return;
            if (!FReaderRunning)
                continue;
        }
        if (WaitFullBuffer) {
            // Reads full buffers only: with a size of 1000 and 999 bytes waiting nothing is read,
            // and the queue is looked at again after 5 ms.
            const int waiting = FDevice.InputWaiting();
            if (waiting < static_cast<int>(buffer.size())) {
                std::unique_lock lock(FReaderLock);
                FReaderWake.wait_for(lock, std::chrono::milliseconds(5),
                                     [this] { return FReaderStop.load(); });
                continue;
            }
        }
        const auto started = std::chrono::steady_clock::now();
        const int count = FDevice.ReadNext(buffer.data(), static_cast<std::uint32_t>(buffer.size()),
                                           ReaderSliceMs);
        // A read that waited for bytes in vain takes about the whole slice. A zero after less than
        // 50 / 5 = 10 ms means it did not wait, and repeating it at once would keep the thread
        // spinning.
        const bool returnedAtOnce = std::chrono::steady_clock::now() - started <
                                    std::chrono::milliseconds(ReaderSliceMs / 5);
        if (count < 0 || (count == 0 && returnedAtOnce)) {
            // A failed read or a hung-up line: wait a slice and try again.
            std::unique_lock lock(FReaderLock);
            FReaderWake.wait_for(lock, std::chrono::milliseconds(ReaderSliceMs),
                                 [this] { return FReaderStop.load(); });
            continue;
        }
        // The buffer is used again for the next read, so a handler must copy what it wants to
        // keep.
        if (count > 0 && FOnReadPacket)
            FOnReadPacket(buffer.data(), static_cast<std::uint32_t>(count), 0, FComNumber);
    }
}

bool TComPort::WriteBufferByte(const std::uint8_t* P, std::uint32_t Size) {
    return Write(std::span(P, Size), TDeadline(std::chrono::milliseconds(WriteLimitMs)));
}

// FLock is held for the whole write, so closing or changing a setting waits for it. A partial
// write counts as false although some bytes have gone out.
bool TComPort::Write(std::span<const std::uint8_t> bytes, const TDeadline& deadline) {
    std::lock_guard guard(FLock);
    if (!FDevice.IsOpen())
        return false;
    const auto size = static_cast<std::uint32_t>(bytes.size());
    return FDevice.Write(bytes.data(), size, static_cast<unsigned>(deadline.RemainingMs())) ==
           static_cast<int>(size);
}

// A closed port and a failed query both give 0, the same as an empty queue.
std::uint32_t TComPort::GetState(std::uint32_t& CodeError) {
    CodeError = 0;
    std::lock_guard guard(FLock);
    if (!FDevice.IsOpen())
        return 0;
    const int waiting = FDevice.InputWaiting();
    return waiting > 0 ? static_cast<std::uint32_t>(waiting) : 0;
}
