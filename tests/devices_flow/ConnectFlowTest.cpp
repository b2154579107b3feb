/*
 * Drives TConnectFlow from a typed request to the end of the attempt, in most cases against a
 * simulated controller, and checks what is left in the flow's lines, the link manager, the log and
 * CommonDatas. The tests call Connect and Abort inside ui.Run and read the flow's state back
 * through OnUi, while the test body waits for whatever happens after the call has returned. Rows
 * and links are counted apart: ending a registered connection drops its link but keeps its row,
 * marked disconnected. An attempt that fails must leave neither.
 */
#include "devices_flow/FlowFixture.h"
#include "link/LinkManager.h"
#include "link/USBConnection.h"

#include "base/Lang.h"
#include "base/TextNumbers.h"
#ifndef _WIN32
#include "support/PseudoTerminal.h"
#endif

#include <filesystem>

using namespace std::chrono_literals;

namespace {

// Checks name a text by its index in the language table, so they don't depend on its wording.
std::string T(int index) {
    return Lang.GetLangAddF(index);
}

} // namespace

class ConnectFlowTest : public FlowFixture {};

TEST_F(ConnectFlowTest, EthernetFromTypedFieldsEndsRegisteredAndPolling) {
    StartSim();
    TConnectFlow flow(numbering.get());
    TConnectRequest request = EthernetRequest();
    ui.Run([&] { flow.Connect(request); });
    // The fields come back repaired, and the connection profile holds them as typed.
    EXPECT_EQ(request.Lan.IP, "127.0.0.1");
    EXPECT_EQ(CommonDatas->ConnectionProp.IP, "127.000.0.001");
    EXPECT_EQ(CommonDatas->ConnectionProp.ConType, ConTypeEthernet);
    // Connect returns before the attempt is over, so the flow is still busy right after the call.
    EXPECT_TRUE(OnUi([&] { return flow.Busy(); }));

    const int row = ConnectThroughFlow(flow, request);
    ASSERT_EQ(row, 0);
    const std::string address = "127.0.0.1: " + std::to_string(SimTcpPort());
    EXPECT_TRUE(HasProgressLine(flow, T(168)));
    EXPECT_TRUE(HasLine(flow, T(169)));
    EXPECT_TRUE(HasLine(flow, "  " + T(171) + ": " + address));
    EXPECT_TRUE(Logged(T(171), address, LogStatusGood));

    // A copy of the row, so the checks below all read the same state.
    const Tcontroller entry = *LinkManager().Row(0);
    const std::string portText = "127.0.0.1 port: " + std::to_string(SimTcpPort());
    EXPECT_EQ(entry.ConType, ConTypeEthernet);
    EXPECT_EQ(entry.alias, "Ethernet: " + portText);
    EXPECT_EQ(entry.parameters, portText);
    EXPECT_EQ(entry.scale, 1);
    auto link = LinkManager().LinkOfRow(0);
    ASSERT_TRUE(link);
    // Looking up by Id and by row number must lead to the same link object.
    EXPECT_EQ(LinkManager().Find(entry.Id), link);
    EXPECT_EQ(link->AskedStatus, CommonDatas->AskMotorStatus);
    EXPECT_EQ(link->AskedAllData, CommonDatas->ShowAllData);
    EXPECT_TRUE(notices.WaitForCall("renew", 1s));
    // Status polling runs: the controller sees speed requests.
    EXPECT_TRUE(WaitUntil([&] { return CountCode(CMD_PowerSTEP01_GET_SPEED) > 1; }));
}

TEST_F(ConnectFlowTest, RefusedPasswordDiscardsTheLinkAndRegistersNothing) {
    StartSim();
    TConnectFlow flow(numbering.get());
    TConnectRequest request = EthernetRequest("0000000000000001");
    std::shared_ptr<TControllerLink> link;
    ui.Run([&] {
        flow.Connect(request);
        // Taken in the same task as Connect, so no other ui task can come in between and end the
        // attempt first. The shared pointer also keeps the link object alive for WaitFinished
        // below.
        link = flow.AttemptLink();
    });
    ASSERT_TRUE(link);
    const std::string refusal = T(172) + ": 127.0.0.1: " + std::to_string(SimTcpPort());
    // The emptiness check comes first because back() on an empty vector is undefined.
    EXPECT_TRUE(WaitOnUi([&] { return !flow.Lines().empty() && flow.Lines().back() == refusal; }));
    EXPECT_TRUE(notices.WaitForCall("verdict 179", 1s));
    EXPECT_EQ(LinkManager().RowCount(), 0u);
    EXPECT_FALSE(OnUi([&] { return flow.Busy(); }));
    EXPECT_TRUE(link->WaitFinished(3s));
    // An empty task goes through ui between the link's finish and the count, so the count is not
    // read straight after WaitFinished.
    ui.Run([] {});
    EXPECT_EQ(LinkManager().LinkCount(), 0u);
}

TEST_F(ConnectFlowTest, UsbThroughThePortsFolderRegistersWithThePortSettings) {
    StartSim(CSVersion, /*pty=*/true);
    TConnectFlow flow(numbering.get());
    // The typed "5" has to come out as COM5 in the alias, the parameters and the printed line.
    const int row = ConnectThroughFlow(flow, USBRequest("5"));
    ASSERT_EQ(row, 0);
    const Tcontroller entry = *LinkManager().Row(0);
    EXPECT_EQ(entry.ConType, ConTypeUSB);
    EXPECT_EQ(entry.alias, "COM5 RS-232");
    EXPECT_EQ(entry.parameters, "RS-232 COM5; 8bits;1 stop bits; parity: None; 115200baud ");
    EXPECT_TRUE(HasProgressLine(flow, T(164)));
    EXPECT_TRUE(HasLine(flow, T(174) + " : COM5"));
    // static_pointer_cast checks nothing at run time; it relies on a USB row having a
    // TUSBConnection as its link.
    auto link = std::static_pointer_cast<TUSBConnection>(LinkManager().LinkOfRow(0));
    ASSERT_TRUE(link);
    // BaudRate() is not in bits per second: 12 is what it returns for the port whose parameters
    // read 115200baud.
    EXPECT_EQ(link->ComPortObj().BaudRate(), 12);
    EXPECT_EQ(link->ComPortObj().ByteSize(), bs8);
}

TEST_F(ConnectFlowTest, NoPortNumberIsReportedAndNothingStarts) {
    TConnectFlow flow(numbering.get());
    TConnectRequest request = USBRequest("");
    ui.Run([&] { flow.Connect(request); });
    EXPECT_EQ(OnUi([&] { return flow.Lines(); }), std::vector<std::string>{T(161)});
    EXPECT_EQ(LinkManager().LinkCount(), 0u);
    // An empty port field is held as -1 in the profile, not as 0.
    EXPECT_EQ(CommonDatas->ConnectionProp.PortNumber, -1);
}

TEST_F(ConnectFlowTest, ALineBreakOrAMissingAddressIsRefusedAndNothingIsTaken) {
    StartSim();
    const auto with = [this](auto change) {
        TConnectRequest request = EthernetRequest();
        request.Lan.IP = "127.0.0.1";
        change(request);
        return request;
    };
    const struct {
        const char* Name;
        TConnectRequest Request;
        int Text;
    } cases[] = {
        {"CR in the IP", with([](auto& r) { r.Lan.IP += "\r"; }), TextFieldHasLineBreak},
        {"LF in the port", with([](auto& r) { r.Lan.Port += "\n"; }), TextFieldHasLineBreak},
        {"CR LF in the mask", with([](auto& r) { r.Lan.Mask += "\r\n"; }), TextFieldHasLineBreak},
        {"LF in the password", with([](auto& r) { r.Password += "\n"; }), TextFieldHasLineBreak},
        {"no IP", with([](auto& r) { r.Lan.IP.clear(); }), TextIpMissing},
    };
    // Copied before the loop and compared after it, so a write to the profile by one of the cases
    // shows at the end.
    const TConnections before = CommonDatas->ConnectionProp;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh flow for each case lets the whole list of lines be compared with the one
        // expected line.
        TConnectFlow flow(numbering.get());
        // Connect may repair the request it is given, and c is const, so it gets a copy.
        TConnectRequest request = c.Request;
        ui.Run([&] { flow.Connect(request); });
        EXPECT_EQ(OnUi([&] { return flow.Lines(); }), std::vector<std::string>{T(c.Text)});
        EXPECT_FALSE(OnUi([&] { return flow.Busy(); }));
    }
    EXPECT_EQ(LinkManager().LinkCount(), 0u);
    EXPECT_EQ(CommonDatas->ConnectionProp, before) << "nothing typed was taken";
}

TEST_F(ConnectFlowTest, AMissingAddressIsReportedAndNothingStarts) {
    TConnectFlow flow(numbering.get());
    // An address of blanks alone counts as missing, just like an empty one.
    for (const char* ip : {"", "   "}) {
        TConnectRequest request;
        request.USB = false;
        request.Lan = {ip, "5000", "0x00 0xF8 0xDC 0x3F 0x00 0x00", "255.255.0.0", "192.168.1.1"};
        ui.Run([&] { flow.Connect(request); });
        // Both passes share one flow and its lines, so only the last line is compared.
        EXPECT_EQ(OnUi([&] { return flow.Lines().back(); }), T(TextIpMissing)) << ip;
        EXPECT_EQ(request.Lan.IP, ip) << "not 0.0.0.0";
    }
    EXPECT_EQ(LinkManager().LinkCount(), 0u);
}

TEST_F(ConnectFlowTest, AbortAfterSuccessDisconnectsTheEntryAndClosesTheLink) {
    StartSim();
    TConnectFlow flow(numbering.get());
    ASSERT_EQ(ConnectThroughFlow(flow, EthernetRequest()), 0);
    // Fetched before Abort, because afterwards the row has no link to hand out.
    auto link = LinkManager().LinkOfRow(0);
    ui.Run([&] { flow.Abort(); });
    EXPECT_EQ(LinkManager().Row(0)->ConType, ConTypeDisconnected);
    EXPECT_EQ(LinkManager().LinkOfRow(0), nullptr);
    EXPECT_EQ(OnUi([&] { return flow.Lines().back(); }), T(159));
    EXPECT_TRUE(link->WaitFinished(3s));
    // A second Abort has no attempt left to end and prints nothing.
    const std::size_t lines = OnUi([&] { return flow.Lines().size(); });
    ui.Run([&] { flow.Abort(); });
    EXPECT_EQ(OnUi([&] { return flow.Lines().size(); }), lines);
}

TEST_F(ConnectFlowTest, DisconnectKeepsTheRowAndTheNextConnectionReusesIt) {
    StartSim();
    TConnectFlow flow(numbering.get());
    ASSERT_EQ(ConnectThroughFlow(flow, EthernetRequest()), 0);
    auto first = LinkManager().LinkOfRow(0);
    // The reason given here ends up in the log: "by user" is looked for below as "disconnected by
    // user".
    ui.Run([] { LinkManager().DisconnectController2(0, "by user"); });
    EXPECT_EQ(LinkManager().Row(0)->ConType, ConTypeDisconnected);
    EXPECT_TRUE(first->WaitFinished(3s));
    EXPECT_TRUE(Logged("disconnected by user"));

    // A second flow to the same address gets row 0 again. The count stays at 1 and the row's
    // ConType goes from disconnected back to Ethernet.
    TConnectFlow again(numbering.get());
    ASSERT_EQ(ConnectThroughFlow(again, EthernetRequest()), 0);
    EXPECT_EQ(LinkManager().RowCount(), 1u);
    EXPECT_EQ(LinkManager().Row(0)->ConType, ConTypeEthernet);
}

TEST_F(ConnectFlowTest, ConnectingAgainToARegisteredControllerMakesNoNewLink) {
    StartSim();
    TConnectFlow flow(numbering.get());
    ASSERT_EQ(ConnectThroughFlow(flow, EthernetRequest()), 0);
    auto link = LinkManager().LinkOfRow(0);
    TConnectRequest request = EthernetRequest();
    ui.Run([&] { flow.Connect(request); });
    EXPECT_EQ(OnUi([&] { return flow.Lines().back(); }), T(162));
    EXPECT_EQ(LinkManager().LinkCount(), 1u);
    // The pointer is compared as well, since a link that had been replaced would still leave the
    // count at 1.
    EXPECT_EQ(LinkManager().LinkOfRow(0), link);
    EXPECT_EQ(LinkManager().RowCount(), 1u);
}

TEST_F(ConnectFlowTest, AnAttemptUnderWayIsTakenBackWhenItsFlowGoes) {
    StartSim();
    std::shared_ptr<TControllerLink> link;
    {
        // The inner block sets the lifetime of this flow. It is destroyed without waiting for its
        // attempt, and the link, held outside the block, must still come to its end.
        TConnectFlow closing(numbering.get());
        TConnectRequest request = EthernetRequest();
        ui.Run([&] {
            closing.Connect(request);
            link = closing.AttemptLink();
        });
        ASSERT_TRUE(link);
        // The window goes while the link is being connected or authorised.
        ui.Run([&] { closing.OnLinesChanged = nullptr; });
    }
    EXPECT_TRUE(link->WaitFinished(3s));
    ui.Run([] {});
    EXPECT_EQ(LinkManager().RowCount(), 0u);
    EXPECT_EQ(LinkManager().LinkCount(), 0u);

    TConnectFlow flow(numbering.get());
    // Getting row 0 with one link shows that the abandoned attempt left nothing in the way of a
    // new one to the same address.
    EXPECT_EQ(ConnectThroughFlow(flow, EthernetRequest()), 0);
    EXPECT_EQ(LinkManager().LinkCount(), 1u);
}

TEST_F(ConnectFlowTest, AnUnreachableAddressEndsTheAttemptWithTheLinksMessage) {
    // Nothing listens on this loopback port: the link reports and ends.
    TConnectFlow flow(numbering.get());
    // Every end is collected, so comparing with a one-element vector checks both the kind of end
    // and that it was reported once.
    std::vector<TConnectEnd> ends;
    flow.OnEnded = [&](const TConnectOutcome& outcome) { ends.push_back(outcome.End); };
    TConnectRequest request;
    request.USB = false;
    request.Password = SimPassword;
    request.Lan = {"127.0.0.1", "1", "", "255.0.0.0", "127.0.0.1"};
    std::shared_ptr<TControllerLink> link;
    ui.Run([&] {
        flow.Connect(request);
        link = flow.AttemptLink();
    });
    EXPECT_TRUE(notices.WaitForCall("message " + T(188), 5s));
    EXPECT_TRUE(WaitOnUi([&] { return !flow.Busy(); }));
    EXPECT_EQ(OnUi([&] { return ends; }), std::vector<TConnectEnd>{TConnectEnd::ConnectionError});
    EXPECT_EQ(LinkManager().RowCount(), 0u);
    // The ended link's last word: every list is renewed.
    EXPECT_TRUE(notices.WaitForCall("renew", 3s));
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->WaitFinished(3s));
    ui.Run([] {});
    EXPECT_EQ(LinkManager().LinkCount(), 0u);
    // Nothing is under way for Abort to end but the attempt's own line.
    ui.Run([&] { flow.Abort(); });
    EXPECT_EQ(OnUi([&] { return flow.Lines().back(); }), T(159));
}

#ifndef _WIN32
// The port opens, so the connected line does appear, but authorisation gets no reply. The end is
// therefore NoAnswer and not ConnectionError, as it is for an address that can't be reached.
TEST_F(ConnectFlowTest, UsbWithNobodyBehindThePortEndsWithAFailureLine) {
    // A port that opens but where nothing ever answers.
    TPseudoTerminal silent;
    // The link named COM7 in the ports folder is what leads a request for port "7" to the silent
    // terminal.
    std::filesystem::create_symlink(silent.DevicePath(), portsFolder / "COM7");
    TConnectFlow flow(numbering.get());
    std::vector<TConnectEnd> ends;
    flow.OnEnded = [&](const TConnectOutcome& outcome) { ends.push_back(outcome.End); };
    TConnectRequest request = USBRequest("7");
    ui.Run([&] { flow.Connect(request); });
    const std::string failure = T(TextAuthorizationNoAnswer) + ": COM7";
    // The long limit leaves room for the flow's own wait for an answer to run out.
    EXPECT_TRUE(WaitUntil([&] { return HasLine(flow, failure); }, 15s));
    EXPECT_TRUE(HasLine(flow, T(TextConnected)));
    EXPECT_EQ(OnUi([&] { return flow.Lines().back(); }), failure);
    EXPECT_FALSE(OnUi([&] { return flow.Busy(); }));
    EXPECT_EQ(OnUi([&] { return ends; }), std::vector<TConnectEnd>{TConnectEnd::NoAnswer})
        << "nobody decided anything";
    EXPECT_EQ(LinkManager().RowCount(), 0u);
    // The link may go a little after the failure line is printed, so its count is waited for, not
    // read once.
    EXPECT_TRUE(WaitUntil([] { return LinkManager().LinkCount() == 0; }));
}
#endif
