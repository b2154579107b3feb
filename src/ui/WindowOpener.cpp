/*
 * Forwards requests to open a window to a replaceable callback, and supplies the application title
 * with an English fallback for an empty table text.
 */
#include "ui/WindowOpener.h"

#include "base/Lang.h"
#include "base/TextNumbers.h"

#include <utility>

namespace {

// UI thread only, like every window.
std::function<void(TWindowId)>& Opener() {
    // Built at first use, so it exists whenever a caller sets or reads it.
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

QString ApplicationTitle() {
    const std::string title = Lang.GetLangAddF(TextApplicationTitle);
    return title.empty() ? QStringLiteral("XQJ Program - LAN version")
                         : QString::fromStdString(title);
}
