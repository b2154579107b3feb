#include "admin/ResetControllerFlow.h"

#include "admin/AdminLink.h"
#include "link/ControllerLink.h"

bool TResetControllerFlow::Reset() {
    if (Waiting())
        return false;
    auto link = ControllerLinkOfRow(FcontrollerNumber);
    if (!link)
        return false;
    link->ResetController();
    FWait.Begin();
    return true;
}

int TResetControllerFlow::ResultText(std::uint8_t code) {
    return code == OK ? 195 : 196;
}
