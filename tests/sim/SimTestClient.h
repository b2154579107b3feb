/*
 * Sends frames and collects replies for the tests through one non-blocking descriptor. Received
 * bytes go from ReadSome to Store, then through Assemble into a queue of complete frames, from
 * which ReadFrame takes the oldest. The TCP client uses that path as it is; the terminal client
 * overrides SendRaw and Store to add and remove the serial envelope. The constructors do not
 * report failure themselves, so callers ask Connected or Opened first.
 */
#pragma once

// A small station-side client for the simulator tests, built from the frame
// layer: it sends requests and reads replies over loopback TCP or over the
// simulator's pseudo-terminal. Every read has a deadline.

#include "protocol/Frame.h"
#include "protocol/FrameAssembler.h"
#include "protocol/LanCommand.h"
#include "protocol/SerialEnvelope.h"
#include "support/Wait.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <deque>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

using TClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Owns the descriptor that a derived constructor opens; -1 means there is nothing to close.
class TSimTestClient {
public:
    virtual ~TSimTestClient() {
        if (FFd >= 0)
            ::close(FFd);
    }

    bool Send(const TLanCommand& request) { return SendRaw(XorAndPackToBuffer(request)); }
    // Takes the bytes as given, without checking or packing them, so a test can send a damaged
    // frame.
    virtual bool SendRaw(const std::vector<std::uint8_t>& frame) { return WriteAll(frame); }

    // One reply frame (envelope removed), or nothing by the deadline.
    std::optional<std::vector<std::uint8_t>> ReadFrame(std::chrono::milliseconds timeout = 2000ms) {
        // The deadline is fixed once, so a reply arriving in many pieces does not get a fresh
        // timeout for each piece.
        const auto deadline = TClock::now() + timeout;
        for (;;) {
            // The queue is looked at before the descriptor because one read can bring several
            // frames. Those left over are still returned after the peer has closed.
            if (!FComplete.empty()) {
                std::vector<std::uint8_t> frame = std::move(FComplete.front());
                FComplete.pop_front();
                return frame;
            }
            if (!ReadSome(deadline))
                return std::nullopt;
        }
    }

    std::optional<std::vector<std::uint8_t>> Exchange(const TLanCommand& request) {
        if (!Send(request))
            return std::nullopt;
        // Returns the oldest frame waiting. A reply left unread from an earlier request would be
        // taken for the answer to this one.
        return ReadFrame();
    }

    // True when the peer closes the connection before the deadline.
    bool WaitClosed(std::chrono::milliseconds timeout) {
        const auto deadline = TClock::now() + timeout;
        while (TClock::now() < deadline) {
            // Data arriving meanwhile is stored and the wait goes on. False means closed, failed
            // or out of time, and FClosed tells the first from the others.
            if (!ReadSome(deadline))
                return FClosed;
        }
        return FClosed;
    }

    // Bytes received and not yet returned as a frame.
    std::size_t BufferedBytes() const {
        // Counts the unfinished bytes in the assembler as well as the finished frames in the
        // queue.
        std::size_t count = FFrames.Size();
        for (const auto& frame : FComplete)
            count += frame.size();
        return count;
    }
    const std::vector<std::uint8_t>& RawReceived() const { return FRaw; }
    int Fd() const { return FFd; }

protected:
    virtual void Store(const std::uint8_t* bytes, std::size_t n) {
        Assemble(std::span<const std::uint8_t>(bytes, n));
    }

    void Assemble(std::span<const std::uint8_t> bytes) {
        while (!bytes.empty()) {
            // Feed reports how many bytes it took, which may be fewer than offered. Finished
            // frames are drained before the rest is offered again.
            bytes = bytes.subspan(FFrames.Feed(bytes));
            while (auto frame = FFrames.Next())
                FComplete.push_back(std::move(*frame));
        }
    }

    // A non-blocking write may take only part of the data, so `done` marks where to go on. The
    // whole transfer has two seconds; when the descriptor is full, poll waits up to 10 ms before
    // the next attempt.
    bool WriteAll(const std::vector<std::uint8_t>& bytes) {
        std::size_t done = 0;
        const auto deadline = TClock::now() + 2000ms;
        while (done < bytes.size()) {
            const ssize_t n = ::write(FFd, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                return false;
            if (TClock::now() >= deadline)
                return false;
            pollfd p{FFd, POLLOUT, 0};
            ::poll(&p, 1, 10);
        }
        return true;
    }

    // Reads what is there, waiting at most until the deadline.
    bool ReadSome(TClock::time_point deadline) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now());
        // The cast cuts off fractions, so 0.7 ms left counts as 0 and ends the wait. A negative
        // value must not reach poll, which would then wait without limit.
        if (left.count() <= 0)
            return false;
        pollfd p{FFd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            return false;
        std::uint8_t buffer[4096];
        const ssize_t n = ::read(FFd, buffer, sizeof buffer);
        // A read of 0 bytes is the end of the stream, the only thing that sets FClosed.
        if (n == 0) {
            FClosed = true;
            return false;
        }
        // True here means that nothing was lost and the caller may try again; its own deadline
        // ends the loop.
        if (n < 0)
            return errno == EAGAIN || errno == EINTR;
        // Kept exactly as received, with any serial envelope still around the frames.
        FRaw.insert(FRaw.end(), buffer, buffer + n);
        Store(buffer, static_cast<std::size_t>(n));
        return true;
    }

    int FFd = -1;
    bool FClosed = false;
    TFrameAssembler FFrames;
    std::deque<std::vector<std::uint8_t>> FComplete;
    std::vector<std::uint8_t> FRaw;
};

class TSimTcpClient : public TSimTestClient {
public:
    explicit TSimTcpClient(std::uint16_t port) {
        FFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Connecting while the socket still blocks makes the result final at once; non-blocking
        // mode is switched on only afterwards.
        FConnected = ::connect(FFd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
        const int on = 1;
        ::setsockopt(FFd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        fcntl(FFd, F_SETFL, fcntl(FFd, F_GETFL) | O_NONBLOCK);
    }
    bool Connected() const { return FConnected; }

private:
    bool FConnected = false;
};

class TSimPtyClient : public TSimTestClient {
public:
    explicit TSimPtyClient(const std::string& path) {
        // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process.
        FFd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        // Without raw mode the terminal layer could echo, translate or hold back bytes of a binary
        // frame.
        termios tio{};
        if (FFd >= 0 && ::tcgetattr(FFd, &tio) == 0) {
            ::cfmakeraw(&tio);
            ::tcsetattr(FFd, TCSANOW, &tio);
        }
    }
    bool Opened() const { return FFd >= 0; }
    bool SendRaw(const std::vector<std::uint8_t>& frame) override {
        return WriteAll(WrapInEnvelope(frame));
    }

protected:
    void Store(const std::uint8_t* bytes, std::size_t n) override {
        std::vector<std::uint8_t> decoded;
        // The decoder is a member, so an envelope split over two reads is carried on. A read may
        // yield no decoded bytes, and Assemble then does nothing.
        FDecoder.Feed(std::span<const std::uint8_t>(bytes, n), decoded);
        Assemble(decoded);
    }

private:
    TEnvelopeDecoder FDecoder;
};
