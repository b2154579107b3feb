#include "app/windows/QtWindowDirectory.h"

#include "app/windows/WindowTable.h"
#include "ui/DirectoryWindow.h"

#include <QWidget>

TQtWindowDirectory::TQtWindowDirectory() {
    SetWindowDirectory(this);
}

TQtWindowDirectory::~TQtWindowDirectory() {
    SetWindowDirectory(nullptr);
}

bool TQtWindowDirectory::IsOpen(TWindowId window) const {
    return WindowOf(window) != nullptr;
}

void TQtWindowDirectory::With(TWindowId window,
                              const std::function<void(TDirectoryWindow&)>& fn) const {
    if (auto* target = dynamic_cast<TDirectoryWindow*>(WindowOf(window)))
        fn(*target);
}

void TQtWindowDirectory::WMAuthorization(int textNumber) {
    With(TWindowId::ConnectNewDevice, [&](TDirectoryWindow& w) { w.WMAuthorization(textNumber); });
}

void TQtWindowDirectory::PrintMessage(const std::string& text) {
    With(TWindowId::ConnectNewDevice, [&](TDirectoryWindow& w) { w.PrintMessage(text); });
}

void TQtWindowDirectory::WMPowerStepStatus(TWindowId window, std::uint16_t status, int row) {
    With(window, [&](TDirectoryWindow& w) { w.WMPowerStepStatus(status, row); });
}

void TQtWindowDirectory::WMHandleCommandResult(TWindowId window, std::uint8_t code,
                                               std::uint32_t argument) {
    With(window, [&](TDirectoryWindow& w) { w.WMHandleCommandResult(code, argument); });
}

void TQtWindowDirectory::SetMirrorText(TWindowId window, TMirrorField field,
                                       const std::string& text) {
    With(window, [&](TDirectoryWindow& w) { w.SetMirrorText(field, text); });
}

void TQtWindowDirectory::ShowInputsStatus(TWindowId window, std::uint8_t mask, std::uint8_t wait,
                                          std::uint8_t state) {
    With(window, [&](TDirectoryWindow& w) { w.ShowInputsStatus(mask, wait, state); });
}

void TQtWindowDirectory::ShowRelayStatus(TWindowId window, int linkIndex, bool on) {
    With(window, [&](TDirectoryWindow& w) { w.ShowRelayStatus(linkIndex, on); });
}

void TQtWindowDirectory::ShowReadedCommand(const std::array<std::uint8_t, 4>& word) {
    With(TWindowId::ProgramLoad, [&](TDirectoryWindow& w) { w.ShowReadedCommand(word); });
}

void TQtWindowDirectory::UpdateLanParameters(const TLanArray& block) {
    With(TWindowId::ChangeLAN, [&](TDirectoryWindow& w) { w.UpdateLanParameters(block); });
}

void TQtWindowDirectory::GetMotorParameters() {
    With(TWindowId::ControllerParameters, [](TDirectoryWindow& w) { w.GetMotorParameters(); });
}

void TQtWindowDirectory::RenewControllersList(TWindowId window) {
    With(window, [](TDirectoryWindow& w) { w.RenewControllersList(); });
}
