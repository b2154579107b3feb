#include "link/WatchedController.h"

#include "link/LinkFactory.h"

void TWatchedController::Choose(int row) {
    FId = ControllerOfRow(row);
}

int TWatchedController::Row() const {
    return RowOf(FId);
}

std::optional<Tcontroller> TWatchedController::Entry() const {
    const int row = Row();
    return row >= 0 ? ArrayControllers.Get(static_cast<std::size_t>(row)) : std::nullopt;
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
