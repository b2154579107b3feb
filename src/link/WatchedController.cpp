/*
 * Looks the held identity up in LinkManager at every query, so answers follow the registry as rows
 * move; ListRow also takes row 0 when nothing is held yet.
 */
#include "link/WatchedController.h"

#include "link/LinkManager.h"

void TWatchedController::Choose(int row) {
    FId = LinkManager().ControllerOfRow(row);
}

int TWatchedController::Row() const {
    return LinkManager().RowOf(FId);
}

std::optional<Tcontroller> TWatchedController::Entry() const {
    return LinkManager().EntryOf(FId);
}

std::shared_ptr<TControllerLink> TWatchedController::Link() const {
    return LinkManager().Find(FId);
}

int TWatchedController::ListRow(std::size_t rows) {
    if (rows == 0)
        return -1;
    if (!Chosen())
        Choose(0);
    return Row();
}
