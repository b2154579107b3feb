#pragma once

#include <memory>

class TControllerLink;

// How the administration windows reach a chosen controller.

// Whether `row` is an index of the controller registry.
bool IsControllerRow(int row);

// The link of registry row `row` while the row is connected over Ethernet or
// USB and the link still holds its slot; null for any other row.
std::shared_ptr<TControllerLink> ControllerLinkOfRow(int row);
