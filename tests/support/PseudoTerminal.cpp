/*
 * Opens a pseudo-terminal pair in raw mode and gives the test the master end, while the station
 * opens the device end by its path. Writes go on until all bytes are taken; reads are bounded by
 * poll, so a silent station can't block the test.
 */
#include "support/PseudoTerminal.h"

#include "link/Deadline.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

TPseudoTerminal::TPseudoTerminal() {
    FMaster = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (FMaster < 0 || ::grantpt(FMaster) != 0 || ::unlockpt(FMaster) != 0)
        throw std::runtime_error("no pseudo-terminal");
    // Raw mode turns off echo, line buffering and character translation; otherwise binary bytes
    // such as 0x0D or 0x03 would be altered or acted upon.
    termios settings{};
    ::tcgetattr(FMaster, &settings);
    ::cfmakeraw(&settings);
    ::tcsetattr(FMaster, TCSANOW, &settings);
    FDevicePath = ::ptsname(FMaster);
    FKeepOpen = ::open(FDevicePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ::tcgetattr(FKeepOpen, &settings);
    ::cfmakeraw(&settings);
    ::tcsetattr(FKeepOpen, TCSANOW, &settings);
}

TPseudoTerminal::~TPseudoTerminal() {
    ::close(FKeepOpen);
    ::close(FMaster);
}

void TPseudoTerminal::Write(const std::vector<std::uint8_t>& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        // The terminal may take only part of the bytes, so the loop resumes at the offset reached;
        // an interrupted call is simply repeated.
        const ssize_t n = ::write(FMaster, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno != EINTR)
            throw std::runtime_error("pseudo-terminal write failed");
        if (n > 0)
            written += static_cast<std::size_t>(n);
    }
}

std::vector<std::uint8_t> TPseudoTerminal::Read(int timeoutMs) {
    std::vector<std::uint8_t> bytes;
    pollfd entry{FMaster, POLLIN, 0};
    // A timeout and a poll error look the same to the caller: no bytes.
    if (::poll(&entry, 1, timeoutMs) <= 0)
        return bytes;
    std::uint8_t buffer[4096];
    const ssize_t n = ::read(FMaster, buffer, sizeof buffer);
    if (n > 0)
        bytes.assign(buffer, buffer + n);
    return bytes;
}

std::vector<std::uint8_t> TPseudoTerminal::ReadExactly(std::size_t count, int timeoutMs) {
    const TDeadline deadline{std::chrono::milliseconds(timeoutMs)};
    std::vector<std::uint8_t> bytes;
    while (bytes.size() < count && !deadline.Expired()) {
        // Each read gets only the time that is left, so the limit covers the whole call. The
        // result may exceed the count: asking for 4 when 10 bytes are waiting returns all 10.
        const auto chunk = Read(deadline.RemainingMs());
        bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    }
    return bytes;
}
