#include "ui/WindowOpener.h"

#include <utility>

namespace {

// UI thread only, like every window.
std::function<void(TWindowId)>& Opener() {
    static std::function<void(TWindowId)> opener;
    return opener;
}

} // namespace

void OpenWindow(TWindowId window) {
    if (Opener())
        Opener()(window);
}

void SetWindowOpener(std::function<void(TWindowId)> opener) {
    Opener() = std::move(opener);
}
