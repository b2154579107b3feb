#include "admin/ChangeLanFlow.h"

#include "link/ControllerLink.h"

bool TChangeLanFlow::Set(TLanFieldTexts& fields, std::uint16_t globalPort,
                         TRequestCompletion done) {
    if (Waiting() || FController.Row() < 0)
        return false;
    const TLanArray block = BuildLanArray(fields, globalPort);
    auto link = FController.Link();
    if (!link)
        return false;
    link->SetLanParameters(block, std::move(done));
    FWait.Begin();
    return true;
}

bool TChangeLanFlow::Get(TRequestCompletion done) {
    if (Waiting())
        return false;
    auto link = FController.Link();
    if (!link)
        return false;
    const bool polling = link->AskedStatus;
    link->AskedStatus = false;
    link->GetLanParameters(std::move(done));
    FWait.Begin([weak = std::weak_ptr<TControllerLink>(link), polling] {
        auto held = weak.lock();
        if (!held)
            return;
        held->AskedStatus = polling;
        // The answer may have come while the flag was off and left the link
        // idle; it starts polling again instead of waiting for the next request.
        if (polling && held->SocketAction() == SocketActionWait)
            held->SetSocketAction(SocketActionGetState);
    });
    return true;
}

int TChangeLanFlow::ResultText(std::uint8_t code) {
    return code == OK ? 155 : 156;
}
