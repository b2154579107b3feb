#include "link/SerialDevice.h"

#include <windows.h>

#include <algorithm>

namespace {

// Both waits of an overlapped call: the caller's bound, then, after a
// cancellation, the short time the driver takes to give the call back.
constexpr DWORD CancelWaitMs = 1000;

// The bytes an overlapped call moved, waiting for it at most `timeoutMs` and
// cancelling it after that. -1 when it failed.
int Finish(HANDLE port, OVERLAPPED& call, DWORD timeoutMs) {
    if (::WaitForSingleObject(call.hEvent, timeoutMs) != WAIT_OBJECT_0) {
        ::CancelIoEx(port, &call);
        ::WaitForSingleObject(call.hEvent, CancelWaitMs);
    }
    DWORD moved = 0;
    if (!::GetOverlappedResult(port, &call, &moved, FALSE) &&
        ::GetLastError() != ERROR_OPERATION_ABORTED)
        return -1;
    return static_cast<int>(moved);
}

} // namespace

TSerialDevice::~TSerialDevice() {
    Close();
}

bool TSerialDevice::IsOpen() const {
    return FHandle != nullptr;
}

bool TSerialDevice::Open(const std::string& path) {
    Close();
    // No sharing: the port is this program's alone while it is open.
    const HANDLE port = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (port == INVALID_HANDLE_VALUE)
        return false;
    FHandle = port;
    FReadDone = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    FWriteDone = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Reads take what waits and return at once; the reader waits for a
    // received character instead.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    if (!FReadDone || !FWriteDone || !::SetCommTimeouts(FHandle, &timeouts) ||
        !::SetCommMask(FHandle, EV_RXCHAR)) {
        Close();
        return false;
    }
    return true;
}

void TSerialDevice::Close() {
    for (void** handle : {&FHandle, &FReadDone, &FWriteDone}) {
        if (*handle)
            ::CloseHandle(*handle);
        *handle = nullptr;
    }
}

void TSerialDevice::Apply(const TLineSettings& settings) {
    if (!FHandle)
        return;
    // Everything off but what the station asks for: RTS handshake, binary
    // mode, the DTR line low, no flow control of any other kind.
    DCB control{};
    control.DCBlength = sizeof control;
    control.BaudRate = settings.BaudRate;
    control.ByteSize = static_cast<BYTE>(settings.DataBits);
    control.Parity = static_cast<BYTE>(settings.Parity);
    // Two stop bits with five data bits are one and a half on the wire.
    control.StopBits = settings.StopBits == 1   ? ONESTOPBIT
                       : settings.DataBits == 5 ? ONE5STOPBITS
                                                : TWOSTOPBITS;
    control.fBinary = TRUE;
    control.fRtsControl = RTS_CONTROL_HANDSHAKE;
    control.fDtrControl = DTR_CONTROL_DISABLE;
    ::SetCommState(FHandle, &control);
}

int TSerialDevice::Write(const std::uint8_t* bytes, std::uint32_t size, unsigned timeoutMs) {
    if (!FHandle)
        return -1;
    OVERLAPPED call{};
    call.hEvent = FWriteDone;
    ::ResetEvent(FWriteDone);
    if (!::WriteFile(FHandle, bytes, size, nullptr, &call) && ::GetLastError() != ERROR_IO_PENDING)
        return -1;
    return Finish(FHandle, call, timeoutMs);
}

int TSerialDevice::ReadNext(std::uint8_t* buffer, std::uint32_t size, unsigned timeoutMs) {
    if (!FHandle)
        return -1;
    // Wait for the first byte only when none is there; the wait starts before
    // the second look, so a byte that comes in between is not missed.
    if (InputWaiting() <= 0) {
        OVERLAPPED call{};
        call.hEvent = FReadDone;
        ::ResetEvent(FReadDone);
        DWORD events = 0;
        if (!::WaitCommEvent(FHandle, &events, &call) && ::GetLastError() != ERROR_IO_PENDING)
            return -1;
        const DWORD waitMs = InputWaiting() > 0 ? 0 : timeoutMs;
        if (Finish(FHandle, call, waitMs) < 0)
            return -1;
    }
    const int waiting = InputWaiting();
    if (waiting <= 0)
        return waiting;
    // What waits, and no more: the port's time-outs make the read return at once.
    OVERLAPPED call{};
    call.hEvent = FReadDone;
    ::ResetEvent(FReadDone);
    const DWORD wanted = std::min<DWORD>(size, static_cast<DWORD>(waiting));
    if (!::ReadFile(FHandle, buffer, wanted, nullptr, &call) &&
        ::GetLastError() != ERROR_IO_PENDING)
        return -1;
    return Finish(FHandle, call, CancelWaitMs);
}

int TSerialDevice::InputWaiting() {
    DWORD errors = 0;
    COMSTAT status{};
    if (!FHandle || !::ClearCommError(FHandle, &errors, &status))
        return -1;
    return static_cast<int>(status.cbInQue);
}
