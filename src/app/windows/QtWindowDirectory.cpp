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

void TQtWindowDirectory::RenewControllersList(TWindowId window) {
    if (auto* target = dynamic_cast<TDirectoryWindow*>(WindowOf(window)))
        target->RenewControllersList();
}
