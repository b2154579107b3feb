/*
 * Puts new links into the ArrayEthernet and ArrayUSB registries and finds the way between
 * controller identities, rows of ArrayControllers and links. A row holds the connection type and
 * the slot number, which LinkOf follows to the link. LinkOf and EntryOf both choose the row
 * through RowOf, so they agree on which row counts when a controller has several.
 */
#include "link/LinkFactory.h"

#include "core/CommonDatas.h"
#include "link/ControllerLink.h"
#include "link/EthernetConnection.h"
#include "link/USBConnection.h"

namespace {

template <class L> std::size_t SlotFor(TLinkRegistry<L>& registry, int slot) {
    // Any value but NewLinkSlot is cast as it stands, so it must be a real slot number.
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
    Tcontroller entry = row;
    // The link's own identity replaces whatever `row` carried, because LinkOf later compares the
    // two.
    entry.Id = link.Identity();
    const int index = static_cast<int>(ArrayControllers.AddController(entry));
    link.ControllersArrayIndex = index;
    return index;
}

std::shared_ptr<TControllerLink> LinkOf(const TControllerId& id) {
    if (id.Empty())
        return nullptr;
    // A negative ConNum is turned away before the cast, which would make it a huge slot number.
    const std::optional<Tcontroller> entry = EntryOf(id);
    if (!entry || entry->ConNum < 0)
        return nullptr;
    const auto slot = static_cast<std::size_t>(entry->ConNum);
    std::shared_ptr<TControllerLink> link;
    if (entry->ConType == ConTypeEthernet)
        link = ArrayEthernet.Get(slot).value_or(nullptr);
    else if (entry->ConType == ConTypeUSB)
        link = ArrayUSB.Get(slot).value_or(nullptr);
    // The slot may hold a newer link to another controller by now.
    return link && link->Identity() == id ? link : nullptr;
}

int RowOf(const TControllerId& id) {
    if (id.Empty())
        return -1;
    // A controller connected again may have left a disconnected row of its
    // own behind: the connected row is the one that counts.
    const std::vector<Tcontroller> rows = ArrayControllers.Snapshot();
    int found = -1;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].Id == id) {
            if (rows[i].ConType != ConTypeDisconnected)
                return static_cast<int>(i);
            // The search goes on, as a connected row may follow. With rows 0 and 2 both
            // disconnected the answer is 2.
            found = static_cast<int>(i);
        }
    return found;
}

std::optional<Tcontroller> EntryOf(const TControllerId& id) {
    const int row = RowOf(id);
    return row >= 0 ? ArrayControllers.Get(static_cast<std::size_t>(row)) : std::nullopt;
}

TControllerId ControllerOfRow(int row) {
    const std::optional<Tcontroller> entry =
        row >= 0 ? ArrayControllers.Get(static_cast<std::size_t>(row)) : std::nullopt;
    return entry ? entry->Id : TControllerId{};
}
