#pragma once

#include "devices/ConnectFlow.h"
#include "devices/ControllerParametersFlow.h"
#include "integration/LinkFixture.h"

#include <optional>

// The link fixture with a window directory that stands for the controller
// parameters window: it hands the link's results, status words and decoded
// motor settings to a parameters flow, as the window does.
class TParametersWindowStandIn final : public IWindowDirectory {
public:
    explicit TParametersWindowStandIn(TRecordingWindows& recorder);
    ~TParametersWindowStandIn() override;

    TControllerParametersFlow* Flow = nullptr;
    TMotorControls Controls;

    // What the stand-in saw, read on the UI thread.
    std::vector<TControllerParametersFlow::TResultAction> Actions;
    std::optional<TMotorControls> Shown;
    std::optional<TLampStates> Lamps;
    int MotorReads = 0;

    bool IsOpen(TWindowId window) const override;
    void WMAuthorization(int textNumber) override { FRecorder.WMAuthorization(textNumber); }
    void PrintMessage(const std::string& text) override { FRecorder.PrintMessage(text); }
    void WMPowerStepStatus(TWindowId window, std::uint16_t status, int row) override;
    void WMHandleCommandResult(TWindowId window, std::uint8_t code,
                               std::uint32_t argument) override;
    void SetMirrorText(TWindowId, TMirrorField, const std::string&) override {}
    void ShowInputsStatus(TWindowId, std::uint8_t, std::uint8_t, std::uint8_t) override {}
    void ShowRelayStatus(TWindowId, int, bool) override {}
    void ShowReadedCommand(const std::array<std::uint8_t, 4>&) override {}
    void UpdateLanParameters(const TLanArray&) override {}
    void GetMotorParameters() override;
    void RenewControllersList(TWindowId window) override { FRecorder.RenewControllersList(window); }

private:
    TRecordingWindows& FRecorder;
};

class FlowFixture : public LinkFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Ticks every running timer of the flow on the UI thread until done()
    // holds there, or the time runs out.
    bool DriveUntil(TConnectFlow& flow, const std::function<bool()>& done,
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
