#include "link/LinkFactory.h"

#include "core/CommonDatas.h"
#include "link/EthernetConnection.h"
#include "link/USBConnection.h"

namespace {

template <class L> std::size_t SlotFor(TLinkRegistry<L>& registry, int slot) {
    return slot == NewLinkSlot ? registry.FreeSlot() : static_cast<std::size_t>(slot);
}

} // namespace

std::shared_ptr<TEthernetConnection> MakeEthernetLink(const TLan_Parameters& lan,
                                                      std::string_view password, int slot) {
    const std::size_t index = SlotFor(ArrayEthernet, slot);
    auto link = TEthernetConnection::Create(static_cast<int>(index), lan, password);
    ArrayEthernet.Set(index, link);
    return link;
}

std::shared_ptr<TUSBConnection> MakeUSBLink(int comNumber, std::string_view password,
                                            const TPortNumbering* numbering, int slot) {
    const std::size_t index = SlotFor(ArrayUSB, slot);
    auto link = TUSBConnection::Create(static_cast<int>(index), comNumber, password, numbering);
    ArrayUSB.Set(index, link);
    return link;
}

int RegisterController(TControllerLink& link, const Tcontroller& row) {
    const int index = static_cast<int>(ArrayControllers.AddController(row));
    link.ControllersArrayIndex = index;
    return index;
}
