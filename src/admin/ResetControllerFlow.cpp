/*
 * Queues a reset on the chosen controller's link and begins a wait that refuses another until
 * WaitOver. True from Reset means only that it was queued; the outcome goes to the completion.
 */
#include "admin/ResetControllerFlow.h"

#include "admin/Unreachable.h"
#include "link/ControllerLink.h"

std::optional<std::string> TResetControllerFlow::Unreachable() const {
    return UnreachableText(FController);
}

std::string TResetControllerFlow::Alias() const {
    const auto entry = FController.Entry();
    return entry ? entry->alias : std::string();
}

bool TResetControllerFlow::Reset(TRequestCompletion done) {
    if (Waiting())
        return false;
    auto link = FController.Link();
    if (!link)
        return false;
    link->ResetController(std::move(done));
    FWait.Begin();
    return true;
}

int TResetControllerFlow::ResultText(std::uint8_t code) {
    return code == OK ? 195 : 196;
}
