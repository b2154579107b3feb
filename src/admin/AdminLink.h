#pragma once

#include "core/ControllerId.h"

#include <memory>

class TControllerLink;

// How the administration windows hold the controller the operator chose: by
// its identity, so that a list rebuilt in another order, or the controller
// connected again in another row, never turns the choice to another one.
class TChosenController {
public:
    // Chooses the controller of registry row `row` (none for no row).
    void Choose(int row);
    // Its row now; -1 when it has none any more.
    int Row() const;
    bool Chosen() const { return !FId.Empty(); }
    const TControllerId& Id() const { return FId; }
    // Its link while it is connected, else null.
    std::shared_ptr<TControllerLink> Link() const;

private:
    TControllerId FId;
};
