/*
 * Drives real links against a virtual controller that runs inside the test process, on loopback
 * TCP and, if asked, on a pseudo-terminal linked as COM5. SetUp prepares the port numbering over
 * the temporary folder; StartSim must follow before a Connect method can be used. Both Connect
 * methods wait first for the connection and then for the password's verdict. What the controller
 * recorded is read back through Received.
 */
#include "integration/LinkFixture.h"

#include "link/LinkManager.h"
#include "protocol/Frame.h"
#include "protocol/Requests.h"

using namespace std::chrono_literals;

void LinkFixture::SetUp() {
    TLinkTestBase::SetUp();
    numbering = std::make_unique<TPortNumbering>(portsFolder);
}

void LinkFixture::TearDown() {
    // The base is torn down while the controller still runs. sim is null in a test that never
    // called StartSim.
    TLinkTestBase::TearDown();
    if (sim)
        sim->Stop();
}

void LinkFixture::StartSim(std::uint8_t protocolVersion, bool pty) {
    TSimServerConfig config;
    // Port 0 lets the system choose a free port; ConnectEthernet finds the chosen one among the
    // endpoints.
    config.TcpAddress = {"127.0.0.1", 0};
    config.Pty = pty;
    config.PtyLink = (portsFolder / "COM5").string();
    config.Controller.Password = PasswordBlock(SimPassword);
    config.Controller.ProtocolVersion = protocolVersion;
    sim = std::make_unique<TSimServer>(config);
    std::string error;
    ASSERT_TRUE(sim->Start(error)) << error;
}

std::shared_ptr<TEthernetConnection> LinkFixture::ConnectEthernet(const std::string& password) {
    TLan_Parameters address;
    address.ip = {127, 0, 0, 1};
    for (const TSimEndpoint& endpoint : sim->Endpoints())
        if (endpoint.Kind == TEndpointKind::Tcp)
            address.port = endpoint.Port;
    auto link = LinkManager().MakeEthernetLink(address, password);
    EXPECT_EQ(link->LastError(), 0);
    made.push_back(link);
    link->SocketConnect();
    EXPECT_TRUE(WaitUntil([&] { return link->SocketConnected(); }));
    link->SocketAuthorize();
    // -1 stands until the verdict comes. A refusal (0) ends the wait as well as an acceptance (1),
    // so tests can expect either.
    EXPECT_TRUE(WaitUntil([&] { return link->SocketAuthorized() != -1; }));
    return link;
}

std::shared_ptr<TUSBConnection> LinkFixture::ConnectUSB(const std::string& password) {
    auto link = LinkManager().MakeUSBLink(5, password, numbering.get());
    made.push_back(link);
    EXPECT_TRUE(link->ComPortObj().Open());
    // The reader starts paused; without this no reply would reach the link.
    link->ComPortObj().SetReadActive(true);
    link->SocketConnect();
    EXPECT_TRUE(WaitUntil([&] { return link->SocketConnected(); }));
    link->SocketAuthorize();
    EXPECT_TRUE(WaitUntil([&] { return link->SocketAuthorized() != -1; }));
    return link;
}

std::vector<TRecordedFrame> LinkFixture::Received() const {
    std::vector<TRecordedFrame> frames;
    for (TRecordedFrame& frame : sim->Recorder().Frames())
        if (frame.Direction == TFrameDirection::Received)
            frames.push_back(std::move(frame));
    return frames;
}

std::vector<int> LinkFixture::ReceivedCommandCodes() const {
    std::vector<int> codes;
    // Counts only frames with a single command word, which starts at byte 6. Its code lies in bits
    // 4 to 9: a word of 0x250 gives 0x25, that is 37. The length is checked first, so the indexing
    // stays within the frame.
    for (const TRecordedFrame& frame : Received())
        if (frame.Bytes.size() == HeadLength + 4 && frame.Bytes[2] == CODE_CMD_POWERSTEP01)
            codes.push_back(static_cast<int>(
                (ReadWord(std::span<const std::uint8_t, 4>(frame.Bytes.data() + 6, 4)) >> 4) & 63));
    return codes;
}
