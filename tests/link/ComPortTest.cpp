/*
 * Tests a serial port, and the transport built on it, against a pseudo-terminal whose far end the
 * test plays itself. The fixture links COM7 in a temporary folder to the terminal, and a
 * TPortNumbering over that folder turns the number into the device that TComPort opens. Incoming
 * bytes go from the port's reader to a callback or, in the last two tests, to a TSerialTransport
 * that holds them until they are read. Both ways need the port open and the reader switched on,
 * since it starts paused.
 */
#include "link/ComPort.h"
#include "core/CommonDatas.h"
#include "link/Deadline.h"
#include "link/PortNumbering.h"
#include "link/SerialTransport.h"
#include "support/PseudoTerminal.h"
#include "support/TempFolder.h"
#include "support/Wait.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <filesystem>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::ElementsAre;

namespace {

class ComPortTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_symlink(terminal.DevicePath(), folder / "COM7"); }

    // Hands out a copy taken under the lock, so the caller can examine it while the read callback
    // goes on appending.
    std::vector<std::uint8_t> Received() {
        std::lock_guard guard(lock);
        return received;
    }

    // The count is the total since the test began, not what is new: after 1 byte and then 100
    // more, wait for 101.
    bool WaitForReceived(std::size_t count) {
        return WaitUntil([&] { return Received().size() >= count; }, 2s);
    }

    TPseudoTerminal terminal;
    TTempFolder temporary{"xqj-ports"};
    const fs::path folder = temporary.Path;
    // Held by the read callback while it updates received and largestChunk.
    std::mutex lock;
    std::vector<std::uint8_t> received;
    std::size_t largestChunk = 0;
};

TEST_F(ComPortTest, NumbersComeFromTheLinkFolder) {
    const TPortNumbering numbering(folder);
    EXPECT_EQ(numbering.DevicePath(7), (folder / "COM7").string());
    EXPECT_FALSE(numbering.DevicePath(8));
    EXPECT_FALSE(numbering.DevicePath(0));
    EXPECT_EQ(ComNumberOfName("COM12"), 12);
    // Only upper-case COM followed by digits alone counts as a port name. Anything else gives 0, a
    // number that has no device.
    for (const char* name : {"COM", "com1", "COM1a", "LPT1", "COM-1"})
        EXPECT_EQ(ComNumberOfName(name), 0) << name;

    TComPort port(&numbering);
    // No COM8 link exists, so the number is refused and there is nothing to open. The same object
    // must still work once it gets a valid number.
    EXPECT_FALSE(port.SetComNumber(8));
    EXPECT_FALSE(port.Open());
    EXPECT_TRUE(port.SetComNumber(7));
    EXPECT_TRUE(port.Connect());
    EXPECT_TRUE(port.Connected());
}

TEST_F(ComPortTest, ReaderHandsOverWhatArrivesInBoundedChunks) {
    const TPortNumbering numbering(folder);
    TComPort port(&numbering);
    // Has to come before Open, as the size can't be changed on an open port.
    port.SetInBufSize(16);
    port.SetComNumber(7);
    port.SetOnReadPacket(
        [this](const std::uint8_t* packet, std::uint32_t size, std::uint32_t, int comNumber) {
            EXPECT_EQ(comNumber, 7);
            std::lock_guard guard(lock);
            received.insert(received.end(), packet, packet + size);
            largestChunk = std::max<std::size_t>(largestChunk, size);
        });
    ASSERT_TRUE(port.Open());
    EXPECT_FALSE(port.ReadActive()); // created paused
    port.SetReadActive(true);
    EXPECT_TRUE(port.ReadActive());

    terminal.Write({0x42});
    ASSERT_TRUE(WaitForReceived(1));
    EXPECT_THAT(Received(), ElementsAre(0x42));

    // At 16 bytes a chunk, 100 bytes need at least seven calls: six full ones make 96 and leave 4.
    // Distinct values would show a lost or swapped byte if printed.
    std::vector<std::uint8_t> many(100);
    for (std::size_t i = 0; i < many.size(); ++i)
        many[i] = static_cast<std::uint8_t>(i);
    terminal.Write(many);
    ASSERT_TRUE(WaitForReceived(101));
    EXPECT_LE(largestChunk, 16u);

    // Closing also switches the reader off, so a reopened port needs SetReadActive again.
    port.Close();
    EXPECT_FALSE(port.ReadActive());
    EXPECT_FALSE(port.Connected());
}

TEST_F(ComPortTest, WritesReachTheDeviceAndAStalledWriteGivesUp) {
    const TPortNumbering numbering(folder);
    TComPort port(&numbering);
    port.SetComNumber(7);
    ASSERT_TRUE(port.Open());
    const std::uint8_t frame[] = {0xFA, 0x01, 0xFE, 0x7B, 0xFB};
    EXPECT_TRUE(port.WriteBufferByte(frame, sizeof frame));
    EXPECT_THAT(terminal.ReadExactly(5, 2000), ElementsAre(0xFA, 0x01, 0xFE, 0x7B, 0xFB));

    // Nobody reads the controller's end: the write cannot complete in time.
    const std::vector<std::uint8_t> huge(1 << 20, 0x55);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(port.WriteBufferByte(huge.data(), static_cast<std::uint32_t>(huge.size())));
    const auto took = std::chrono::steady_clock::now() - started;
    // The lower bound shows that the write really waited for room instead of failing at once, the
    // upper one that it doesn't hang.
    EXPECT_GE(took, 900ms);
    EXPECT_LT(took, 5s);
}

TEST_F(ComPortTest, APortHeldByOneOpenerCannotBeOpenedByAnother) {
    TPortNumbering numbering(folder);
    EXPECT_THAT(numbering.AvailablePorts(), ::testing::Contains(7));

    TComPort first(&numbering);
    first.SetComNumber(7);
    ASSERT_TRUE(first.Open());
    TComPort second(&numbering);
    second.SetComNumber(7);
    EXPECT_FALSE(second.Open());
    // Listed all the same: only opening tells that a port is in use.
    EXPECT_THAT(numbering.AvailablePorts(), ::testing::Contains(7));

    // Close gives up the claim on the device, and the object whose Open was refused can simply try
    // again.
    first.Close();
    EXPECT_TRUE(second.Open());
}

// The line settings another program gave the terminal, as it holds it open.
class TOtherHolder {
public:
    TOtherHolder(const std::string& device, bool locks) {
        FDesc = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        termios settings{};
        ::tcgetattr(FDesc, &settings);
        // Line editing, echo, CR translation and 9600 baud are unlike what a raw binary link uses,
        // so a port that configured the terminal would leave a visible change.
        settings.c_lflag |= ICANON | ECHO;
        settings.c_iflag |= ICRNL;
        ::cfsetispeed(&settings, B9600);
        ::cfsetospeed(&settings, B9600);
        ::tcsetattr(FDesc, TCSANOW, &settings);
        // A flock belongs to the open file description, so it also shuts out a second opener
        // within this same process. It lasts until the destructor closes the descriptor.
        if (locks)
            ::flock(FDesc, LOCK_EX | LOCK_NB);
    }
    ~TOtherHolder() { ::close(FDesc); }
    // A copy would close the same descriptor twice.
    TOtherHolder(const TOtherHolder&) = delete;
    TOtherHolder& operator=(const TOtherHolder&) = delete;

    // To be asserted before Settings is used: with a failed open, both snapshots would be all
    // zeros and compare equal, proving nothing.
    bool Valid() const { return FDesc >= 0; }
    termios Settings() const {
        termios settings{};
        ::tcgetattr(FDesc, &settings);
        return settings;
    }

private:
    int FDesc = -1;
};

// Compares field by field, as a comparison of raw memory would also take in any padding. The
// speeds are read through their accessors.
bool SameSettings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && ::cfgetispeed(&a) == ::cfgetispeed(&b) &&
           ::cfgetospeed(&a) == ::cfgetospeed(&b) &&
           std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

TEST_F(ComPortTest, ListingPortsLeavesTheSettingsOfAHeldPortAlone) {
    // Takes no lock, so nothing would turn away a listing that tried to configure the port.
    const TOtherHolder holder(terminal.DevicePath(), false);
    ASSERT_TRUE(holder.Valid());
    const termios before = holder.Settings();
    TPortNumbering numbering(folder);
    EXPECT_THAT(numbering.AvailablePorts(), ::testing::Contains(7));
    EXPECT_TRUE(SameSettings(holder.Settings(), before));
}

TEST_F(ComPortTest, OpeningAPortInUseLeavesItsSettingsAlone) {
    const TOtherHolder holder(terminal.DevicePath(), true);
    ASSERT_TRUE(holder.Valid());
    const termios before = holder.Settings();
    const TPortNumbering numbering(folder);
    TComPort port(&numbering);
    port.SetComNumber(7);
    // The refusal has to come before any setting is applied; a port that configured first and
    // checked the lock afterwards would fail here too, but with the holder's settings already
    // changed.
    EXPECT_FALSE(port.Open());
    EXPECT_TRUE(SameSettings(holder.Settings(), before));
}

TEST_F(ComPortTest, SettingsStoredWhileClosedAndKeptWhenOpen) {
    const TPortNumbering numbering(folder);
    TComPort port(&numbering);
    port.SetBaudRate(Default_BaudRate);
    port.SetByteSize(Default_ByteSize);
    port.SetInBufSize(0); // ignored
    EXPECT_EQ(port.InBufSize(), 1000u);
    port.SetComNumber(7);
    ASSERT_TRUE(port.Open());
    port.SetInBufSize(10); // ignored while open
    EXPECT_EQ(port.InBufSize(), 1000u);
    EXPECT_EQ(port.BaudRate(), Default_BaudRate);
    port.SetParity(ptEVEN);
    EXPECT_EQ(port.Parity(), ptEVEN);

    // Another number on an open port closes it and opens the new one.
    fs::create_symlink(terminal.DevicePath(), folder / "COM9");
    // COM7 and COM9 lead to the same terminal, which admits one opener at a time, so this succeeds
    // only if the old port is released before the new one is opened.
    EXPECT_TRUE(port.SetComNumber(9));
    EXPECT_TRUE(port.Connected());
    EXPECT_EQ(port.ComNumber(), 9);
}

TEST_F(ComPortTest, AsATransportItKeepsWhatTheReaderHandsOverUntilItIsRead) {
    const TPortNumbering numbering(folder);
    TComPort port(&numbering);
    TSerialTransport transport(port);
    const std::atomic<bool> abort{false};
    // The transport doesn't open the port itself: until someone does, connecting and writing both
    // report NotOpen.
    EXPECT_EQ(transport.Connect(TDeadline(0ms), abort).Kind, TTransportFault::NotOpen);
    EXPECT_EQ(transport.Write(std::vector<std::uint8_t>{1}, TDeadline(100ms)).Kind,
              TTransportFault::NotOpen);

    port.SetComNumber(7);
    ASSERT_TRUE(port.Open());
    port.SetReadActive(true);
    // With the port open there is nothing to wait for, so even an expired deadline is enough.
    EXPECT_FALSE(transport.Connect(TDeadline(0ms), abort).Failed());

    std::array<std::uint8_t, 8> buffer{};
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(transport.Read(buffer, TDeadline(30ms)).Error.Kind, TTransportFault::TimedOut);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 30ms) << "the read waits its deadline";

    terminal.Write({1, 2, 3, 4, 5});
    std::vector<std::uint8_t> got;
    const TDeadline deadline(2s);
    while (got.size() < 5 && !deadline.Expired()) {
        // Offers room for three bytes only, so the five need at least two reads, for instance 3
        // and then 2. What doesn't fit must stay in the transport for the next read.
        const TTransportRead read = transport.Read(std::span(buffer).first(3), deadline);
        got.insert(got.end(), buffer.begin(), buffer.begin() + read.Count);
    }
    EXPECT_THAT(got, ElementsAre(1, 2, 3, 4, 5));

    EXPECT_FALSE(transport.Write(std::vector<std::uint8_t>{7, 8}, TDeadline(1s)).Failed());
    EXPECT_THAT(terminal.ReadExactly(2, 2000), ElementsAre(7, 8));

    EXPECT_FALSE(transport.Shutdown().Failed());
    EXPECT_FALSE(port.Connected());
    // Shutdown closed the port underneath, and a read now reports Closed, which callers can tell
    // from a mere TimedOut.
    EXPECT_EQ(transport.Read(buffer, TDeadline(1s)).Error.Kind, TTransportFault::Closed);
}

TEST_F(ComPortTest, AsATransportItKeepsTheNewestBytesOfAFlood) {
    const TPortNumbering numbering(folder);
    TComPort port(&numbering);
    TSerialTransport transport(port);
    port.SetComNumber(7);
    ASSERT_TRUE(port.Open());
    port.SetReadActive(true);

    // Garbage beyond the limit, nobody reading, then a reply. No stretch of
    // the garbage repeats, so where a piece of it came from shows.
    std::vector<std::uint8_t> flood(TSerialTransport::ReceiveLimit + 50000);
    std::uint32_t noise = 1;
    for (std::uint8_t& byte : flood) {
        // Unsigned arithmetic wraps at 32 bits, which the generator relies on. The byte comes from
        // bits 16 to 23, since the low bits repeat after short periods: the first step gives
        // 0x41C67EA6, hence the byte 0xC6.
        noise = noise * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(noise >> 16);
    }
    const std::vector<std::uint8_t> reply = {0xFA, 0x11, 0x22, 0x33, 0xFB};
    flood.insert(flood.end(), reply.begin(), reply.end());
    terminal.Write(flood);
    std::uint32_t lineErrors = 0;
    // A state of 0 means the device's queue is empty, so the reader has taken what was there
    // before the limit is checked.
    ASSERT_TRUE(WaitUntil([&] { return port.GetState(lineErrors) == 0; }));
    EXPECT_LE(transport.Waiting(), TSerialTransport::ReceiveLimit);

    std::vector<std::uint8_t> got;
    std::vector<std::uint8_t> buffer(4096);
    const TDeadline deadline(2s);
    const auto endsWithReply = [&] {
        // The size check comes first, because stepping back five bytes from the end of a shorter
        // vector would leave it.
        return got.size() >= reply.size() &&
               std::equal(reply.begin(), reply.end(), got.end() - std::ssize(reply));
    };
    while (!endsWithReply() && !deadline.Expired()) {
        const TTransportRead read = transport.Read(buffer, deadline);
        got.insert(got.end(), buffer.begin(), buffer.begin() + read.Count);
    }
    EXPECT_TRUE(endsWithReply());
    // The oldest bytes were pushed out; what waited was the newest ones, and
    // at most what the terminal layer still held when the device's queue
    // looked empty came after.
    ASSERT_GE(got.size(), 64u);
    // Had nothing been dropped, the first bytes read would be the first bytes of the flood.
    EXPECT_FALSE(std::equal(got.begin(), got.begin() + 64, flood.begin()));
    constexpr std::size_t InFlight = 64 * 1024;
    EXPECT_LE(got.size(), TSerialTransport::ReceiveLimit + InFlight);
    // The hundred garbage bytes just before the reply must match as well, so the newest stretch
    // came through without a gap.
    EXPECT_TRUE(std::equal(got.end() - std::ssize(reply) - 100, got.end() - std::ssize(reply),
                           flood.end() - std::ssize(reply) - 100));
    // Locals are destroyed in reverse order, the transport before the port, so the port is closed
    // while the transport that takes its bytes still exists.
    port.Close();
}

} // namespace
