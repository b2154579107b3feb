#pragma once

#include "admin/HandlingWait.h"
#include "link/LinkRequest.h"
#include "link/WatchedController.h"

#include <cstdint>
#include <optional>
#include <string>

// The reset window without the window: the chosen controller, the reset
// through its link and the wait after it. UI thread only.
class TResetControllerFlow {
public:
    int ControllerNumber() const { return FController.Row(); }
    void Choose(int row) { FController.Choose(row); }

    // Why a reset cannot go to the chosen controller; nothing when it can.
    std::optional<std::string> Unreachable() const;
    // The chosen controller's name, for the question before the reset.
    std::string Alias() const;

    // ResetController: queues the reset on the chosen controller's link when
    // it is connected. True when it was queued: the wait begins, and `done`
    // hears the answer.
    bool Reset(TRequestCompletion done);

    bool Waiting() const { return FWait.Waiting(); }
    void WaitOver() { FWait.End(); }

    // The status line for a reset's result code: {195} or {196}.
    static int ResultText(std::uint8_t code);

private:
    TWatchedController FController;
    THandlingWait FWait;
};
