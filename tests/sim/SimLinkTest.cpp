// The simulator over its real endpoints: the pseudo-terminal, fault
// injection, the recording, several controllers, and stopping.

#include "SimFixture.h"
#include "SimOptions.h"

#include "protocol/CommandCodes.h"
#include "protocol/CommandWord.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Gives the frame as it travels, before any serial envelope, for comparison with recorded bytes or
// for wrapping by hand.
std::vector<std::uint8_t> Bytes(const TLanCommand& frame) {
    return XorAndPackToBuffer(frame);
}

TEST_F(SimFixture, ProgramIsWrittenReadBackAndRunToEnd) {
    auto client = Tcp();
    ASSERT_EQ(Authorize(*client, TestPassword), OK_ACCESS);
    // The two moves differ in length and direction, so the final position shows that both ran: 900
    // forward and 200 back leaves 700. The relay is switched on between them and nothing later in
    // the program switches it off.
    const std::vector<std::uint32_t> program = {
        ComposeCommandWord(CMD_PowerSTEP01_SET_ACC, 50000),
        ComposeCommandWord(CMD_PowerSTEP01_SET_DEC, 50000),
        ComposeCommandWord(CMD_PowerSTEP01_SET_MAX_SPEED, 12000),
        ComposeCommandWord(CMD_PowerSTEP01_MOVE_F, 900),
        ComposeCommandWord(CMD_PowerSTEP01_SET_RELE, 0),
        ComposeCommandWord(CMD_PowerSTEP01_SET_WAIT, 20),
        ComposeCommandWord(CMD_PowerSTEP01_MOVE_R, 200),
        ComposeCommandWord(CMD_PowerSTEP01_END, 0),
    };
    const auto written = client->Exchange(BuildWriteProgramRequest(3, 1, 1, program));
    ASSERT_TRUE(written);
    // Byte 2 of the header is the command code; a write is answered with the general command
    // response.
    EXPECT_EQ((*written)[2], CODE_CMD_RESPONSE);
    EXPECT_EQ(Decode(written).ResultCode, OK);

    const TReplyDescription read = Decode(client->Exchange(BuildReadProgramRequest(3, 2, 1)));
    EXPECT_EQ(read.ProgramWords, program);
    // Memory 0 was not written in this test, so it must read back empty and not show the program
    // stored in memory 1.
    EXPECT_TRUE(Decode(client->Exchange(BuildReadProgramRequest(3, 3, 0))).ProgramWords.empty());

    ASSERT_EQ(Command(*client, CMD_PowerSTEP01_START_PROGRAM_MEM1).ResultCode, OK);
    // The program runs in real time inside the server, so its end is polled for. Reading the
    // position before that could catch the motor halfway.
    ASSERT_TRUE(WaitUntil([&] { return !server->Snapshot(0).ProgramRunning; }, 5000ms));
    EXPECT_EQ(Command(*client, CMD_PowerSTEP01_GET_ABS_POS).ReturnValue, 700);
    EXPECT_EQ(Command(*client, CMD_PowerSTEP01_GET_RELE).ResultCode, STATUS_RELE_SET);
}

TEST_F(SimFixture, PseudoTerminalEscapesTheEnvelopeBytesBothWays) {
    TSimPtyClient client(ptyPath);
    ASSERT_TRUE(client.Opened());
    EXPECT_EQ(Authorize(client, TestPassword), OK_ACCESS);

    TLan_Parameters block = DefaultLanParameters();
    // Holds the three special bytes together with the values that follow 0xFE when they are
    // escaped: 0xFA travels as 0xFE 0x7A. A plain 0x7A must pass unchanged, so a decoder that
    // converts it without a preceding 0xFE is caught.
    block.mac = {0xFA, 0xFB, 0xFE, 0x7A, 0x7B, 0x7E};
    // The identification 0xFE puts a special byte into the request header as well as the data.
    EXPECT_EQ(Decode(client.Exchange(BuildSetLanRequest(3, 0xFE, ToLanArray(block)))).ResultCode,
              OK);
    // Marks where the next reply begins in the raw stream. Without it the earlier replies, with
    // their own markers, would be counted below.
    const std::size_t before = client.RawReceived().size();
    const TReplyDescription reply = Decode(client.Exchange(BuildGetLanRequest(3, 0xFB)));
    ASSERT_TRUE(reply.LanBlock);
    EXPECT_EQ(FromLanArray(*reply.LanBlock).mac, block.mac);

    // On the wire: one start marker, one end marker, and every special byte escaped.
    const std::vector<std::uint8_t> raw(client.RawReceived().begin() + before,
                                        client.RawReceived().end());
    ASSERT_GE(raw.size(), 2u);
    EXPECT_EQ(raw.front(), 0xFA);
    EXPECT_EQ(raw.back(), 0xFB);
    const std::vector<std::uint8_t> inner(raw.begin() + 1, raw.end() - 1);
    // The markers may not occur between the first and last byte, because a receiver finds the
    // frame borders by them.
    EXPECT_EQ(std::count(inner.begin(), inner.end(), 0xFA), 0);
    EXPECT_EQ(std::count(inner.begin(), inner.end(), 0xFB), 0);
    for (const std::uint8_t escaped : {0x7A, 0x7B, 0x7E}) {
        const std::uint8_t pair[] = {0xFE, escaped};
        EXPECT_NE(std::search(inner.begin(), inner.end(), pair, pair + 2), inner.end())
            << int{escaped};
    }
}

TEST_F(SimFixture, PseudoTerminalCommandRoundTrip) {
    TSimPtyClient client(ptyPath);
    ASSERT_TRUE(client.Opened());
    // A session on the pseudo-terminal has to authorise before commands are accepted, just as one
    // on TCP.
    EXPECT_EQ(Command(client, CMD_PowerSTEP01_GET_SPEED).ResultCode, ERROR_ACCESS);
    ASSERT_EQ(Authorize(client, TestPassword), OK_ACCESS);
    EXPECT_EQ(Command(client, CMD_PowerSTEP01_SET_MIN_SPEED, 250).ResultCode, OK);
    const TReplyDescription reply = Command(client, CMD_PowerSTEP01_GET_MIN_SPEED);
    // A read command answers with a code that names the value returned, not with OK, and the value
    // itself is in ReturnValue.
    EXPECT_EQ(reply.ResultCode, COMMAND_GET_MIN_SPEED);
    EXPECT_EQ(reply.ReturnValue, 250);
}

TEST_F(SimFixture, RecordingHoldsEveryFrameAsItTravelled) {
    auto client = Tcp();
    const TLanCommand request = BuildAuthorizeRequest(TestPassword, 124);
    const auto reply = client->Exchange(request);
    ASSERT_TRUE(reply);
    // Holding the reply does not prove that the server has recorded both frames yet, so wait for
    // them before taking the copy.
    ASSERT_TRUE(server->Recorder().WaitFor([](const auto& f) { return f.size() >= 2; }, 2000ms));
    const std::vector<TRecordedFrame> frames = server->Recorder().Frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].Direction, TFrameDirection::Received);
    // The recording in memory keeps the authorisation request byte for byte, password included.
    // Masking applies to the record file, which the next test checks.
    EXPECT_EQ(frames[0].Bytes, Bytes(request));
    EXPECT_EQ(frames[1].Direction, TFrameDirection::Sent);
    EXPECT_EQ(frames[1].Bytes, *reply);
    EXPECT_EQ(frames[1].Endpoint, TEndpointKind::Tcp);
}

TEST(SimRecording, FileMasksPasswordsAndKeepsTheRest) {
    // mkstemp writes the chosen name over the six X characters, so this has to be a writable
    // array. The open descriptor is not needed, since the server is given the name.
    char path[] = "/tmp/xqj-sim-recordXXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    {
        // This block ends the server's life before the file is read back, so the lines are not
        // read while the server is still writing.
        TSimServerConfig config;
        config.TcpAddress = {"127.0.0.1", 0};
        config.Controller.Password = PasswordBlock(TestPassword);
        config.RecordFile = path;
        TSimServer server(config);
        std::string error;
        ASSERT_TRUE(server.Start(error)) << error;
        TSimTcpClient client(server.Endpoints()[0].Port);
        ASSERT_TRUE(client.Exchange(BuildAuthorizeRequest(TestPassword, 124)));
        ASSERT_TRUE(client.Exchange(BuildGetLanRequest(1, 0x10)));
        ASSERT_TRUE(server.Recorder().WaitFor([](const auto& f) { return f.size() >= 4; }, 2000ms));
    }
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    // Removed before the checks below, so a failure in one of them leaves no file behind.
    std::remove(path);
    // Two requests and two replies in order, which puts the requests at index 0 and 2.
    ASSERT_EQ(lines.size(), 4u);
    // The authorisation: header visible, the password block masked.
    EXPECT_NE(lines[0].find(" tcp < "), std::string::npos);
    // 7C is the identification 124, and 08 00 is the data length 8 with the low byte first. Eight
    // masked bytes follow, so the length of the block stays readable.
    EXPECT_NE(lines[0].find("7C 08 00 ** ** ** ** ** ** ** **"), std::string::npos) << lines[0];
    // These are the last three digit pairs of the password in reverse order, the form in which
    // they would show up unmasked.
    EXPECT_EQ(lines[0].find("EF CD AB"), std::string::npos);
    // The first byte is the checksum: E3 + 01 + 0C + 10 is 0x100, whose low byte is 0. Then come
    // the version, the command, the identification 0x10 and a zero data length.
    EXPECT_NE(lines[2].find(" < E3 01 0C 10 00 00"), std::string::npos) << lines[2];
}

// Fault modes, each over real loopback TCP.
class SimFaultTest : public SimFixture {
protected:
    // Authorises before setting the faults, so that exchange is neither disturbed nor counted. The
    // K in each test therefore counts from the first Poll. Fields not named in the initialiser
    // keep their defaults.
    std::unique_ptr<TSimTcpClient> Authorized(const TSimFaults& faults) {
        auto client = Tcp();
        EXPECT_EQ(Authorize(*client, TestPassword), OK_ACCESS);
        server->SetFaults(0, faults);
        return client;
    }
    TLanCommand Poll() { return BuildStatusPollRequest(3, 1, CMD_PowerSTEP01_GET_SPEED, 0); }
};

TEST_F(SimFaultTest, AnswersAfterADelay) {
    auto client = Authorized({.ReplyDelayMs = 120});
    // Taken before the send, so the measured time includes the whole delay; the check below allows
    // 5 ms less than the 120 set.
    const auto start = TClock::now();
    ASSERT_TRUE(client->Send(Poll()));
    ASSERT_FALSE(client->ReadFrame(60ms)) << "answered too early";
    ASSERT_TRUE(client->ReadFrame(2000ms));
    EXPECT_GE(TClock::now() - start, 115ms);
    EXPECT_EQ(server->FaultCounters(0).Delayed, 1u);
}

TEST_F(SimFaultTest, StopsAnsweringAfterKFrames) {
    auto client = Authorized({.StopAnsweringAfter = 2});
    EXPECT_TRUE(client->Exchange(Poll()));
    EXPECT_TRUE(client->Exchange(Poll()));
    // The third request goes out with Send so that the silence can be checked with a short wait of
    // its own. The two answered polls do not count as unanswered.
    ASSERT_TRUE(client->Send(Poll()));
    EXPECT_FALSE(client->ReadFrame(300ms));
    EXPECT_EQ(server->FaultCounters(0).Unanswered, 1u);
}

TEST_F(SimFaultTest, ClosesTheConnectionAfterKFrames) {
    auto client = Authorized({.CloseAfter = 2});
    EXPECT_TRUE(client->Exchange(Poll()));
    ASSERT_TRUE(client->Exchange(Poll())) << "the K-th reply is still sent";
    EXPECT_TRUE(client->WaitClosed(2000ms));
    EXPECT_EQ(server->FaultCounters(0).Closed, 1u);

    // The fault setting is still in place here, so this also shows that a close ends one
    // connection and not the controller. The new connection has to authorise again.
    auto again = Tcp();
    EXPECT_EQ(Authorize(*again, TestPassword), OK_ACCESS)
        << "the controller accepts a reconnection";
}

TEST_F(SimFaultTest, SendsEachReplyInTwoPieces) {
    auto client = Authorized({.SplitReplyMs = 150});
    ASSERT_TRUE(client->Send(Poll()));
    EXPECT_FALSE(client->ReadFrame(80ms));
    // The read that timed out leaves the partial frame in the client's buffer, and the next
    // ReadFrame completes it with the second piece.
    EXPECT_EQ(client->BufferedBytes(), HeadLength) << "the header came first";
    const auto frame = client->ReadFrame(2000ms);
    ASSERT_TRUE(frame);
    EXPECT_EQ(Decode(frame).ResultCode, COMMAND_GET_SPEED);
    EXPECT_EQ(server->FaultCounters(0).Split, 1u);
}

TEST_F(SimFaultTest, CorruptsTheChecksumOfEveryKthReply) {
    auto client = Authorized({.CorruptChecksumEvery = 2});
    for (int i = 1; i <= 4; ++i) {
        const auto frame = client->Exchange(Poll());
        ASSERT_TRUE(frame);
        // The bytes of an intact frame sum to 0. With K = 2, replies 2 and 4 must break that,
        // which gives the count of 2 below. The client hands over damaged frames too, as it cuts
        // the stream by length.
        EXPECT_EQ(ByteSum(*frame) != 0, i % 2 == 0) << i;
    }
    EXPECT_EQ(server->FaultCounters(0).CorruptedChecksum, 2u);
}

TEST_F(SimFaultTest, DeclaresAWrongLengthOnEveryKthReply) {
    auto client = Authorized({.WrongLengthEvery = 3});
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(client->Send(Poll()));
        // The third reply is left for the short read after the loop, because it can never
        // complete.
        if (i < 3) {
            const auto frame = client->ReadFrame();
            ASSERT_TRUE(frame);
            EXPECT_EQ(HeaderLengthData(*frame), 7);
        }
    }
    // The third reply says 8 data bytes but carries 7, with a valid checksum.
    EXPECT_FALSE(client->ReadFrame(200ms));
    // The client waits for HeadLength + 8 bytes while HeadLength + 7 arrive, so the whole reply
    // stays in the buffer.
    EXPECT_EQ(client->BufferedBytes(), HeadLength + 7);
    EXPECT_EQ(server->FaultCounters(0).WrongLength, 1u);
    const auto frames = server->Recorder().Frames();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(HeaderLengthData(frames.back().Bytes), 8);
    // The checksum covers the altered length, so the wrong length is the single fault and a
    // receiver cannot catch it by the sum.
    EXPECT_EQ(ByteSum(frames.back().Bytes), 0);
}

TEST_F(SimFaultTest, StallsTheStationsSerialWrites) {
    TSimPtyClient client(ptyPath);
    ASSERT_TRUE(client.Opened());
    ASSERT_EQ(Authorize(client, TestPassword), OK_ACCESS);
    server->SetFaults(0, {.StallWriteEvery = 1, .StallWriteMs = 300});
    ASSERT_TRUE(client.Exchange(Poll()));
    // The exchange above still gets its answer; the stall it sets off hits the next write. Without
    // waiting for the counter, the write below could slip through before the stall begins.
    ASSERT_TRUE(WaitUntil([&] { return server->FaultCounters(0).StalledWrites == 1; }));

    const std::vector<std::uint8_t> wrapped = WrapInEnvelope(Bytes(Poll()));
    const auto start = TClock::now();
    // Less than 1 covers both 0 and the -1 of a non-blocking write that cannot go ahead.
    EXPECT_LT(::write(client.Fd(), wrapped.data(), wrapped.size()), 1) << "the port takes nothing";
    pollfd p{client.Fd(), POLLOUT, 0};
    ASSERT_EQ(::poll(&p, 1, 2000), 1) << "the stall ends";
    // The clock started some time after the stall did, so less than the full 300 ms is required.
    EXPECT_GE(TClock::now() - start, 200ms);
    // The first attempt took no bytes, so sending the whole frame again puts exactly one copy on
    // the line.
    ASSERT_EQ(::write(client.Fd(), wrapped.data(), wrapped.size()),
              static_cast<ssize_t>(wrapped.size()));
    EXPECT_EQ(Decode(client.ReadFrame()).ResultCode, COMMAND_GET_SPEED);
}

TEST(SimServerTest, ControllersAreIndependentOnConsecutiveEndpoints) {
    TSimServerConfig config;
    config.Controllers = 3;
    config.TcpAddress = {"127.0.0.1", 0};
    config.Pty = true;
    config.Controller.Password = PasswordBlock(TestPassword);
    TSimServer server(config);
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    const auto endpoints = server.Endpoints();
    // Three controllers with two endpoints each. TCP comes before the pseudo-terminal within a
    // controller, so the third controller's TCP port is at index 4.
    ASSERT_EQ(endpoints.size(), 6u);
    // rfind with position 0 tests for a prefix; the port number after it changes from run to run.
    EXPECT_EQ(endpoints[0].Describe().rfind("tcp 127.0.0.1:", 0), 0u);
    EXPECT_EQ(endpoints[1].Describe(), "pty " + endpoints[1].Path);

    TSimTcpClient first(endpoints[0].Port), third(endpoints[4].Port);
    ASSERT_EQ(SimFixture::Authorize(first, TestPassword), OK_ACCESS);
    ASSERT_EQ(SimFixture::Authorize(third, TestPassword), OK_ACCESS);
    EXPECT_EQ(SimFixture::Command(first, CMD_PowerSTEP01_SET_RELE).ResultCode, OK);
    // The relay was switched on in the first controller; seeing it clear here shows that the two
    // share no relay state.
    EXPECT_EQ(SimFixture::Command(third, CMD_PowerSTEP01_GET_RELE).ResultCode, STATUS_RELE_CLR);
    EXPECT_EQ(SimFixture::Command(first, CMD_PowerSTEP01_GET_RELE).ResultCode, STATUS_RELE_SET);

    const auto start = TClock::now();
    // Both clients are still connected, so Stop has to end open connections itself and may not
    // wait for the peers to leave.
    server.Stop();
    EXPECT_LT(TClock::now() - start, 2000ms);
    EXPECT_FALSE(server.Running());
    EXPECT_TRUE(third.WaitClosed(1000ms));
}

TEST(SimServerTest, PtyLinkPointsAtThePortAndIsRemovedAtStop) {
    // The process id keeps parallel test runs apart. The test does not create the directory, so
    // Start has to.
    const std::string link = "/tmp/xqj-sim-test-" + std::to_string(::getpid()) + "/COM7";
    TSimServerConfig config;
    config.Tcp = false;
    config.Pty = true;
    config.PtyLink = link;
    TSimServer server(config);
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    ASSERT_EQ(server.Endpoints().size(), 1u);
    std::error_code ec;
    // With the error code overload a missing link gives an empty path and a failed comparison
    // instead of an exception.
    EXPECT_EQ(std::filesystem::read_symlink(link, ec), server.Endpoints()[0].Path);
    TSimPtyClient client(link);
    ASSERT_TRUE(client.Opened());
    EXPECT_EQ(SimFixture::Authorize(client, std::string(FactoryDefaultPassword)), ERROR_ACCESS)
        << "a configuration without a password has an all-zero one";
    server.Stop();
    // symlink_status looks at the link itself. A check that follows the link would also report
    // false for a link left behind with its target gone.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link, ec)));
    std::filesystem::remove_all(std::filesystem::path(link).parent_path(), ec);
}

} // namespace
