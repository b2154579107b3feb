/*
 * Keeps the window directory the core talks to behind an atomic pointer, which starts at a
 * directory with no open windows.
 */
#include "core/WindowDirectory.h"

#include <atomic>

namespace {

class TNoWindows final : public IWindowDirectory {
public:
    // A caller that asks first sees its window as closed; one that does not ask reaches an empty
    // method.
    bool IsOpen(TWindowId) const override { return false; }
    void WMAuthorization(int) override {}
    void PrintMessage(const std::string&) override {}
    void WMPowerStepStatus(TWindowId, std::uint16_t, int) override {}
    void WMHandleCommandResult(TWindowId, std::uint8_t, std::uint32_t) override {}
    void SetMirrorText(TWindowId, TMirrorField, const std::string&) override {}
    void ShowInputsStatus(TWindowId, std::uint8_t, std::uint8_t, std::uint8_t) override {}
    void ShowRelayStatus(TWindowId, int, bool) override {}
    void ShowReadedCommand(const std::array<std::uint8_t, 4>&) override {}
    void UpdateLanParameters(const TLanArray&) override {}
    void GetMotorParameters() override {}
    void RenewControllersList(TWindowId) override {}
};

TNoWindows noWindows;
std::atomic<IWindowDirectory*> currentDirectory{&noWindows};

} // namespace

IWindowDirectory& WindowDirectory() {
    return *currentDirectory.load();
}

void SetWindowDirectory(IWindowDirectory* directory) {
    // Null restores the empty directory, so the pointer stays dereferenceable. Only the address is
    // kept: the caller's directory must outlive its use here.
    currentDirectory.store(directory ? directory : &noWindows);
}
