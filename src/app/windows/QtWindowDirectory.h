#pragma once

#include "ui/WindowDirectory.h"

#include <functional>

class QWidget;
class TDirectoryWindow;

// The window directory over the window globals: a window whose global is
// empty is not open and receives nothing. UI thread only.
class TQtWindowDirectory final : public IWindowDirectory {
public:
    TQtWindowDirectory();
    ~TQtWindowDirectory() override;

    bool IsOpen(TWindowId window) const override;
    void WMAuthorization(int textNumber) override;
    void PrintMessage(const std::string& text) override;
    void WMPowerStepStatus(TWindowId window, std::uint16_t status, int row) override;
    void WMHandleCommandResult(TWindowId window, std::uint8_t code,
                               std::uint32_t argument) override;
    void SetMirrorText(TWindowId window, TMirrorField field, const std::string& text) override;
    void ShowInputsStatus(TWindowId window, std::uint8_t mask, std::uint8_t wait,
                          std::uint8_t state) override;
    void ShowRelayStatus(TWindowId window, int linkIndex, bool on) override;
    void ShowReadedCommand(const std::array<std::uint8_t, 4>& word) override;
    void UpdateLanParameters(const TLanArray& block) override;
    void GetMotorParameters() override;
    void RenewControllersList(TWindowId window) override;

private:
    void With(TWindowId window, const std::function<void(TDirectoryWindow&)>& fn) const;
};
