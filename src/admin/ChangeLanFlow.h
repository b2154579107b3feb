#pragma once

#include "admin/HandlingWait.h"
#include "admin/LanBlockFields.h"
#include "link/LinkRequest.h"
#include "link/WatchedController.h"

#include <cstdint>
#include <string>

// The LAN parameters window without the window: the chosen controller, Set
// and Get through its link, and the wait after each. UI thread only.
class TChangeLanFlow {
public:
    int ControllerNumber() const { return FController.Row(); }
    void Choose(int row) { FController.Choose(row); }

    // What Set would do with these fields. A window shows `Text` when the
    // block cannot go (no controller, not connected, a field that cannot
    // work) and asks the operator first when it changes the address or port
    // the station reaches the controller through (`From` and `To`).
    struct TPlan {
        enum class TStep { Refused, Confirm, Send } Step = TStep::Refused;
        std::string Text;
        std::string From, To;
    };
    TPlan Plan(const TLanFieldTexts& fields, std::uint16_t globalPort) const;
    // ChangeLANParameters: the fields are normalised in place and, for a
    // connected controller, the block is queued on its link. True when it
    // was: the wait begins, and `done` hears the answer. Only for fields
    // Plan let go, confirmed where it asked.
    bool Set(TLanFieldTexts& fields, std::uint16_t globalPort, TRequestCompletion done);
    // The chosen controller's name.
    std::string Alias() const;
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
