#include "PosixFd.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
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
