#pragma once

#include "link/SerialDevice.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <thread>

// The 13 baud rates a port offers, by index.
inline constexpr std::uint32_t WindowsBaudRates[13] = {
    110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200};

enum TBaudRate : std::uint8_t { br110 = 0, br115200 = 12 };
enum TByteSize : std::uint8_t { bs5 = 0, bs6, bs7, bs8 };
enum TParity : std::uint8_t { ptNONE = 0, ptODD, ptEVEN, ptMARK, ptSPACE };
enum TStopbits : std::uint8_t { sb1BITS = 0, sb1HALFBITS, sb2BITS };

class TDeadline;
class TPortNumbering;

// A serial port with a reader thread. Each chunk that arrives is handed to
// the packet handler on the reader thread itself (not the UI thread), so a
// busy window can never delay a reply into a time-out; handlers only touch
// state of their own under their own lock.
//
// Threads: the UI thread opens, closes and changes settings; one writer
// thread (the USB link) writes; the reader thread reads and calls the handler.
class TComPort {
public:
    using TReadPacketEvent = std::function<void(const std::uint8_t* Packet, std::uint32_t Size,
                                                std::uint32_t ErrCode, int ComNumber)>;

    explicit TComPort(const TPortNumbering* numbering = nullptr);
    TComPort(const TComPort&) = delete;
    TComPort& operator=(const TComPort&) = delete;
    ~TComPort();

    bool Open();
    bool Connect();
    void Close();
    bool Connected() const { return FConnected; }

    // Stores the number; an open port is closed and reopened on the new one.
    // False when no device has this number.
    bool SetComNumber(int number);
    int ComNumber() const { return FComNumber; }

    void SetBaudRate(std::uint8_t value);
    void SetByteSize(std::uint8_t value);
    void SetParity(std::uint8_t value);
    void SetStopbits(std::uint8_t value);
    std::uint8_t BaudRate() const { return FBaudRate; }
    std::uint8_t ByteSize() const { return FByteSize; }
    std::uint8_t Parity() const { return FParity; }
    std::uint8_t Stopbits() const { return FStopbits; }

    // Accepted only while closed and only when not 0.
    void SetInBufSize(std::uint32_t value);
    std::uint32_t InBufSize() const { return FInBufSize; }
    bool WaitFullBuffer = false;

    bool ReadActive() const { return FReaderRunning; }
    void SetReadActive(bool value);

    // Must be set before the reader runs.
    void SetOnReadPacket(TReadPacketEvent handler) { FOnReadPacket = std::move(handler); }

    // Writes the buffer, waiting at most 1000 ms; true only if it all went out in time.
    bool WriteBufferByte(const std::uint8_t* P, std::uint32_t Size);
    // The same, before the deadline.
    bool Write(std::span<const std::uint8_t> bytes, const TDeadline& deadline);

    // Bytes waiting in the input queue; CodeError gets the line error flags
    // (none are reported here).
    std::uint32_t GetState(std::uint32_t& CodeError);

    std::string ComPortSettings;

    // Longest wait of WriteBufferByte.
    static constexpr unsigned WriteLimitMs = 1000;

private:
    void ApplySettings();
    void ReaderLoop();
    void StopReader();

    const TPortNumbering* FNumbering;
    std::mutex FOpenCloseLock; // opening and closing, from whichever thread
    std::mutex FLock;          // the device, settings and writes
    TSerialDevice FDevice;
    std::atomic<bool> FConnected{false};
    std::atomic<int> FComNumber{0};
    std::uint8_t FBaudRate = br110;
    std::uint8_t FByteSize = bs5;
    std::uint8_t FParity = ptNONE;
    std::uint8_t FStopbits = sb1BITS;
    std::uint32_t FInBufSize = 1000;
    TReadPacketEvent FOnReadPacket;

    std::thread FReader;
    std::mutex FReaderLock;
    std::condition_variable FReaderWake;
    std::atomic<bool> FReaderRunning{false};
    std::atomic<bool> FReaderStop{false};
};
