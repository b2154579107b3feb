#pragma once

#include "admin/HandlingWait.h"

#include <cstdint>

// The reset window without the window: the chosen controller, the reset
// through its link and the wait after it. UI thread only.
class TResetControllerFlow {
public:
    int ControllerNumber() const { return FcontrollerNumber; }
    void Choose(int row) { FcontrollerNumber = row; }

    // ResetController: hands the reset to the chosen controller's link when it
    // is connected. True when it was handed over: the wait begins.
    bool Reset();

    bool Waiting() const { return FWait.Waiting(); }
    void WaitOver() { FWait.End(); }

    // The status line for a reset's result code: {195} or {196}.
    static int ResultText(std::uint8_t code);

private:
    int FcontrollerNumber = -1;
    THandlingWait FWait;
};
