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
    void RenewControllersList(TWindowId window) override;

private:
    void With(TWindowId window, const std::function<void(TDirectoryWindow&)>& fn) const;
};
