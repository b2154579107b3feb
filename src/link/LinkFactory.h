#pragma once

#include "base/LanParameters.h"
#include "core/ControllerId.h"

#include <memory>
#include <optional>
#include <string_view>

class TControllerLink;
class TEthernetConnection;
class TPortNumbering;
class TUSBConnection;
struct Tcontroller;

// The one place links are made: each is created for its slot and put into
// that slot of its registry at once, so no link runs outside a registry.
// `slot` is the slot of a link being replaced, or NewLinkSlot for the slot
// the registry gives a new link. A link whose socket could not be made
// (LastError) is put there too: the caller reports it and takes it out.
inline constexpr int NewLinkSlot = -1;

std::shared_ptr<TEthernetConnection>
MakeEthernetLink(const TLan_Parameters& lan, std::string_view password, int slot = NewLinkSlot);
// `numbering` gives COM numbers their devices; it must outlive the link.
std::shared_ptr<TUSBConnection> MakeUSBLink(int comNumber, std::string_view password,
                                            const TPortNumbering* numbering,
                                            int slot = NewLinkSlot);

// Enters a link into the controller registry as `row` and tells the link
// its row; the row's index.
int RegisterController(TControllerLink& link, const Tcontroller& row);

// The link of controller `id` while it is registered and connected, else null.
// The one way from a controller to its link.
std::shared_ptr<TControllerLink> LinkOf(const TControllerId& id);
// The registry row of controller `id`, else -1. For lists, which show rows.
int RowOf(const TControllerId& id);
// The registry row of controller `id` as it is now, else nothing.
std::optional<Tcontroller> EntryOf(const TControllerId& id);
// The controller of registry row `row`; empty for no row.
TControllerId ControllerOfRow(int row);
