/*
 * Runs the simulated controllers on one background thread that polls their TCP and pseudo-terminal
 * descriptors. Start builds a slot per controller and launches Serve, which repeats ServeOnce
 * until Stop sets FStopping and wakes the poll. Received bytes pass from ReadFrom through a frame
 * reader to HandleFrame; Queue alters the controller's reply according to the configured faults,
 * and Flush sends it once it is due. Slots are shared with calling threads under FMutex, which
 * ServeOnce releases while it waits. After Stop the slots remain readable, and the server cannot
 * be started again.
 */
#include "SimServer.h"

#include "protocol/Frame.h"

#include <algorithm>
#include <ctime>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace {

// Longest wait of the serving loop when nothing is scheduled.
constexpr int IdlePollMs = 1000;
// A station that stops reading its replies cannot make the simulator grow.
constexpr std::size_t MaxPendingBytes = 1 << 20;
// One burst of a babbling controller.
constexpr std::size_t BabbleBurstBytes = 4096;

// The length is stored low byte first: 300, which is 0x012C, puts 0x2C in byte 4 and 0x01 in byte
// 5. Callers run Checksum afterwards, because the old checksum no longer fits.
void SetLength(std::vector<std::uint8_t>& frame, std::uint16_t length) {
    frame[4] = static_cast<std::uint8_t>(length);
    frame[5] = static_cast<std::uint8_t>(length >> 8);
}

// Byte 0 is zeroed first because ByteSum runs over the whole frame and would otherwise count the
// old checksum. The sum is then negated in eight bits: 0xF0 stores 0x10.
void Checksum(std::vector<std::uint8_t>& frame) {
    frame[0] = 0;
    frame[0] = static_cast<std::uint8_t>(-ByteSum(frame));
}

} // namespace

std::string TSimEndpoint::Describe() const {
    if (Kind == TEndpointKind::Tcp)
        return "tcp " + Host + ":" + std::to_string(Port);
    return "pty " + Path;
}

// The recorder's capacity is read from FConfig because config has been moved from by then, so
// FConfig must stay declared before FRecorder in the class.
TSimServer::TSimServer(TSimServerConfig config)
    : FConfig(std::move(config)), FEpoch(std::chrono::steady_clock::now()),
      FRecorder(FConfig.RecordCapacity) {}

// Destroying a std::thread that is still joinable terminates the program, so the thread is joined
// here even if the caller never called Stop.
TSimServer::~TSimServer() {
    Stop();
}

// Milliseconds since construction, on a clock that changes of the system time do not move. Due
// times, stall ends and recorded times all use this scale.
std::uint64_t TSimServer::NowMs() const {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - FEpoch)
                                          .count());
}

bool TSimServer::Start(std::string& error) {
    // Slots outlive Stop, so a stopped server fails this test as well.
    if (FRunning.load() || !FSlots.empty()) {
        error = "already started";
        return false;
    }
    if (FConfig.Controllers < 1) {
        error = "at least one controller is needed";
        return false;
    }
    if (!FConfig.RecordFile.empty() && !FRecorder.OpenFile(FConfig.RecordFile)) {
        error = "recording file " + FConfig.RecordFile + ": " + ErrnoText();
        return false;
    }
    if (!StartSockets()) {
        error = std::string("sockets: ") + ErrnoText();
        return false;
    }
    if (!MakeWakePair(FWakeRead, FWakeWrite, error))
        return false;

    // Slots and endpoints are built in locals and moved to the members only when every controller
    // is up, so a failure leaves FSlots empty.
    std::vector<TSlot> slots(static_cast<std::size_t>(FConfig.Controllers));
    std::vector<TSimEndpoint> endpoints;
    // Links made before a later failure must not stay behind.
    const auto fail = [&] {
        for (TSlot& made : slots)
            made.Pty.RemoveLink();
        return false;
    };
    for (int i = 0; i < FConfig.Controllers; ++i) {
        TSlot& slot = slots[static_cast<std::size_t>(i)];
        slot.Controller = std::make_unique<TSimController>(FConfig.Controller);
        slot.Faults = FConfig.Faults;
        if (FConfig.Tcp) {
            TTcpAddress address = FConfig.TcpAddress;
            if (address.Port != 0) {
                // Computed as unsigned so that it cannot wrap: port 65530 with i = 6 gives 65536
                // and is refused, where 16 bits would give 0, the request for any free port.
                const unsigned port = address.Port + static_cast<unsigned>(i);
                if (port > 65535) {
                    error = "not enough ports above " + std::to_string(address.Port);
                    return fail();
                }
                address.Port = static_cast<std::uint16_t>(port);
            }
            // Receives the port really in use; the endpoint publishes it because address.Port may
            // be 0.
            std::uint16_t bound = 0;
            slot.Listener = ListenTcp(address, bound, error);
            if (!slot.Listener.Valid())
                return fail();
            endpoints.push_back({i, TEndpointKind::Tcp, address.Host, bound, {}, {}});
        }
        if (FConfig.Pty) {
            if (!slot.Pty.Open(error))
                return fail();
            if (!FConfig.PtyLink.empty()) {
                const std::string link = FConfig.Controllers == 1
                                             ? FConfig.PtyLink
                                             : FConfig.PtyLink + std::to_string(i);
                if (!slot.Pty.CreateLink(link, error))
                    return fail();
            }
            slot.PtyConnection = std::make_unique<TConnection>();
            slot.PtyConnection->Kind = TEndpointKind::Pty;
            // The connection only borrows the descriptor that slot.Pty owns, whereas a TCP
            // connection owns its socket.
            slot.PtyConnection->Fd = slot.Pty.Master.Get();
            slot.PtyConnection->Session = {};
            endpoints.push_back({i, TEndpointKind::Pty, {}, 0, slot.Pty.Path, slot.Pty.Link});
        }
    }
    FSlots = std::move(slots);
    FEndpoints = std::move(endpoints);
    FStopping = false;
    // Set before the thread exists, because Serve clears it at its end and a later store here
    // could overwrite that. The slots must be in place by now too, since the thread uses them at
    // once.
    FRunning = true;
    FThread = std::thread([this] { Serve(); });
    return true;
}

void TSimServer::Stop() {
    // The thread was never started or has already been joined, so a second Stop, such as the
    // destructor's, ends here.
    if (!FThread.joinable()) {
        for (TSlot& slot : FSlots)
            slot.Pty.RemoveLink();
        return;
    }
    // The flag goes before the byte. The other way round, Serve could wake, find FStopping still
    // false and wait again.
    FStopping = true;
    const char byte = 1;
    WriteSome(FWakeWrite.Get(), false, &byte, 1);
    // Joined before FMutex is taken: the thread needs that mutex to finish its pass, so holding it
    // here would deadlock.
    FThread.join();
    std::lock_guard lock(FMutex);
    for (TSlot& slot : FSlots) {
        slot.Pty.RemoveLink();
        slot.Tcp.reset();
        slot.Listener.Reset();
    }
}

// Reads the CPU clock of the running thread from outside. Once the thread has ended, or if its
// clock cannot be read, the value saved by Serve is returned.
double TSimServer::ServingCpuSeconds() const {
    if (!FRunning.load())
        return FFinalCpuSeconds.load();
#ifdef _WIN32
    const HANDLE thread = ::pthread_gethandle(const_cast<std::thread&>(FThread).native_handle());
    FILETIME created, ended, kernel, user;
    if (!::GetThreadTimes(thread, &created, &ended, &kernel, &user))
        return FFinalCpuSeconds.load();
    const auto ticks = [](const FILETIME& time) {
        return static_cast<double>(static_cast<std::uint64_t>(time.dwHighDateTime) << 32 |
                                   time.dwLowDateTime);
    };
    return (ticks(kernel) + ticks(user)) / 1e7; // in units of 100 ns
#else
    clockid_t clock{};
    timespec ts{};
    if (::pthread_getcpuclockid(const_cast<std::thread&>(FThread).native_handle(), &clock) != 0 ||
        ::clock_gettime(clock, &ts) != 0)
        return FFinalCpuSeconds.load();
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
#endif
}

// Replaces the faults and restarts the counts they depend on, so with K = 3 the next hit is the
// third reply from now. Replies already queued keep their due times and their closing or stalling
// marks. at() throws std::out_of_range for an unknown index, which before Start is any index.
void TSimServer::SetFaults(int controller, const TSimFaults& faults) {
    std::lock_guard lock(FMutex);
    TSlot& slot = FSlots.at(static_cast<std::size_t>(controller));
    slot.Faults = faults;
    slot.Counters = {};
    slot.Frames = 0;
    slot.Replies = 0;
    // Zero lies in the past, so a babbling controller becomes due on the next pass.
    slot.NextBabbleMs = 0;
    slot.ChosenReplies = 0;
    if (slot.Tcp)
        slot.Tcp->Replies = 0;
    if (slot.PtyConnection)
        slot.PtyConnection->Replies = 0;
}

TSimFaultCounters TSimServer::FaultCounters(int controller) const {
    std::lock_guard lock(FMutex);
    return FSlots.at(static_cast<std::size_t>(controller)).Counters;
}

void TSimServer::SetInputs(int controller, std::uint8_t inputs) {
    std::lock_guard lock(FMutex);
    FSlots.at(static_cast<std::size_t>(controller)).Controller->SetInputs(inputs, NowMs());
}

// Brings the controller up to the present before copying its state. The method is const, yet this
// changes the controller, since constness does not reach through the slot's pointer.
TSimSnapshot TSimServer::Snapshot(int controller) const {
    std::lock_guard lock(FMutex);
    TSimController& c = *FSlots.at(static_cast<std::size_t>(controller)).Controller;
    c.AdvanceTo(NowMs());
    return c.Snapshot();
}

void TSimServer::Serve() {
    while (!FStopping.load())
        ServeOnce();
    // The serving thread's own CPU clock.
    timespec ts{};
    if (::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts) == 0)
        FFinalCpuSeconds = static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
    // Cleared only after the CPU time is stored: ServingCpuSeconds reads the two in the opposite
    // order and so finds the final value once it sees the thread stopped.
    FRunning = false;
}

// Time to the earliest scheduled event, capped at IdlePollMs. At now = 5000, with a reply due at
// 5200 and a stall ending at 5120, it returns 120; something already due gives 0. The caller holds
// FMutex.
int TSimServer::NextTimeoutMs(std::uint64_t now) const {
    std::uint64_t next = now + IdlePollMs;
    for (const TSlot& slot : FSlots) {
        // A blocked connection is left out: its front item is already due, so it would make the
        // timeout 0 and spin the loop. ServeOnce polls it for POLLOUT instead.
        for (const TConnection* c : {slot.Tcp.get(), slot.PtyConnection.get()})
            if (c && !c->Out.empty() && !c->Blocked)
                next = std::min(next, c->Out.front().DueMs);
        if (slot.StallUntilMs != 0)
            next = std::min(next, slot.StallUntilMs);
        if (slot.Faults.BabbleEveryMs > 0)
            next = std::min(next, slot.NextBabbleMs);
    }
    return next <= now ? 0 : static_cast<int>(next - now);
}

// One pass collects the descriptors under the lock, waits without it, then handles events, timed
// work and writes under it again. fds and entries grow in step, so index k means the same
// descriptor in both.
void TSimServer::ServeOnce() {
    // Which descriptor belongs to what: slot index and role.
    enum TRole { Wake, Listener, Tcp, Pty };
    struct TEntry {
        TRole Role;
        int Slot;
    };
    std::vector<TPollEntry> fds;
    std::vector<TEntry> entries;
    int timeout = 0;
    {
        std::lock_guard lock(FMutex);
        fds.push_back({FWakeRead.Get(), POLLIN, 0});
        entries.push_back({Wake, -1});
        for (int i = 0; i < static_cast<int>(FSlots.size()); ++i) {
            TSlot& slot = FSlots[static_cast<std::size_t>(i)];
            if (slot.Listener.Valid()) {
                fds.push_back({slot.Listener.Get(), POLLIN, 0});
                entries.push_back({Listener, i});
            }
            if (slot.Tcp) {
                const short events = POLLIN | (slot.Tcp->Blocked ? POLLOUT : 0);
                fds.push_back({slot.Tcp->Fd, events, 0});
                entries.push_back({Tcp, i});
            }
            if (slot.PtyConnection) {
                const short events = POLLIN | (slot.PtyConnection->Blocked ? POLLOUT : 0);
                fds.push_back({slot.PtyConnection->Fd, events, 0});
                entries.push_back({Pty, i});
            }
        }
        timeout = NextTimeoutMs(NowMs());
    }

    // Waiting with FMutex held would make SetFaults, SetInputs and Snapshot hang for up to
    // IdlePollMs.
    const int ready = PollDescriptors(fds, timeout);
    // An interrupted wait still goes on to the timed work, skipping the events because ready is
    // negative. Another failure ends the pass.
    if (ready < 0 && !Interrupted())
        return;

    std::lock_guard lock(FMutex);
    // Read again, since the time used for the timeout may be a second old after the wait.
    const std::uint64_t now = NowMs();
    for (std::size_t k = 0; k < fds.size() && ready > 0; ++k) {
        const short revents = fds[k].Ready;
        if (revents == 0)
            continue;
        const TEntry entry = entries[k];
        // The wake entry has no slot and takes slot 0 merely to bind the reference; Start
        // guarantees that there is one.
        TSlot& slot = entry.Slot >= 0 ? FSlots[static_cast<std::size_t>(entry.Slot)] : FSlots[0];
        switch (entry.Role) {
        case Wake: {
            char drain[64];
            // Drained completely, or the next poll would return at once. The byte carries no
            // message: Serve looks at FStopping after this pass.
            while (ReadSome(FWakeRead.Get(), false, drain, sizeof drain) > 0) {
            }
            break;
        }
        case Listener:
            Accept(entry.Slot);
            break;
        case Tcp:
            // The connection may have been replaced by an accept above.
            if (slot.Tcp && slot.Tcp->Fd == fds[k].Fd) {
                if (revents & POLLOUT)
                    slot.Tcp->Blocked = false;
                // Hang-up and error lead to a read as well, because the failing read is what makes
                // ReadFrom close the connection.
                if (revents & (POLLIN | POLLHUP | POLLERR))
                    ReadFrom(entry.Slot, *slot.Tcp, now);
            }
            break;
        case Pty:
            if (revents & POLLOUT)
                slot.PtyConnection->Blocked = false;
            if (revents & POLLIN)
                ReadFrom(entry.Slot, *slot.PtyConnection, now);
            break;
        }
    }

    for (int i = 0; i < static_cast<int>(FSlots.size()); ++i) {
        TSlot& slot = FSlots[static_cast<std::size_t>(i)];
        // Queued ahead of Flush so that the burst can leave in this pass. The next one is timed
        // from now, not from the planned moment, so a late pass causes no run of catch-up bursts.
        if (slot.Faults.BabbleEveryMs > 0 && now >= slot.NextBabbleMs) {
            Babble(i, now);
            slot.NextBabbleMs = now + static_cast<std::uint64_t>(slot.Faults.BabbleEveryMs);
        }
        if (slot.Tcp && !Flush(i, *slot.Tcp, now))
            CloseTcp(i);
        if (slot.PtyConnection && !Flush(i, *slot.PtyConnection, now)) {
            // A pseudo-terminal is never closed: drop what could not be sent.
            slot.PtyConnection->Out.clear();
            slot.PtyConnection->OutBytes = 0;
        }
        // Zero means no stall. One that Flush began at 1000 for 50 ms ends on the first pass at or
        // after 1050, and NextTimeoutMs wakes the loop for it.
        if (slot.StallUntilMs != 0 && now >= slot.StallUntilMs) {
            slot.Pty.StallStationWrites(false);
            slot.StallUntilMs = 0;
        }
    }
}

void TSimServer::Accept(int index) {
    TSlot& slot = FSlots[static_cast<std::size_t>(index)];
    for (;;) {
        TFd socket = AcceptTcp(slot.Listener.Get());
        if (!socket.Valid())
            return;
        // One station at a time: a new connection replaces the older one.
        auto connection = std::make_unique<TConnection>();
        connection->Kind = TEndpointKind::Tcp;
        // The number is taken before the move hands the socket over.
        connection->Fd = socket.Get();
        connection->Socket = std::move(socket);
        // This destroys the previous TConnection together with its unsent replies and any partial
        // frame. If several stations are waiting, the last one accepted stays.
        slot.Tcp = std::move(connection);
    }
}

void TSimServer::CloseTcp(int index) {
    FSlots[static_cast<std::size_t>(index)].Tcp.reset();
}

// Reads until the descriptor has nothing more to give. CloseTcp destroys the object behind
// `connection`, so nothing may touch it once the slot's Tcp is gone.
void TSimServer::ReadFrom(int index, TConnection& connection, std::uint64_t now) {
    std::uint8_t buffer[4096];
    for (;;) {
        const long n =
            ReadSome(connection.Fd, connection.Kind == TEndpointKind::Tcp, buffer, sizeof buffer);
        if (n > 0) {
            const std::span<const std::uint8_t> bytes(buffer, static_cast<std::size_t>(n));
            if (connection.Kind == TEndpointKind::Tcp) {
                ReadTcpFrames(index, connection, bytes, now);
                // The connection may have been closed by a fault.
                if (!FSlots[static_cast<std::size_t>(index)].Tcp)
                    return;
            } else {
                ReadPtyFrames(index, connection, bytes, now);
            }
            continue;
        }
        if (n < 0 && Interrupted())
            continue;
        if (n < 0 && WouldBlock())
            return;
        // End of stream or an error: a TCP station has gone.
        if (connection.Kind == TEndpointKind::Tcp)
            CloseTcp(index);
        return;
    }
}

void TSimServer::ReadTcpFrames(int index, TConnection& connection,
                               std::span<const std::uint8_t> bytes, std::uint64_t now) {
    while (!bytes.empty()) {
        // Feed returns how many bytes it took. A chunk with several frames is worked off in
        // rounds, and the start of an incomplete frame waits in connection.Frames. The loop relies
        // on Feed taking at least one byte once Next has run dry.
        bytes = bytes.subspan(connection.Frames.Feed(bytes));
        while (const auto frame = connection.Frames.Next()) {
            HandleFrame(index, connection, *frame, now);
            if (!FSlots[static_cast<std::size_t>(index)].Tcp)
                return;
        }
    }
}

void TSimServer::ReadPtyFrames(int index, TConnection& connection,
                               std::span<const std::uint8_t> bytes, std::uint64_t now) {
    // The start marker begins a frame and the end marker ends it; in between
    // the envelope decoder undoes the escapes.
    for (std::uint8_t byte : bytes) {
        // A start marker restarts reading even inside a frame, so after a lost end marker the
        // unfinished frame is dropped and the next one is read normally.
        if (byte == EnvelopeStart) {
            connection.In.clear();
            connection.Decoder.Reset();
            connection.InFrame = true;
        } else if (byte == EnvelopeEnd) {
            if (connection.InFrame && !connection.In.empty()) {
                const std::vector<std::uint8_t> frame = std::move(connection.In);
                // A moved-from vector has an unspecified content; clear() makes it empty for the
                // next frame.
                connection.In.clear();
                if (frame.size() >= HeadLength &&
                    frame.size() == HeadLength + HeaderLengthData(frame)) {
                    HandleFrame(index, connection, frame, now);
                } else if (frame.size() > 3) {
                    // The size does not match the length in the header, so the answer is the
                    // controller's length error. It needs bytes 2 and 3, which is why a frame of
                    // three bytes or fewer is dropped without a reply.
                    TSlot& slot = FSlots[static_cast<std::size_t>(index)];
                    FRecorder.Record(
                        {now, index, TEndpointKind::Pty, TFrameDirection::Received, frame});
                    Queue(index, connection, frame[2],
                          XorAndPackToBuffer(slot.Controller->LengthErrorReply(frame[3])), now);
                }
            }
            connection.InFrame = false;
            connection.Decoder.Reset();
        } else if (connection.InFrame) {
            connection.Decoder.Feed(std::span<const std::uint8_t>(&byte, 1), connection.In);
            // Without this limit In would grow for as long as no end marker came. The rest of an
            // overlong frame is ignored until the next start marker.
            if (connection.In.size() > MaxFrameLength) {
                connection.In.clear();
                connection.InFrame = false;
            }
        }
    }
}

void TSimServer::HandleFrame(int index, TConnection& connection,
                             std::span<const std::uint8_t> frame, std::uint64_t now) {
    TSlot& slot = FSlots[static_cast<std::size_t>(index)];
    FRecorder.Record({now, index, connection.Kind, TFrameDirection::Received,
                      std::vector<std::uint8_t>(frame.begin(), frame.end())});
    ++slot.Frames;
    // The frame is already counted, so K = 2 answers frames 1 and 2 and ignores the third onwards.
    // Ignored frames do not reach the controller and leave its state as it was.
    if (slot.Faults.StopAnsweringAfter > 0 &&
        slot.Frames > static_cast<std::uint64_t>(slot.Faults.StopAnsweringAfter)) {
        ++slot.Counters.Unanswered;
        return;
    }
    const TLanCommand reply = slot.Controller->Handle(frame, connection.Session, now);
    Queue(index, connection, frame[2], XorAndPackToBuffer(reply), now);
}

// Applies the reply faults, records the frame and queues it in the form its endpoint needs. The
// order matters: with both length faults a reply of 2 data bytes carries 3 and declares 4, and the
// checksum is spoilt last because Checksum would repair it.
void TSimServer::Queue(int index, TConnection& connection, std::uint8_t requestType,
                       std::vector<std::uint8_t> frame, std::uint64_t now) {
    TSlot& slot = FSlots[static_cast<std::size_t>(index)];
    const TSimFaults none;
    // A negative OnlyRequestType matches every request. Replies to other types get a default
    // TSimFaults and do not advance ChosenReplies.
    const bool chosen =
        slot.Faults.OnlyRequestType < 0 || slot.Faults.OnlyRequestType == requestType;
    const TSimFaults& faults = chosen ? slot.Faults : none;
    ++slot.Replies;
    ++connection.Replies;
    if (chosen)
        ++slot.ChosenReplies;
    // With k = 3 this hits chosen replies 3, 6 and 9; k = 0 turns the fault off. The count was
    // raised above, so the first reply is number 1.
    const auto every = [&](int k) {
        return k > 0 && slot.ChosenReplies % static_cast<unsigned>(k) == 0;
    };

    if (every(faults.ExtraByteEvery)) {
        frame.push_back(0);
        SetLength(frame, static_cast<std::uint16_t>(frame.size() - HeadLength));
        Checksum(frame); // a whole frame, only longer than its kind
        ++slot.Counters.ExtraByte;
    }
    if (every(faults.WrongLengthEvery)) {
        SetLength(frame, static_cast<std::uint16_t>(frame.size() - HeadLength + 1));
        Checksum(frame); // only the length is wrong
        ++slot.Counters.WrongLength;
    }
    if (every(faults.CorruptChecksumEvery)) {
        // Adding 1 in eight bits always gives a different value; 255 becomes 0.
        frame[0] = static_cast<std::uint8_t>(frame[0] + 1);
        ++slot.Counters.CorruptedChecksum;
    }
    // Recorded after the faults but before the envelope, so the record shows the frame as altered
    // and in the same form for both endpoints. Its time is that of queueing, not of sending.
    FRecorder.Record({now, index, connection.Kind, TFrameDirection::Sent, frame});

    const std::vector<std::uint8_t> wire =
        connection.Kind == TEndpointKind::Pty ? WrapInEnvelope(frame) : std::move(frame);
    const std::uint64_t due = now + static_cast<std::uint64_t>(std::max(0, faults.ReplyDelayMs));
    if (faults.ReplyDelayMs > 0)
        ++slot.Counters.Delayed;

    const std::size_t before = connection.Out.size();
    // Both pieces hold at least one byte: a TCP reply that is only a header gives its last byte to
    // the second piece, and 11 bytes on a pseudo-terminal become 5 and 6.
    if (faults.SplitReplyMs > 0 && wire.size() > 1) {
        // Over TCP the header goes first, so the rest needs a second read.
        const std::size_t cut = connection.Kind == TEndpointKind::Tcp
                                    ? std::min(HeadLength, wire.size() - 1)
                                    : wire.size() / 2;
        connection.Out.push_back({due, {wire.begin(), wire.begin() + cut}});
        connection.Out.push_back({due + static_cast<std::uint64_t>(faults.SplitReplyMs),
                                  {wire.begin() + cut, wire.end()}});
        ++slot.Counters.Split;
    } else {
        connection.Out.push_back({due, wire});
    }
    connection.OutBytes += wire.size();
    if (connection.Out.size() > before) {
        // The marks go on the last piece, so closing or stalling waits until the whole reply has
        // been written.
        TPending& last = connection.Out.back();
        if (connection.Kind == TEndpointKind::Tcp && faults.CloseAfter > 0 &&
            connection.Replies % static_cast<unsigned>(faults.CloseAfter) == 0)
            last.CloseAfter = true;
        if (connection.Kind == TEndpointKind::Pty && every(faults.StallWriteEvery))
            last.StallMs = faults.StallWriteMs;
    }
}

void TSimServer::Babble(int index, std::uint64_t now) {
    TSlot& slot = FSlots[static_cast<std::size_t>(index)];
    for (TConnection* connection : {slot.Tcp.get(), slot.PtyConnection.get()}) {
        // A station that does not read must not make the simulator hoard.
        if (!connection || connection->OutBytes > 0)
            continue;
        std::vector<std::uint8_t> burst(BabbleBurstBytes);
        for (std::uint8_t& byte : burst) {
            // A linear congruential generator whose state stays in the slot, so each burst
            // continues the sequence. Its lowest bits repeat quickly, hence the byte is taken from
            // bit 16 up.
            slot.BabbleSeed = slot.BabbleSeed * 1103515245u + 12345u;
            byte = static_cast<std::uint8_t>(slot.BabbleSeed >> 16);
        }
        // Bypasses Queue, so a burst is neither recorded nor counted as a reply, and no reply
        // fault alters it.
        connection->Out.push_back({now, std::move(burst)});
        connection->OutBytes += BabbleBurstBytes;
        slot.Counters.BabbledBytes += BabbleBurstBytes;
    }
}

// Sends due items strictly from the front. One that is not due yet holds back those behind it,
// which keeps replies in order and the halves of a split reply adjacent. False tells ServeOnce to
// close a TCP connection or to empty a pseudo-terminal's queue.
bool TSimServer::Flush(int index, TConnection& connection, std::uint64_t now) {
    TSlot& slot = FSlots[static_cast<std::size_t>(index)];
    if (connection.OutBytes > MaxPendingBytes)
        return false;
    while (!connection.Out.empty() && connection.Out.front().DueMs <= now) {
        TPending& item = connection.Out.front();
        while (item.Offset < item.Bytes.size()) {
            const long n =
                WriteSome(connection.Fd, connection.Kind == TEndpointKind::Tcp,
                          item.Bytes.data() + item.Offset, item.Bytes.size() - item.Offset);
            if (n > 0) {
                item.Offset += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && Interrupted())
                continue;
            if (n < 0 && WouldBlock()) {
                // The item stays in front with its Offset, so the next Flush goes on at the first
                // unsent byte.
                connection.Blocked = true;
                return true;
            }
            return false;
        }
        // A partly sent item counts in full until its last byte has left. The min keeps the
        // unsigned total from wrapping below zero.
        connection.OutBytes -= std::min(connection.OutBytes, item.Bytes.size());
        // Both marks are copied out because pop_front destroys the item.
        const bool close = item.CloseAfter;
        const int stall = item.StallMs;
        connection.Out.pop_front();
        // Reported like a write error so that ServeOnce closes the connection; replies queued
        // behind this one are lost with it.
        if (close) {
            ++slot.Counters.Closed;
            return false;
        }
        if (stall > 0) {
            slot.Pty.StallStationWrites(true);
            slot.StallUntilMs = now + static_cast<std::uint64_t>(stall);
            ++slot.Counters.StalledWrites;
        }
    }
    return true;
}
