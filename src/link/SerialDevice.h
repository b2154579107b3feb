#pragma once

#include <cstdint>
#include <string>

#ifndef _WIN32
struct sp_port;
#endif

// The line settings of a serial device, as numbers the device understands.
struct TLineSettings {
    std::uint32_t BaudRate = 110;
    int DataBits = 5;
    int Parity = 0; // none, odd, even, mark, space
    int StopBits = 1;
};

// One open serial device. Devices the serial-port library knows are driven
// through it; a pseudo-terminal, which it cannot open, is driven as a plain
// terminal device (line settings mean nothing there). Either way the device is
// held exclusively while open. On Windows (SerialDeviceWin32.cpp) it is a COM
// port opened without sharing for overlapped input and output.
//
// Threads: one reader (ReadNext, InputWaiting) and one writer (Write) may run
// at once; Open, Close and Apply must not overlap either.
class TSerialDevice {
public:
    TSerialDevice() = default;
    TSerialDevice(const TSerialDevice&) = delete;
    TSerialDevice& operator=(const TSerialDevice&) = delete;
    ~TSerialDevice();

    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const;

    void Apply(const TLineSettings& settings);

    // Bytes written before the time limit, or -1 on an error.
    int Write(const std::uint8_t* bytes, std::uint32_t size, unsigned timeoutMs);
    // Whatever is there, up to size, waiting up to timeoutMs for the first
    // byte: bytes read, 0 when nothing came, -1 on an error.
    int ReadNext(std::uint8_t* buffer, std::uint32_t size, unsigned timeoutMs);
    // Bytes waiting in the input queue, or -1.
    int InputWaiting();

private:
#ifdef _WIN32
    void* FHandle = nullptr;    // the port's HANDLE
    void* FReadDone = nullptr;  // the events of the reader's and the writer's
    void* FWriteDone = nullptr; // overlapped calls, so the two never meet
#else
    sp_port* FPort = nullptr; // null for a plain terminal device
    int FDesc = -1;
#endif
};
