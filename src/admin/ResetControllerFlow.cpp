#include "admin/ResetControllerFlow.h"

#include "link/ControllerLink.h"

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
