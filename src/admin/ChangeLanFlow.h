#pragma once

#include "admin/HandlingWait.h"
#include "admin/LanBlockFields.h"

#include <cstdint>

// The LAN parameters window without the window: the chosen controller, Set
// and Get through its link, and the wait after each. UI thread only.
class TChangeLanFlow {
public:
    int ControllerNumber() const { return FcontrollerNumber; }
    void Choose(int row) { FcontrollerNumber = row; }

    // ChangeLANParameters: nothing for a row outside the registry; otherwise
    // the fields are normalised in place and, for a connected controller, the
    // block is handed to its link. True when it was handed over: the wait
    // begins.
    bool Set(TLanFieldTexts& fields, std::uint16_t globalPort);
    // GetLANParameters: the link's polling is switched off and the request
    // handed over; the polling comes back when the wait ends. True when it
    // was handed over.
    bool Get();

    bool Waiting() const { return FWait.Waiting(); }
    void WaitOver() { FWait.End(); }

    // The status line for a write's result code: {155} or {156}.
    static int ResultText(std::uint8_t code);

private:
    int FcontrollerNumber = -1;
    THandlingWait FWait;
};
