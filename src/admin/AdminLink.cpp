#include "admin/AdminLink.h"

#include "core/CommonDatas.h"
#include "link/EthernetConnection.h"
#include "link/USBConnection.h"

bool IsControllerRow(int row) {
    return row >= 0 && static_cast<std::size_t>(row) < ArrayControllers.size();
}

std::shared_ptr<TControllerLink> ControllerLinkOfRow(int row) {
    if (row < 0)
        return nullptr;
    const auto entry = ArrayControllers.Get(static_cast<std::size_t>(row));
    if (!entry || entry->ConNum < 0)
        return nullptr;
    const auto slot = static_cast<std::size_t>(entry->ConNum);
    if (entry->ConType == ConTypeEthernet)
        return ArrayEthernet.Get(slot).value_or(nullptr);
    if (entry->ConType == ConTypeUSB)
        return ArrayUSB.Get(slot).value_or(nullptr);
    return nullptr;
}
