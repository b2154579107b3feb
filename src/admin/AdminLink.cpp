/*
 * Keeps only the identity and resolves row and link afresh on each call.
 */
#include "admin/AdminLink.h"

#include "link/LinkFactory.h"

void TChosenController::Choose(int row) {
    FId = ControllerOfRow(row);
}

int TChosenController::Row() const {
    return RowOf(FId);
}

std::shared_ptr<TControllerLink> TChosenController::Link() const {
    return LinkOf(FId);
}
