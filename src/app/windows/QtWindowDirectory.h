#pragma once

#include "ui/WindowDirectory.h"

// The window directory over the window globals: a window whose global is
// empty is not open and receives nothing. It installs itself for its
// lifetime. UI thread only.
class TQtWindowDirectory final : public IWindowDirectory {
public:
    TQtWindowDirectory();
    ~TQtWindowDirectory() override;

    bool IsOpen(TWindowId window) const override;
    void RenewControllersList(TWindowId window) override;
};
