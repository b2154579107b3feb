#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <poll.h>
#endif

// Owns one POSIX file descriptor and closes it once. On Windows every
// descriptor is a Winsock socket, its handle kept in an int as the system
// allows (only the low 32 bits of a handle are significant).
class TFd {
public:
    TFd() = default;
    explicit TFd(int fd) : FFd(fd) {}
    ~TFd() { Reset(); }
    TFd(TFd&& other) noexcept : FFd(std::exchange(other.FFd, -1)) {}
    TFd& operator=(TFd&& other) noexcept {
        if (this != &other) {
            Reset();
            FFd = std::exchange(other.FFd, -1);
        }
        return *this;
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;

    int Get() const { return FFd; }
    bool Valid() const { return FFd >= 0; }
    void Reset();

private:
    int FFd = -1;
};

bool SetNonBlocking(int fd);
// The text of the last error (errno, or Winsock's), for error messages.
const char* ErrnoText();

// The calls that differ between POSIX and Winsock (PosixFdWin32.cpp).

// Starts the system's sockets once; false when they cannot be had.
bool StartSockets();

// One descriptor to wait for: POLLIN or POLLOUT asked, what was seen.
struct TPollEntry {
    int Fd = -1;
    short Events = 0;
    short Ready = 0;
};
// poll() over the entries: the number ready, 0 timed out, -1 failed.
int PollDescriptors(std::vector<TPollEntry>& entries, int timeoutMs);

// Bytes read or written, 0 at the end of a stream, -1 on failure (see
// WouldBlock and Interrupted). `socket` tells a TCP connection from a terminal
// or a pipe; on Windows everything is a socket.
long ReadSome(int fd, bool socket, void* buffer, std::size_t size);
long WriteSome(int fd, bool socket, const void* bytes, std::size_t size);
// Why the last call failed: nothing to do now, or a signal came first.
bool WouldBlock();
bool Interrupted();

// A pair of descriptors whose reader wakes a poll when the writer writes a byte.
bool MakeWakePair(TFd& reader, TFd& writer, std::string& error);
