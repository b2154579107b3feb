#include "ui/WindowDirectory.h"

#include <atomic>

namespace {

class TNoWindows final : public IWindowDirectory {
public:
    bool IsOpen(TWindowId) const override { return false; }
    void RenewControllersList(TWindowId) override {}
};

TNoWindows noWindows;
std::atomic<IWindowDirectory*> currentDirectory{&noWindows};

} // namespace

IWindowDirectory& WindowDirectory() {
    return *currentDirectory.load();
}

void SetWindowDirectory(IWindowDirectory* directory) {
    // Passing null goes back to the empty directory, which lets an owner withdraw its own before
    // destroying it.
    currentDirectory.store(directory ? directory : &noWindows);
}

void RenewControllerListWindows() {
    static constexpr TWindowId order[] = {
        TWindowId::ControllerParameters, TWindowId::ConnectNewDevice, TWindowId::ProgramLoad,
        TWindowId::DirectControl,        TWindowId::ControllersList,  TWindowId::ChangeLAN,
        TWindowId::ResetController,      TWindowId::SetPassword,
    };
    IWindowDirectory& windows = WindowDirectory();
    for (const TWindowId window : order)
        if (windows.IsOpen(window))
            windows.RenewControllersList(window);
}
