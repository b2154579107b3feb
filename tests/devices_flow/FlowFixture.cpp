#include "devices_flow/FlowFixture.h"

#include "base/Lang.h"

#include <algorithm>

using namespace std::chrono_literals;

TParametersWindowStandIn::TParametersWindowStandIn()
    : FSubscription([this](const TLinkNotice& notice) { Notice(notice); }) {}

void TParametersWindowStandIn::Show(TControllerParametersFlow* flow) {
    FFlow = flow;
    if (flow)
        flow->OnResult = [this](std::uint8_t code) {
            if (FFlow)
                Actions.push_back(FFlow->HandleCommandResult(code, Controls));
        };
}

void TParametersWindowStandIn::Notice(const TLinkNotice& notice) {
    if (!FFlow)
        return;
    // The flow itself tells whether a status word is the shown controller's.
    if (notice.Change == TLinkChange::Status) {
        if (auto lamps = FFlow->ShowPowerstep_status(notice.Id, notice.State.Status))
            Lamps = lamps;
    } else if (notice.Change == TLinkChange::MotorSettings && notice.Id == FFlow->ControllerId()) {
        ++MotorReads;
        Shown = FFlow->GetMotorParameters();
    }
}

void FlowFixture::SetUp() {
    LinkFixture::SetUp();
    parameters.emplace();
}

void FlowFixture::TearDown() {
    ui.Run([this] { parameters->Show(nullptr); });
    LinkFixture::TearDown();
    parameters.reset();
}

bool FlowFixture::WaitOnUi(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    return WaitUntil([&] { return OnUi([&] { return done(); }); }, timeout);
}

std::uint16_t FlowFixture::SimTcpPort() const {
    for (const TSimEndpoint& endpoint : sim->Endpoints())
        if (endpoint.Kind == TEndpointKind::Tcp)
            return endpoint.Port;
    return 0;
}

TConnectRequest FlowFixture::EthernetRequest(const std::string& password) const {
    TConnectRequest request;
    request.USB = false;
    request.Password = password;
    // Typed carelessly: the flow repairs the fields before it uses them.
    request.Lan.IP = "127.000.0.001";
    request.Lan.Port = std::to_string(SimTcpPort());
    request.Lan.MAC = "0x00 0xF8 0xDC 0x3F 0x00 0x00";
    request.Lan.Mask = "255.255.0.0";
    request.Lan.MainGate = "192.168.1.1";
    return request;
}

TConnectRequest FlowFixture::USBRequest(const std::string& portItem) const {
    TConnectRequest request;
    request.USB = true;
    request.Password = SimPassword;
    request.Com.PortItemText = portItem;
    return request;
}

int FlowFixture::ConnectThroughFlow(TConnectFlow& flow, TConnectRequest request) {
    const std::size_t rowsBefore = LinkManager().RowCount();
    ui.Run([&] { flow.Connect(request); });
    const bool registered = WaitOnUi([&] { return !flow.Busy(); });
    EXPECT_TRUE(registered);
    const auto rows = LinkManager().Rows();
    int row = -1;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].ConType != ConTypeDisconnected)
            row = static_cast<int>(i);
    EXPECT_GE(LinkManager().RowCount(), rowsBefore);
    return row;
}

bool FlowFixture::HasLine(const TConnectFlow& flow, const std::string& line) {
    return OnUi([&] {
        const auto& lines = flow.Lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    });
}

int FlowFixture::CountCode(int code) const {
    const auto codes = ReceivedCommandCodes();
    return static_cast<int>(std::count(codes.begin(), codes.end(), code));
}

bool FlowFixture::HasProgressLine(const TConnectFlow& flow, const std::string& text) {
    return OnUi([&] {
        for (const std::string& line : flow.Lines())
            if (line.rfind(text, 0) == 0 &&
                line.find_first_not_of('.', text.size()) == std::string::npos)
                return true;
        return false;
    });
}
