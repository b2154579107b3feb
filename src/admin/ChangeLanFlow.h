#pragma once

#include "admin/HandlingWait.h"
#include "admin/LanBlockFields.h"
#include "link/LinkRequest.h"
#include "link/WatchedController.h"

#include <cstdint>

// The LAN parameters window without the window: the chosen controller, Set
// and Get through its link, and the wait after each. UI thread only.
class TChangeLanFlow {
public:
    int ControllerNumber() const { return FController.Row(); }
    void Choose(int row) { FController.Choose(row); }

    // ChangeLANParameters: nothing without a chosen controller; otherwise
    // the fields are normalised in place and, for a connected controller, the
    // block is queued on its link. True when it was: the wait begins, and
    // `done` hears the answer.
    bool Set(TLanFieldTexts& fields, std::uint16_t globalPort, TRequestCompletion done);
    // GetLANParameters: the link's polling is switched off and the request
    // queued; the polling comes back when the wait ends. True when it was
    // queued.
    bool Get(TRequestCompletion done);

    bool Waiting() const { return FWait.Waiting(); }
    void WaitOver() { FWait.End(); }

    // The status line for a write's result code: {155} or {156}.
    static int ResultText(std::uint8_t code);

private:
    TWatchedController FController;
    THandlingWait FWait;
};
