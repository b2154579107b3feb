#pragma once

#include "ui/WindowDirectory.h"

// What a window offers the other windows through the window directory. A
// window implements the operations it has; the others do nothing.
class TDirectoryWindow {
public:
    virtual ~TDirectoryWindow() = default;

    virtual void RenewControllersList() {}
};
