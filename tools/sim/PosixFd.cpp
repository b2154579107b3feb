/*
 * Implements the descriptor calls with POSIX functions. Failures stay in errno, so WouldBlock,
 * Interrupted and ErrnoText must be asked before another call changes it.
 */
#include "PosixFd.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

void TFd::Reset() {
    if (FFd >= 0) {
        ::close(FFd);
        FFd = -1;
    }
}

bool SetNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL, 0);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

const char* ErrnoText() {
    return std::strerror(errno);
}

bool StartSockets() {
    return true;
}

int PollDescriptors(std::vector<TPollEntry>& entries, int timeoutMs) {
    std::vector<pollfd> fds;
    fds.reserve(entries.size());
    for (const TPollEntry& entry : entries)
        fds.push_back({entry.Fd, entry.Events, 0});
    const int ready = ::poll(fds.data(), fds.size(), timeoutMs);
    // Ready is cleared on a timeout or failure too, so no result of an earlier poll survives.
    for (std::size_t k = 0; k < entries.size(); ++k)
        entries[k].Ready = ready > 0 ? fds[k].revents : 0;
    return ready;
}

long ReadSome(int fd, bool, void* buffer, std::size_t size) {
    return ::read(fd, buffer, size);
}

// MSG_NOSIGNAL turns a write to a closed connection into an error instead of SIGPIPE; send works
// only on sockets, hence the flag.
long WriteSome(int fd, bool socket, const void* bytes, std::size_t size) {
    return socket ? ::send(fd, bytes, size, MSG_NOSIGNAL) : ::write(fd, bytes, size);
}

bool WouldBlock() {
    return errno == EAGAIN || errno == EWOULDBLOCK;
}

bool Interrupted() {
    return errno == EINTR;
}

bool MakeWakePair(TFd& reader, TFd& writer, std::string& error) {
    int fds[2];
    // Non-blocking ends keep a full pipe from blocking the writer.
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) {
        error = std::string("pipe: ") + ErrnoText();
        return false;
    }
    reader = TFd(fds[0]);
    writer = TFd(fds[1]);
    return true;
}
