#pragma once

#include "core/ControllerId.h"
#include "link/LinkManager.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <utility>

class TControllerLink;

// How a window or a flow holds the controller the operator chose: by
// identity, so that a list rebuilt in another order, or the controller
// connected again in another row, never turns it to another motor. UI
// thread only.
class TWatchedController {
public:
    TWatchedController() = default;
    // Holds `controller` as if the operator had chosen it.
    explicit TWatchedController(TControllerId controller) : FId(std::move(controller)) {}

    // The operator chose registry row `row` (-1: none).
    void Choose(int row);
    const TControllerId& Id() const { return FId; }
    bool Chosen() const { return !FId.Empty(); }
    // Its registry row now; -1 when none is chosen or it is gone.
    int Row() const;
    // Chosen, but no row holds it any more: another controller took its row.
    // The window says so and sends nothing until the operator chooses again
    // or the controller comes back.
    bool Gone() const { return Chosen() && Row() < 0; }
    // Its registry row while it has one.
    std::optional<Tcontroller> Entry() const;
    // Its link while it is connected, else null.
    std::shared_ptr<TControllerLink> Link() const;

    // The row a list of `rows` rows, just rebuilt, selects: the watched
    // controller's wherever it went; with none chosen yet the first row,
    // which is watched from then on; -1 when it is gone or the list is empty.
    int ListRow(std::size_t rows);

private:
    TControllerId FId;
};
