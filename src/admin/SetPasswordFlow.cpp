#include "admin/SetPasswordFlow.h"

#include "base/Lang.h"
#include "devices/ConnectFields.h"
#include "link/ControllerLink.h"

TSetPasswordFlow::TChange TSetPasswordFlow::Change(std::string& password, TRequestCompletion done) {
    password = NormalisePasswordText(password);
    if (!FController.Chosen())
        return TChange::NoController;
    if (Waiting())
        return TChange::NotSent;
    auto link = FController.Link();
    if (!link)
        return TChange::NotSent;
    link->SetNewPassword(password, std::move(done));
    FWait.Begin();
    return TChange::Sent;
}

int TSetPasswordFlow::ShowCommandResult(std::uint8_t code) {
    if (code != OK)
        return 199;
    FChanged = true;
    return 198;
}

int TSetPasswordFlow::RowToSelect(std::size_t count) {
    return FController.ListRow(count);
}

std::vector<std::string> SetPasswordControllerItems(const std::vector<Tcontroller>& rows,
                                                    bool marked) {
    std::vector<std::string> items;
    for (const Tcontroller& row : rows)
        items.push_back(marked && row.ConType == ConTypeDisconnected
                            ? Lang.GetLangAddF(200) + " " + row.alias
                            : row.alias);
    return items;
}
