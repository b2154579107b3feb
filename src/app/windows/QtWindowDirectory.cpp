/*
 * Looks each window up afresh through WindowOf, and is the installed window directory from
 * construction to destruction.
 */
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
    // The cast also gives null for an open window that is no TDirectoryWindow, which is then
    // passed over like a closed one.
    if (auto* target = dynamic_cast<TDirectoryWindow*>(WindowOf(window)))
        fn(*target);
}

void TQtWindowDirectory::RenewControllersList(TWindowId window) {
    With(window, [](TDirectoryWindow& w) { w.RenewControllersList(); });
}
