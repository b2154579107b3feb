/*
 * Drives a controller link over a scripted transport and checks what becomes of replies that come
 * late, cut up, twice, malformed or not at all. A peer function sees each write and feeds bytes
 * back; the link's own thread reads them, and the outcome shows in the recorded notices, the event
 * log and the link's row. ConnectEthernet answers the authorisation itself, so a test's peer sees
 * just the requests after it. Where a link ends, WaitFinished comes first and an empty call on the
 * UI thread second, because the row and the log are settled there. Tests that loop over cases take
 * a new transport for each.
 */
#include "link/FakeLinkFixture.h"
#include "link/LinkManager.h"

#include "base/Lang.h"
#include "base/TextNumbers.h"
#include "link/EventLog.h"

#include <algorithm>
#include <atomic>
#include <cerrno>

using namespace std::chrono_literals;

namespace {

class EthernetConnectionTest : public FakeLinkFixture {};

// ConnectEthernet returns once authorisation has succeeded, so the first write on record is the
// authorisation request. Byte 2 of a frame holds its type and byte 3 its identification. The
// completion line ends with the number that SendCommand returned, which ties the result to this
// very command.
TEST_F(EthernetConnectionTest, AuthorisesWithIdentification124AndHandsResultsOn) {
    auto link = ConnectEthernet();
    const auto written = fake->Written();
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.front()[2], CODE_CMD_REQUEST);
    EXPECT_EQ(written.front()[3], EthernetAuthorizeIdentification);
    EXPECT_TRUE(notices.WaitForCall("verdict 178", 2s));

    Register(link, ConTypeEthernet, false);
    const std::uint32_t number =
        link->SendCommand(CMD_PowerSTEP01_MOVE_F, 10, notices.Completion("move"));
    EXPECT_TRUE(notices.WaitForCall("result move answered 0 " + std::to_string(number), 2s));
}

TEST_F(EthernetConnectionTest, NothingIsAwaitedBetweenConnectingAndTheFirstRequest) {
    ConnectEthernet();
    const auto calls = fake->Calls();
    const auto connect = std::find(calls.begin(), calls.end(), "connect");
    ASSERT_NE(connect, calls.end());
    // The search starts at the connect call, so the counted range holds just what happened between
    // connecting and the first write.
    const auto write = std::find(connect, calls.end(), "write");
    ASSERT_NE(write, calls.end());
    // Only looks at what is there already: no read that could wait for a greeting.
    EXPECT_EQ(std::count(connect, write, "read"), 0);
}

// Sends the same stray frame at two moments, because each is dealt with in a different place.
// Bytes already waiting are discarded unread before the request goes out, while a frame that
// arrives during the wait for a reply is parsed and dropped for its identification. In both cases
// the authorisation and the following command must still succeed.
TEST_F(EthernetConnectionTest, AGreetingIsDroppedAndEachRequestGetsItsOwnAnswer) {
    // A frame sent unasked, with a code that would refuse whatever took it.
    const TBytes greeting = ResultReplyTo({0, 1, CODE_CMD_POWERSTEP01, 90, 0, 0}, ERROR_RANGE);
    struct Case {
        const char* name;
        bool aheadOfTheReply; // else it waits before the first request
        std::string line;
    };
    const Case cases[] = {
        {"waiting before the first request", false,
         "discarded " + std::to_string(greeting.size()) + " bytes received before the request"},
        {"between the first request and its reply", true,
         "reply with identification 90 answers no request under way (" +
             std::to_string(EthernetAuthorizeIdentification) + "); dropped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake = std::make_shared<TFakeTransport>();
        EventLog().Clear();
        if (!c.aheadOfTheReply)
            fake->Feed(greeting);
        // Starts true when the greeting is fed up front, so the peer adds none. Starts false
        // otherwise: the first exchange returns false, the greeting goes out ahead of the
        // authorisation reply, and later requests get their reply alone.
        auto greeted = std::make_shared<std::atomic<bool>>(!c.aheadOfTheReply);
        fake->SetPeer([greeting, greeted](const TBytes& request, TFakeTransport& transport) {
            if (!greeted->exchange(true))
                transport.Feed(greeting);
            transport.Feed(ResultReplyTo(request, OK));
        });
        // The link is built by hand because ConnectEthernet would replace the peer set above with
        // its own, which sends no greeting.
        TLan_Parameters address;
        address.ip = {127, 0, 0, 1};
        auto link = TEthernetConnection::Create(address, FakePassword, fake);
        made.push_back(link);
        link->AskedStatus = false;
        link->SocketConnect();
        ASSERT_TRUE(WaitUntil([&] { return link->SocketConnected(); }));
        link->SocketAuthorize();
        ASSERT_TRUE(WaitUntil([&] { return link->SocketAuthorized() == 1; }));
        // The greeting is a 6-byte header with 7 data bytes, so the first case expects 13
        // discarded bytes. The second case expects identification 90, which ResultReplyTo copied
        // from byte 3 of the made-up request.
        EXPECT_TRUE(Logged(c.line, link->ControllerName()));

        notices.ClearCalls();
        const std::uint32_t number =
            link->SendCommand(CMD_PowerSTEP01_MOVE_F, 10, notices.Completion("move"));
        EXPECT_TRUE(notices.WaitForCall("result move answered 0 " + std::to_string(number), 2s));
        EXPECT_FALSE(link->Terminated());
        link->DoCloseSocket();
        ASSERT_TRUE(link->WaitFinished(5s));
    }
}

// A result reply is 13 bytes, 6 of header and 7 of data, and may reach the link in any split. The
// gaps are fractions of the read delay FastMs; the longest, one and a half delays, still lies
// within the two that the link allows for the rest of a reply.
TEST_F(EthernetConnectionTest, ReplyInPiecesIsReadWhole) {
    struct Case {
        const char* name;
        std::vector<std::size_t> cuts; // where the reply is cut into pieces
        std::chrono::milliseconds gap; // between the pieces
    };
    const Case cases[] = {
        {"header, then data", {HeadLength}, std::chrono::milliseconds(FastMs / 2)},
        {"data after the read began", {HeadLength}, std::chrono::milliseconds(3 * FastMs / 2)},
        {"one byte at a time", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 0ms},
        {"inside the header", {3}, std::chrono::milliseconds(FastMs / 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake = std::make_shared<TFakeTransport>();
        auto link = ConnectEthernet(
            [cuts = c.cuts, gap = c.gap](const TBytes& request, TFakeTransport& transport) {
                // All pieces are queued in one call, so their delays add up. With the cut {6} and
                // a gap g, bytes 0 to 5 come at once and bytes 6 to 12 after g. With cuts 1 to 12
                // there are thirteen pieces of one byte each.
                const TBytes reply = ResultReplyTo(request, OK);
                std::size_t from = 0;
                std::chrono::milliseconds after(0);
                for (std::size_t cut : cuts) {
                    transport.Feed(TBytes(reply.begin() + from, reply.begin() + cut), after);
                    from = cut;
                    after += gap;
                }
                transport.Feed(TBytes(reply.begin() + from, reply.end()), after);
            });
        Register(link, ConTypeEthernet, false);
        notices.ClearCalls();
        const std::uint32_t number =
            link->SendCommand(CMD_PowerSTEP01_MOVE_F, 10, notices.Completion("move"));
        EXPECT_TRUE(notices.WaitForCall("result move answered 0 " + std::to_string(number), 2s));
        // A zero wait just asks whether the link has ended; it must still be running after the
        // split replies.
        EXPECT_FALSE(link->WaitFinished(0ms));
    }
}

// The authorisation is answered at once, so the link gets as far as polling, and the first poll
// then waits ten read delays for its reply. The link gives up long before that. Its row must
// remain in the list marked as disconnected, while the manager lets go of the link itself.
TEST_F(EthernetConnectionTest, LatePollReplyDisconnectsTheController) {
    auto link = ConnectEthernet([](const TBytes& request, TFakeTransport& transport) {
        transport.Feed(ResultReplyTo(request, OK), std::chrono::milliseconds(10 * FastMs));
    });
    const int row = Register(link, ConTypeEthernet, true);
    ASSERT_TRUE(link->WaitFinished(5s));
    ui.Run([] {}); // the link's end, told to the UI thread
    EXPECT_EQ(LinkManager().Row(row)->ConType, ConTypeDisconnected);
    EXPECT_EQ(LinkManager().LinkCount(), 0u);
    EXPECT_TRUE(Logged("disconnected : connection error", "bench", LogStatusError));
}

// The same delay, met by a command instead of a poll. The waiting command must still be completed,
// so that its caller is not left hanging: the outcome is no-answer, with a dash where a result
// code would stand.
TEST_F(EthernetConnectionTest, LateCommandReplyEndsTheLink) {
    auto link = ConnectEthernet([](const TBytes& request, TFakeTransport& transport) {
        transport.Feed(ResultReplyTo(request, OK), std::chrono::milliseconds(10 * FastMs));
    });
    const int row = Register(link, ConTypeEthernet, false);
    const std::uint32_t number =
        link->SendCommand(CMD_PowerSTEP01_MOVE_F, 10, notices.Completion("move"));
    ASSERT_TRUE(link->WaitFinished(5s));
    ui.Run([] {}); // its end, told to the UI thread
    EXPECT_TRUE(notices.WaitForCall("result move no-answer - " + std::to_string(number), 2s));
    EXPECT_TRUE(Logged(": connection error", link->ControllerName(), LogStatusError));
    EXPECT_EQ(LinkManager().Row(row)->ConType, ConTypeDisconnected);
}

TEST_F(EthernetConnectionTest, ControllerClosingTheConnection) {
    // The peer answers one request and closes the connection.
    auto closed = std::make_shared<std::atomic<bool>>(false);
    auto link = ConnectEthernet([closed](const TBytes& request, TFakeTransport& transport) {
        // The exchange returns false for the first request alone, which is answered before the
        // connection closes. Anything written afterwards gets no reply.
        if (closed->exchange(true))
            return;
        transport.Feed(ResultReplyTo(request, OK));
        transport.ClosePeer();
    });
    Register(link, ConTypeEthernet, false);
    link->SendCommand(CMD_PowerSTEP01_GET_SPEED, 0);
    // The two writes are the authorisation and the command. Status requests are switched on only
    // after this wait, since a poll could push the count past 2 and the equality would then not be
    // met.
    ASSERT_TRUE(WaitUntil([&] { return fake->Written().size() == 2; }));
    link->AskedStatus = true;
    link->SetSocketAction(SocketActionGetState);
    ASSERT_TRUE(link->WaitFinished(5s));
    ui.Run([] {}); // its end, told to the UI thread
    EXPECT_TRUE(Logged("disconnected : controller closed the connection", "bench", LogStatusError));
}

TEST_F(EthernetConnectionTest, FailedWriteKeepsTheSystemsErrorAndDisconnects) {
    auto link = ConnectEthernet();
    Register(link, ConTypeEthernet, false);
    // Set after the link is authorised and listed, so that the write that fails is the command's.
    // The system's error code must come through unchanged, both in the link and in the shared
    // data.
    fake->FailWrites({TTransportFault::System, EPIPE});
    link->SendCommand(CMD_PowerSTEP01_MOVE_F, 10);
    ASSERT_TRUE(link->WaitFinished(5s));
    ui.Run([] {}); // its end, told to the UI thread
    EXPECT_EQ(link->LastError(), EPIPE);
    EXPECT_EQ(CommonDatas->SocketLastError, EPIPE);
    EXPECT_TRUE(Logged(": connection error", link->ControllerName(), LogStatusError));
}

// The header announces 7 data bytes that never follow. Unlike a reply that is wholly absent, this
// one has begun, so the link must bound the wait for the remainder as well.
TEST_F(EthernetConnectionTest, ReplyThatStopsAfterItsHeaderMeetsTheDeadline) {
    auto link = ConnectEthernet([](const TBytes& request, TFakeTransport& transport) {
        const TBytes reply = ResultReplyTo(request, OK);
        transport.Feed(TBytes(reply.begin(), reply.begin() + HeadLength));
    });
    const int row = Register(link, ConTypeEthernet, true);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(link->WaitFinished(5s));
    ui.Run([] {}); // its end, told to the UI thread
    // Two read delays bound the wait for the rest: a stalled peer cannot hold the link.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2 * FastMs));
    EXPECT_EQ(LinkManager().Row(row)->ConType, ConTypeDisconnected);
    EXPECT_TRUE(Logged("disconnected : connection error", "bench", LogStatusError));
}

TEST_F(EthernetConnectionTest, ALostConnectionLeavesARowOfAnotherLinkAlone) {
    auto link = ConnectEthernet();
    const int row = Register(link, ConTypeEthernet, false);
    // The row goes to another link while the first one is still ending.
    auto otherFake = std::make_shared<TFakeTransport>();
    TLan_Parameters address;
    address.ip = {127, 0, 0, 1};
    auto other = TEthernetConnection::Create(address, FakePassword, otherFake);
    made.push_back(other);
    // Withdrawing the row and registering the other link run in a single call on the UI thread, so
    // nothing else there can come between them. Register must hand back the same row, or the
    // checks below would not be about a row that has changed hands.
    ui.Run([&] {
        LinkManager().Withdraw(row);
        EXPECT_EQ(
            LinkManager().Register(other, Tcontroller{ConTypeEthernet, {}, {}, "bench", 1, {}}),
            row);
    });

    // The first link loses its peer and ends after it has lost the row. Had the end been applied
    // by row number alone, the other link's row would be marked as disconnected and a line logged
    // under its alias.
    fake->SetPeer({});
    fake->ClosePeer();
    ASSERT_TRUE(link->WaitFinished(5s));
    ui.Run([] {});
    EXPECT_EQ(LinkManager().Row(row)->ConType, ConTypeEthernet);
    EXPECT_EQ(LinkManager().LinkOfRow(row), other);
    EXPECT_FALSE(otherFake->Shut());
    EXPECT_FALSE(Logged("disconnected : controller closed the connection", "bench"));
}

// The surplus reply says OK and the genuine second one says ERROR_RANGE, so a link that took the
// leftover frame would report the second command as answered with 0. The counter starts after
// authorisation, which ConnectEthernet answers without calling this peer.
TEST_F(EthernetConnectionTest, AnExtraFrameIsNotTakenForTheNextAnswer) {
    // The first command is answered twice; the second gets ERROR_RANGE.
    auto answered = std::make_shared<std::atomic<int>>(0);
    auto link = ConnectEthernet([answered](const TBytes& request, TFakeTransport& transport) {
        if (answered->fetch_add(1) == 0) {
            transport.Feed(ResultReplyTo(request, OK));
            transport.Feed(ResultReplyTo(request, OK));
        } else {
            transport.Feed(ResultReplyTo(request, ERROR_RANGE));
        }
    });
    Register(link, ConTypeEthernet, false);
    const std::uint32_t first =
        link->SendCommand(CMD_PowerSTEP01_MOVE_F, 10, notices.Completion("first"));
    ASSERT_TRUE(notices.WaitForCall("result first answered 0 " + std::to_string(first), 2s));
    const std::uint32_t second =
        link->SendCommand(CMD_PowerSTEP01_MOVE_F, 20, notices.Completion("second"));
    EXPECT_TRUE(notices.WaitForCall(
        "result second refused " + std::to_string(ERROR_RANGE) + " " + std::to_string(second), 2s));
    // One completion per command: the leftover frame must not produce a second one. It is thrown
    // away whole before the second request, 6 header bytes and 7 data bytes making 13.
    EXPECT_EQ(notices.CountCalls("result second"), 1u);
    const std::size_t frameSize = HeadLength + ResultReplyLength;
    EXPECT_TRUE(
        Logged("discarded " + std::to_string(frameSize) + " bytes received before the request",
               link->ControllerName()));
}

// Over either link kind: the cycle ends at the reply, one line says so, and
// the polls begin again with the next cycle's first.
TEST_F(EthernetConnectionTest, AReplyOfNoUseEndsTheCycleWithOneLineAndThePollsResume) {
    struct Case {
        const char* name;
        TCOMMANDS_CMD_Type spoilt;
        std::uint8_t type;
        std::size_t length;
        std::size_t cut; // the bytes of the reply sent, 0: all
        const char* line;
    };
    // The first three cases spoil the same poll in different ways: by type, by announced length
    // and by cutting the frame short at 4 of its 6 header bytes. The last spoils a different poll,
    // to show that the cycle is broken off in the middle too.
    const Case cases[] = {
        {"unknown type", CMD_PowerSTEP01_GET_RELE, 99, ResultReplyLength, 0,
         "polling stopped: unknown reply type 99; it resumes with the next cycle"},
        {"rejected length", CMD_PowerSTEP01_GET_RELE, CODE_CMD_POWERSTEP01, 5, 0,
         "polling stopped: reply length 5 rejected; it resumes with the next cycle"},
        {"shorter than a header", CMD_PowerSTEP01_GET_RELE, CODE_CMD_POWERSTEP01, ResultReplyLength,
         4, "polling stopped: incomplete reply; it resumes with the next cycle"},
        {"mid-cycle", CMD_PowerSTEP01_GET_MIN_SPEED, CODE_CMD_POWERSTEP01, 5, 0,
         "polling stopped: reply length 5 rejected; it resumes with the next cycle"},
    };
    for (const bool usb : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(usb ? "USB, " : "Ethernet, ") + c.name);
            fake = std::make_shared<TFakeTransport>();
            EventLog().Clear();
            // The first poll of the spoilt kind gets the reply of no use.
            auto spoilt = std::make_shared<std::atomic<bool>>(false);
            const TFakeTransport::TPeer peer = [c, usb, spoilt](const TBytes& written,
                                                                TFakeTransport& transport) {
                // A USB link writes its frames inside the serial envelope, so they are unwrapped
                // before any byte is examined, and the reply is wrapped again on its way back.
                const TBytes request = usb ? Unwrap(written) : written;
                const auto send = [&](TBytes reply) {
                    transport.Feed(usb ? WrapInEnvelope(reply) : reply);
                };
                const std::uint32_t word =
                    ReadWord(std::span<const std::uint8_t, 4>(request.data() + HeadLength, 4));
                // The command code sits in bits 4 to 9 of the word after the header; a word of
                // 0x50 gives (0x50 >> 4) & 63 = 5. The exchange is evaluated only when the code
                // matches, so other polls do not use up the one spoilt reply.
                if (((word >> 4) & 63) != c.spoilt || spoilt->exchange(true))
                    return send(ResultReplyTo(request, OK));
                // Built by hand because ResultReplyTo produces just well-formed replies. The
                // identification is still copied from the request, since a reply with a foreign
                // one would be dropped as answering no request and its type or length would not
                // come to matter. The cut is made after packing, so the header keeps announcing
                // the full length.
                TLanCommand reply;
                reply.Ver = CSVersion;
                reply.CMD_Type = c.type;
                reply.CMD_Identification = request[3];
                reply.Data.assign(c.length, 0);
                reply.Length_Data = static_cast<std::uint16_t>(c.length);
                TBytes bytes = XorAndPackToBuffer(reply);
                if (c.cut != 0)
                    bytes.resize(c.cut);
                send(bytes);
            };
            std::shared_ptr<TControllerLink> link;
            if (usb)
                link = ConnectUSB(peer);
            else
                link = ConnectEthernet(peer);
            Register(link, usb ? ConTypeUSB : ConTypeEthernet, true);
            const auto polls = [&](int code) {
                const auto codes = WrittenCommandCodes(usb);
                return std::count(codes.begin(), codes.end(), code);
            };
            // Three polls of the spoilt kind mean the bad one and at least two later ones, which
            // proves that polling resumed. By then several good cycles may have run, and the log
            // must still hold exactly one line about the stop.
            ASSERT_TRUE(WaitUntil([&] { return polls(c.spoilt) >= 3; }));
            EXPECT_TRUE(Logged(c.line, link->ControllerName(), LogStatusError));
            std::size_t stops = 0;
            EventLog().Read(0, EventLog().End(),
                            [&](std::uint64_t, const TLogLine& line, std::string_view) {
                                stops += line.Message.starts_with("polling stopped") ? 1 : 0;
                            });
            EXPECT_EQ(stops, 1u);
            // What follows the spoilt poll is the next cycle's first.
            const auto codes = WrittenCommandCodes(usb);
            const auto at = std::find(codes.begin(), codes.end(), c.spoilt);
            ASSERT_NE(at, codes.end());
            ASSERT_NE(at + 1, codes.end());
            EXPECT_EQ(*(at + 1), CMD_PowerSTEP01_STATUS_IN_EVENT);
            link->DoCloseSocket();
            ASSERT_TRUE(link->WaitFinished(5s));
            ui.Run([] {}); // its end, told to the UI thread
        }
    }
}

// Every command gets 8 data bytes where a result reply has 7. A bad answer to a command is
// reported to whoever sent it, as unusable and with the reason in the outcome, so the caller can
// tell it from a refusal or from silence.
TEST_F(EthernetConnectionTest, ACommandsAnswerOfNoUseSaysWhatWasWrong) {
    auto link = ConnectEthernet([](const TBytes& request, TFakeTransport& transport) {
        if (request[2] != CODE_CMD_POWERSTEP01)
            return transport.Feed(ResultReplyTo(request, OK));
        TLanCommand reply;
        reply.Ver = CSVersion;
        reply.CMD_Type = CODE_CMD_POWERSTEP01;
        reply.CMD_Identification = request[3];
        reply.Data.assign(ResultReplyLength + 1, 0);
        reply.Length_Data = ResultReplyLength + 1;
        transport.Feed(XorAndPackToBuffer(reply));
    });
    Register(link, ConTypeEthernet, false);
    const std::uint32_t number =
        link->SendCommand(CMD_PowerSTEP01_MOVE_F, 10, notices.Completion("move"));
    EXPECT_TRUE(notices.WaitForCall("result move unusable - " + std::to_string(number), 2s));
    const auto outcomes = notices.Outcomes();
    ASSERT_FALSE(outcomes.empty());
    EXPECT_EQ(outcomes.back().Reason, "reply length 8 rejected");
}

TEST_F(EthernetConnectionTest, AMotionCommandsAnswerIsFollowedByItsStateBeforeTheRestOfTheCycle) {
    struct Case {
        const char* name;
        TCOMMANDS_CMD_Type command;
        std::uint8_t result;
        bool followed;
    };
    // Stop and move are followed by the state reading when answered OK. The refused move shows
    // that the result matters, and the relay command shows that the kind of command does.
    const Case cases[] = {
        {"stop answered", CMD_PowerSTEP01_HARD_STOP, OK, true},
        {"move answered", CMD_PowerSTEP01_MOVE_F, OK, true},
        {"move refused", CMD_PowerSTEP01_MOVE_F, ERROR_RANGE, false},
        {"relay set", CMD_PowerSTEP01_SET_RELE, OK, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake = std::make_shared<TFakeTransport>();
        // Must come before the link is made: a "cycle" notice left from the previous case would
        // satisfy the wait below before this link had completed a cycle.
        notices.ClearCalls();
        auto link = ConnectEthernet([c](const TBytes& request, TFakeTransport& transport) {
            const std::uint32_t word =
                ReadWord(std::span<const std::uint8_t, 4>(request.data() + HeadLength, 4));
            // Just the command under test gets the case's result; polls are answered OK so that
            // they keep running around it.
            transport.Feed(ResultReplyTo(
                request, ((word >> 4) & 63) == c.command ? c.result : std::uint8_t{OK}));
        });
        Register(link, ConTypeEthernet, true);
        ASSERT_TRUE(notices.WaitForCall("cycle", 5s));
        link->SendCommand(c.command, 0, notices.Completion("command"));
        ASSERT_TRUE(notices.WaitForCall("result command", 5s));
        // Three polls later, whichever they are.
        const auto sentAfter = [&] {
            // Empty until the command has been written, then the codes written after it. The list
            // may grow between the wait and the next call, so the copy is trimmed to three entries
            // before it is compared.
            const auto codes = WrittenCommandCodes(false);
            const auto at = std::find(codes.begin(), codes.end(), c.command);
            return at == codes.end() ? std::vector<int>{} : std::vector<int>(at + 1, codes.end());
        };
        ASSERT_TRUE(WaitUntil([&] { return sentAfter().size() >= 3; }));
        std::vector<int> next = sentAfter();
        next.resize(3);
        const std::vector<int> state = {CMD_PowerSTEP01_GET_SPEED, CMD_PowerSTEP01_STATUS_IN_EVENT,
                                        CMD_PowerSTEP01_GET_ABS_POS};
        if (c.followed) {
            EXPECT_EQ(next, state);
            EXPECT_TRUE(notices.WaitForCall("motion read", 5s));
        } else {
            EXPECT_NE(next, state);
            EXPECT_EQ(notices.CountCalls("motion read"), 0u);
        }
        link->DoCloseSocket();
        ASSERT_TRUE(link->WaitFinished(5s));
        ui.Run([] {});
    }
}

TEST_F(EthernetConnectionTest, FailedConnectionKeepsTheSystemsError) {
    // Set before SocketConnect, so the attempt itself fails and the link ends without writing a
    // request. No port is given and the link has no row with an alias, which is why it goes by its
    // address with port 0.
    fake->FailConnect({TTransportFault::System, ECONNREFUSED});
    TLan_Parameters address;
    address.ip = {127, 0, 0, 1};
    auto link = TEthernetConnection::Create(address, FakePassword, fake);
    made.push_back(link);
    link->SocketConnect();
    ASSERT_TRUE(link->WaitFinished(5s));
    ui.Run([] {}); // its end, told to the UI thread
    EXPECT_FALSE(link->SocketConnected());
    EXPECT_EQ(link->LastError(), ECONNREFUSED);
    EXPECT_TRUE(notices.WaitForCall("message", 2s));
    // Named by its address, in red.
    EXPECT_EQ(link->ControllerName(), "127.0.0.1: 0");
    EXPECT_TRUE(Logged(Lang.GetLangAddF(TextConnectionError), "127.0.0.1: 0", LogStatusError));
}

} // namespace
