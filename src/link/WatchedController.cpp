#include "link/WatchedController.h"

#include "link/LinkFactory.h"

void TWatchedController::Choose(int row) {
    FId = ControllerOfRow(row);
}

int TWatchedController::Row() const {
    return RowOf(FId);
}

std::optional<Tcontroller> TWatchedController::Entry() const {
    return EntryOf(FId);
}

std::shared_ptr<TControllerLink> TWatchedController::Link() const {
    return LinkOf(FId);
}

int TWatchedController::ListRow(std::size_t rows) {
    if (rows == 0)
        return -1;
    if (!Chosen())
        Choose(0);
    return Row();
}
