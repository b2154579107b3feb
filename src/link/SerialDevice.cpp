/*
 * Opens a serial device for this program alone and moves bytes through it within time limits, by
 * one of two routes. Open chooses: a port libserialport knows is driven through FPort, and
 * anything else through the bare descriptor FDesc with FPort left null. The methods that move
 * bytes test FPort to follow that choice. On the library route FDesc is the library's own
 * descriptor, borrowed for the lock, so it must not be closed separately.
 */
#include "link/SerialDevice.h"

#include "link/Deadline.h"
#include "link/DescriptorWait.h"

#include <libserialport.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Whether another opener holds the device's lock. Asked before the library
// opens it, since that opening sets the line up: a port in use keeps its settings.
bool HeldElsewhere(const std::string& device) {
    // O_NOCTTY keeps the device from becoming the process's controlling terminal, and O_NONBLOCK
    // keeps the open from waiting for a carrier. A failed probe counts as not held, which leaves
    // the real open to report the failure.
    const int probe = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (probe < 0)
        return false;
    // The lock belongs to this one opening, so closing the probe gives it up again before the real
    // open.
    const bool held = ::flock(probe, LOCK_EX | LOCK_NB) != 0;
    ::close(probe);
    return held;
}

} // namespace

TSerialDevice::~TSerialDevice() {
    Close();
}

bool TSerialDevice::Open(const std::string& path) {
    Close();
    std::error_code error;
    // Resolves a numbering link such as COM3 to the device node, the name by which the library is
    // asked. A missing device ends here.
    const std::string device = std::filesystem::canonical(path, error).string();
    if (error)
        return false;

    if (sp_get_port_by_name(device.c_str(), &FPort) == SP_OK) {
        if (HeldElsewhere(device) || sp_open(FPort, SP_MODE_READ_WRITE) != SP_OK ||
            sp_get_port_handle(FPort, &FDesc) != SP_OK) {
            sp_free_port(FPort);
            FPort = nullptr;
            FDesc = -1;
            return false;
        }
    } else {
        // The library does not know the name, as with a pseudo-terminal, so the device is opened
        // directly.
        FPort = nullptr;
        FDesc = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (FDesc < 0)
            return false;
        if (::flock(FDesc, LOCK_EX | LOCK_NB) != 0) {
            Close();
            return false;
        }
        // Raw mode turns off echo, line editing and newline translation, so the bytes pass
        // unchanged.
        termios settings{};
        if (::tcgetattr(FDesc, &settings) != 0) {
            Close();
            return false;
        }
        ::cfmakeraw(&settings);
        ::tcsetattr(FDesc, TCSANOW, &settings);
        return true;
    }

    // The probe's lock is gone by now, and another program may have taken the device in between,
    // so the lock is asked for again and this time kept until Close.
    if (::flock(FDesc, LOCK_EX | LOCK_NB) != 0) {
        Close();
        return false;
    }
    return true;
}

bool TSerialDevice::IsOpen() const {
    return FDesc >= 0;
}

void TSerialDevice::Close() {
    // sp_close also closes the descriptor, so the plain close is for the other route only; a
    // second close could hit an unrelated file given the same number.
    if (FPort) {
        sp_close(FPort);
        sp_free_port(FPort);
        FPort = nullptr;
    } else if (FDesc >= 0) {
        ::close(FDesc);
    }
    // Makes IsOpen false and a repeated Close do nothing, which Open and the destructor rely on.
    FDesc = -1;
}

void TSerialDevice::Apply(const TLineSettings& settings) {
    if (!FPort)
        return;
    // Each setting on its own, so a device that refuses one still gets the others.
    sp_set_baudrate(FPort, static_cast<int>(settings.BaudRate));
    sp_set_bits(FPort, settings.DataBits);
    // The cast works because sp_parity counts none, odd, even, mark, space from 0 to 4, the same
    // order as in TLineSettings.
    sp_set_parity(FPort, static_cast<sp_parity>(settings.Parity));
    sp_set_stopbits(FPort, settings.StopBits);
    sp_set_rts(FPort, SP_RTS_FLOW_CONTROL);
    sp_set_cts(FPort, SP_CTS_IGNORE);
    sp_set_dtr(FPort, SP_DTR_OFF);
    sp_set_dsr(FPort, SP_DSR_IGNORE);
    sp_set_xon_xoff(FPort, SP_XONXOFF_DISABLED);
}

int TSerialDevice::Write(const std::uint8_t* bytes, std::uint32_t size, unsigned timeoutMs) {
    if (FPort)
        return sp_blocking_write(FPort, bytes, size, timeoutMs);
    const TDeadline deadline{std::chrono::milliseconds(timeoutMs)};
    std::uint32_t written = 0;
    // The descriptor does not block, so a write may take only part: if 60 of 100 bytes go out, the
    // next round starts at byte 60.
    while (written < size) {
        const ssize_t n = ::write(FDesc, bytes + written, size - written);
        if (n > 0) {
            written += static_cast<std::uint32_t>(n);
            continue;
        }
        // A full queue or an interrupted call is no failure and leads to the wait below; other
        // errors give -1, even if some bytes have already gone out.
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return -1;
        // On a time-out or a failed wait the count so far is returned, so a result below size
        // means the rest was not sent.
        if (deadline.Expired() || WaitForDescriptor(FDesc, POLLOUT, deadline) < 0)
            break;
    }
    return static_cast<int>(written);
}

int TSerialDevice::ReadNext(std::uint8_t* buffer, std::uint32_t size, unsigned timeoutMs) {
    if (FPort)
        return sp_blocking_read_next(FPort, buffer, size, timeoutMs);
    const int ready =
        WaitForDescriptor(FDesc, POLLIN, TDeadline{std::chrono::milliseconds(timeoutMs)});
    // A time-out (0) and a failed wait (negative) go back to the caller unchanged.
    if (ready <= 0)
        return ready;
    const ssize_t n = ::read(FDesc, buffer, size);
    // The bytes can be gone, or the call interrupted, despite the wait; that reads as 0, "nothing
    // came", and the caller can ask again.
    if (n < 0)
        return errno == EAGAIN || errno == EINTR ? 0 : -1;
    return static_cast<int>(n);
}

int TSerialDevice::InputWaiting() {
    if (FPort)
        return sp_input_waiting(FPort);
    int waiting = 0;
    return ::ioctl(FDesc, FIONREAD, &waiting) == 0 ? waiting : -1;
}
