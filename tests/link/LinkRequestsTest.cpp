// The request queue of a link: order, numbers, limits and the one outcome of
// each request, over a scripted transport.

#include "link/FakeLinkFixture.h"
#include "protocol/CommandData.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

using namespace std::chrono_literals;

namespace {

// Holds the link's thread inside one write until the test opens it, so the
// test knows what the link has taken and what still waits.
class TGate {
public:
    // Called by the peer: the first call waits until the gate opens (a few
    // seconds at most), later ones pass.
    void HoldOnce() {
        std::unique_lock lock(FLock);
        if (std::exchange(FUsed, true))
            return;
        FHeld = true;
        FChanged.notify_all();
        FChanged.wait_for(lock, 5s, [this] { return FOpen; });
    }
    bool WaitHeld() {
        std::unique_lock lock(FLock);
        return FChanged.wait_for(lock, 5s, [this] { return FHeld; });
    }
    void Open() {
        {
            std::lock_guard guard(FLock);
            FOpen = true;
        }
        FChanged.notify_all();
    }

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    bool FUsed = false;
    bool FHeld = false;
    bool FOpen = false;
};

// The command code and argument of a command frame.
std::pair<int, std::uint32_t> CommandOf(const TBytes& frame) {
    const std::uint32_t word =
        ReadWord(std::span<const std::uint8_t, 4>(frame.data() + HeadLength, 4));
    return {static_cast<int>((word >> 4) & 63), word >> 10};
}

class LinkRequestsTest : public FakeLinkFixture {
protected:
    // A polling link whose first poll is held at `gate`; every request is
    // answered OK.
    std::shared_ptr<TEthernetConnection> HeldInAPoll(const std::shared_ptr<TGate>& gate) {
        auto link = ConnectEthernet([gate](const TBytes& request, TFakeTransport& transport) {
            gate->HoldOnce();
            transport.Feed(ResultReplyTo(request, OK));
        });
        Register(link, ConTypeEthernet, true);
        EXPECT_TRUE(gate->WaitHeld());
        return link;
    }

    // The command frames written after the polls.
    std::vector<TBytes> WrittenCommands() const {
        static const std::set<int> polls = {
            CMD_PowerSTEP01_STATUS_IN_EVENT, CMD_PowerSTEP01_GET_MIN_SPEED,
            CMD_PowerSTEP01_GET_SPEED,       CMD_PowerSTEP01_GET_EL_POS,
            CMD_PowerSTEP01_GET_ABS_POS,     CMD_PowerSTEP01_GET_RELE};
        std::vector<TBytes> commands;
        for (const TBytes& frame : fake->Written())
            if (frame[2] == CODE_CMD_POWERSTEP01 && !polls.contains(CommandOf(frame).first))
                commands.push_back(frame);
        return commands;
    }
};

TEST_F(LinkRequestsTest, CommandsHandedOverBackToBackGoOutInOrderAndEachIsAnswered) {
    auto gate = std::make_shared<TGate>();
    auto link = HeldInAPoll(gate);
    link->AskedStatus = false;
    const std::uint32_t first =
        link->SendCommand(CMD_PowerSTEP01_MOVE_F, 100, notices.Completion("first"));
    const std::uint32_t second =
        link->SendCommand(CMD_PowerSTEP01_MOVE_R, 200, notices.Completion("second"));
    EXPECT_EQ(link->QueuedRequests(), 2u);
    gate->Open();

    ASSERT_TRUE(notices.WaitForOutcomes(2, 5s));
    const std::vector<TBytes> sent = WrittenCommands();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], XorAndPackToBuffer(BuildCommandRequest(CSVersion, sent[0][3],
                                                              CMD_PowerSTEP01_MOVE_F, 100)));
    EXPECT_EQ(sent[1], XorAndPackToBuffer(BuildCommandRequest(CSVersion, sent[1][3],
                                                              CMD_PowerSTEP01_MOVE_R, 200)));
    EXPECT_LT(first, second);
    const std::vector<TRequestOutcome> outcomes = notices.Outcomes();
    EXPECT_EQ(outcomes[0].Number, first);
    EXPECT_EQ(outcomes[0].End, TRequestEnd::Answered);
    EXPECT_EQ(outcomes[0].Command, CMD_PowerSTEP01_MOVE_F);
    EXPECT_EQ(outcomes[1].Number, second);
    EXPECT_EQ(outcomes[1].End, TRequestEnd::Answered);
    EXPECT_EQ(outcomes[1].Command, CMD_PowerSTEP01_MOVE_R);
}

TEST_F(LinkRequestsTest, AFullQueueRefusesAtOnceAndAClosingLinkEndsWhatWaits) {
    auto gate = std::make_shared<TGate>();
    auto link = HeldInAPoll(gate);
    link->SetQueueLimit(2);
    const std::uint32_t first =
        link->SendCommand(CMD_PowerSTEP01_MOVE_F, 1, notices.Completion("first"));
    const std::uint32_t second =
        link->SendCommand(CMD_PowerSTEP01_MOVE_F, 2, notices.Completion("second"));
    EXPECT_NE(first, 0u);
    EXPECT_NE(second, 0u);
    EXPECT_EQ(link->SendCommand(CMD_PowerSTEP01_MOVE_F, 3, notices.Completion("third")), 0u);
    // Told while the link is still held: nobody waits for a place in the queue.
    EXPECT_TRUE(notices.WaitForCall("result third queue-full - ", 5s));

    link->DoCloseSocket();
    gate->Open();
    ASSERT_TRUE(link->WaitFinished(5s));
    ui.Run([] {}); // its end, told to the UI thread
    EXPECT_EQ(link->SendCommand(CMD_PowerSTEP01_MOVE_F, 4, notices.Completion("fourth")), 0u);
    ASSERT_TRUE(notices.WaitForOutcomes(4, 5s));
    ui.Run([] {}); // whatever is still posted arrives

    EXPECT_EQ(notices.CountCalls("result first not-sent - " + std::to_string(first)), 1u);
    EXPECT_EQ(notices.CountCalls("result second not-sent - " + std::to_string(second)), 1u);
    EXPECT_EQ(notices.CountCalls("result fourth not-sent - "), 1u);
    std::map<std::uint32_t, int> completions;
    for (const TRequestOutcome& outcome : notices.Outcomes())
        ++completions[outcome.Number];
    EXPECT_EQ(completions.size(), 4u);
    for (const auto& [number, count] : completions)
        EXPECT_EQ(count, 1) << number;
    EXPECT_TRUE(WrittenCommands().empty());
}

TEST_F(LinkRequestsTest, AResultNamesTheRequestItAnswersNotTheLastOneHandedOver) {
    // The command's exchange is held while a program write is handed over;
    // the write is answered as a response, as a controller does.
    auto gate = std::make_shared<TGate>();
    auto link = ConnectEthernet([gate](const TBytes& request, TFakeTransport& transport) {
        if (request[2] != CODE_CMD_POWERSTEP01)
            return transport.Feed(ResultReplyTo({0, 1, CODE_CMD_RESPONSE, request[3]}, OK));
        gate->HoldOnce();
        transport.Feed(ResultReplyTo(request, OK));
    });
    Register(link, ConTypeEthernet, false);
    const std::uint32_t move =
        link->SendCommand(CMD_PowerSTEP01_MOVE_F, 10, notices.Completion("move"));
    ASSERT_TRUE(gate->WaitHeld());
    const std::uint32_t program[] = {CMD_PowerSTEP01_END << 4};
    const std::uint32_t write = link->WriteProgram(1, program, notices.Completion("write"));
    gate->Open();

    ASSERT_TRUE(notices.WaitForOutcomes(2, 5s));
    const std::vector<TRequestOutcome> outcomes = notices.Outcomes();
    EXPECT_EQ(outcomes[0].Number, move);
    EXPECT_EQ(outcomes[0].RequestType, CODE_CMD_POWERSTEP01);
    EXPECT_EQ(outcomes[0].Command, CMD_PowerSTEP01_MOVE_F);
    EXPECT_EQ(outcomes[0].Code, std::optional<std::uint8_t>(OK));
    EXPECT_EQ(outcomes[1].Number, write);
    EXPECT_EQ(outcomes[1].RequestType, CODE_CMD_POWERSTEP01_W_MEM1);
    EXPECT_EQ(outcomes[1].Command, 0);
    EXPECT_EQ(outcomes[1].Code, std::optional<std::uint8_t>(OK));
}

TEST_F(LinkRequestsTest, TheLeastGapSeparatesAnAnswerFromTheNextRequest) {
    LeastRequestGap = 2 * FastMs;
    auto answered = std::make_shared<std::vector<std::chrono::steady_clock::time_point>>();
    auto sent = std::make_shared<std::vector<std::chrono::steady_clock::time_point>>();
    auto lock = std::make_shared<std::mutex>();
    auto link = ConnectEthernet([=](const TBytes& request, TFakeTransport& transport) {
        std::lock_guard guard(*lock);
        sent->push_back(std::chrono::steady_clock::now());
        transport.Feed(ResultReplyTo(request, OK));
        answered->push_back(std::chrono::steady_clock::now());
    });
    Register(link, ConTypeEthernet, false);
    for (const char* name : {"first", "second", "third"})
        link->SendCommand(CMD_PowerSTEP01_MOVE_F, 10, notices.Completion(name));
    ASSERT_TRUE(notices.WaitForOutcomes(3, 5s));

    std::lock_guard guard(*lock);
    ASSERT_EQ(sent->size(), 3u);
    for (std::size_t i = 1; i < sent->size(); ++i)
        EXPECT_GE((*sent)[i] - (*answered)[i - 1], std::chrono::milliseconds(2 * FastMs)) << i;
}

TEST_F(LinkRequestsTest, AnIdleLinkConnectsAndStartsItsPollsAtOnce) {
    // An idle pass far longer than the test: only an action that wakes the
    // thread can get it going in time.
    SocketResponseTime = 60000;
    auto link = ConnectUSB(); // a USB link idles after its authorisation
    ASSERT_EQ(link->SocketAuthorized(), 1);
    ASSERT_TRUE(WaitUntil([&] { return link->SocketActionMode() == SocketActionModeWait; }));
    link->AskedStatus = true;
    link->SetSocketAction(SocketActionGetState);
    EXPECT_TRUE(WaitUntil([&] { return !WrittenCommandCodes(true).empty(); }));
}

TEST_F(LinkRequestsTest, ARequestGoesOutBetweenPollsWhichKeepTheirPace) {
    // The peer answers at once and notes when each frame came; while the
    // second poll of a cycle is answered, a command is handed over.
    struct TArrivals {
        std::mutex Lock;
        std::vector<std::pair<int, std::chrono::steady_clock::time_point>> Frames;
        std::weak_ptr<TEthernetConnection> Link;
        TRequestCompletion Done;
        bool HandedOver = false;
    };
    auto arrivals = std::make_shared<TArrivals>();
    arrivals->Done = notices.Completion("move");
    auto link = ConnectEthernet([arrivals](const TBytes& request, TFakeTransport& transport) {
        const int code = request[2] == CODE_CMD_POWERSTEP01 ? CommandOf(request).first : -1;
        std::shared_ptr<TEthernetConnection> handOverTo;
        TRequestCompletion done;
        {
            std::lock_guard guard(arrivals->Lock);
            arrivals->Frames.emplace_back(code, std::chrono::steady_clock::now());
            if (code == CMD_PowerSTEP01_GET_MIN_SPEED &&
                !std::exchange(arrivals->HandedOver, true)) {
                handOverTo = arrivals->Link.lock();
                done = std::move(arrivals->Done);
            }
        }
        transport.Feed(ResultReplyTo(request, OK));
        if (handOverTo)
            handOverTo->SendCommand(CMD_PowerSTEP01_MOVE_F, 10, std::move(done));
    });
    {
        std::lock_guard guard(arrivals->Lock);
        arrivals->Link = link;
    }
    Register(link, ConTypeEthernet, true);
    ASSERT_TRUE(notices.WaitForOutcomes(1, 5s));
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard guard(arrivals->Lock);
        return arrivals->Frames.size() >= 16;
    }));
    link->DoCloseSocket();
    ASSERT_TRUE(link->WaitFinished(3s));
    ui.Run([] {}); // its end, told to the UI thread

    std::lock_guard guard(arrivals->Lock);
    std::vector<int> order;
    std::optional<std::chrono::steady_clock::time_point> lastPoll;
    for (const auto& [code, when] : arrivals->Frames) {
        order.push_back(code);
        if (code == CMD_PowerSTEP01_MOVE_F || code < 0)
            continue;
        if (lastPoll) {
            EXPECT_GE(when - *lastPoll, std::chrono::milliseconds(FastMs))
                << "before poll " << code;
        }
        lastPoll = when;
    }
    // The command does not wait for the cycle: it goes out right after the
    // poll under way, before the next one.
    const auto move = std::find(order.begin(), order.end(), CMD_PowerSTEP01_MOVE_F);
    ASSERT_NE(move, order.end());
    EXPECT_EQ(*std::prev(move), CMD_PowerSTEP01_GET_MIN_SPEED);
    EXPECT_EQ(*std::next(move), CMD_PowerSTEP01_GET_SPEED);
    EXPECT_EQ(notices.Outcomes().at(0).End, TRequestEnd::Answered);
}

// A read-back that declares more words than a memory holds answers nothing,
// over either link kind; a whole memory is taken.
TEST_F(LinkRequestsTest, AReadBackOfMoreThanAMemoryHoldsAnswersNothing) {
    for (const bool usb : {false, true}) {
        for (const std::size_t words : {ProgramMaxWords, ProgramMaxWords + 1, std::size_t{16383}}) {
            SCOPED_TRACE((usb ? "USB, " : "Ethernet, ") + std::to_string(words) + " words");
            const auto peer = [usb, words](const TBytes& written, TFakeTransport& transport) {
                const TBytes request = usb ? Unwrap(written) : written;
                if (request[2] != CODE_CMD_POWERSTEP01_R_MEM1) {
                    transport.Feed(usb ? WrapInEnvelope(ResultReplyTo(request, OK))
                                       : ResultReplyTo(request, OK));
                    return;
                }
                TLanCommand reply;
                reply.Ver = CSVersion;
                reply.CMD_Type = request[2];
                reply.CMD_Identification = request[3];
                reply.Data.assign(words * 4, 1);
                reply.Length_Data = static_cast<std::uint16_t>(reply.Data.size());
                const TBytes bytes = XorAndPackToBuffer(reply);
                transport.Feed(usb ? WrapInEnvelope(bytes) : bytes);
            };
            fake = std::make_shared<TFakeTransport>();
            const std::shared_ptr<TControllerLink> link =
                usb ? std::shared_ptr<TControllerLink>(ConnectUSB(peer)) : ConnectEthernet(peer);
            const std::size_t before = notices.Outcomes().size();
            ASSERT_NE(link->ReadProgram(1, notices.Completion("read")), 0u);
            ASSERT_TRUE(notices.WaitForOutcomes(before + 1, 5s));
            const TRequestOutcome outcome = notices.Outcomes()[before];
            if (words <= ProgramMaxWords) {
                EXPECT_EQ(outcome.End, TRequestEnd::Answered);
                EXPECT_EQ(outcome.Words.size(), words);
            } else {
                EXPECT_EQ(outcome.End, TRequestEnd::Unusable);
                EXPECT_FALSE(outcome.Reason.empty());
                EXPECT_TRUE(outcome.Words.empty());
            }
        }
    }
}

} // namespace
