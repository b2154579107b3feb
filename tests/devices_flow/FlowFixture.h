#pragma once

#include "devices/ConnectFlow.h"
#include "devices/ControllerParametersFlow.h"
#include "integration/LinkFixture.h"

#include <optional>

// Stands for the controller parameters window on the link fixture: it hands
// the flow's result codes, the shown controller's status words and its
// decoded motor settings to the flow, as the window does.
class TParametersWindowStandIn {
public:
    TParametersWindowStandIn();

    // Shows `flow` (null: the window is closed). UI thread.
    void Show(TControllerParametersFlow* flow);

    TMotorControls Controls;

    // What the stand-in saw, read on the UI thread.
    std::vector<TControllerParametersFlow::TResultAction> Actions;
    std::optional<TMotorControls> Shown;
    std::optional<TLampStates> Lamps;
    int MotorReads = 0;

private:
    void Notice(const TLinkNotice& notice);

    TControllerParametersFlow* FFlow = nullptr;
    TNoticeSubscription FSubscription;
};

class FlowFixture : public LinkFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Waits until done() holds on the UI thread, or the time runs out.
    bool WaitOnUi(const std::function<bool()>& done,
                  std::chrono::milliseconds timeout = std::chrono::seconds(8));
    // Runs fn on the UI thread and gives its answer.
    template <class Fn> auto OnUi(Fn fn) {
        decltype(fn()) result{};
        ui.Run([&] { result = fn(); });
        return result;
    }

    std::uint16_t SimTcpPort() const;
    TConnectRequest EthernetRequest(const std::string& password = SimPassword) const;
    TConnectRequest USBRequest(const std::string& portItem = "5") const;
    // Connects through the flow and waits for the registration; the row.
    int ConnectThroughFlow(TConnectFlow& flow, TConnectRequest request);

    bool HasLine(const TConnectFlow& flow, const std::string& line);
    // A progress line: the text followed by its dots.
    bool HasProgressLine(const TConnectFlow& flow, const std::string& text);
    int CountCode(int code) const;

    std::optional<TParametersWindowStandIn> parameters;
};
