/*
 * Checks a password typed twice, queues it on the chosen controller's link and remembers whether a
 * change succeeded. The tests go from the controller to the wait to the texts, and the first that
 * fails decides the answer. A queued change begins a wait that holds off the next one until
 * WaitOver. Changed turns true only when ShowCommandResult is given a successful code.
 */
#include "admin/SetPasswordFlow.h"

#include "admin/Unreachable.h"
#include "base/Lang.h"
#include "base/TextNumbers.h"
#include "devices/ConnectFields.h"
#include "link/ControllerLink.h"

TSetPasswordFlow::TChange TSetPasswordFlow::Change(const std::string& password,
                                                   const std::string& repeated,
                                                   TRequestCompletion done) {
    if (auto unreachable = UnreachableText(FController))
        return {false, std::move(*unreachable)};
    if (Waiting())
        return {};
    // Nothing typed would become sixteen zeros: a password nobody chose.
    if (password.find_first_not_of(' ') == std::string::npos)
        return {false, Lang.GetLangAddF(TextPasswordMissing)};
    const std::string normalised = NormalisePasswordText(password);
    // Compared after normalising, so two spellings with the same normal form count as equal.
    if (normalised != NormalisePasswordText(repeated))
        return {false, Lang.GetLangAddF(TextPasswordsDiffer)};
    const auto link = FController.Link();
    if (!link)
        return {false, *UnreachableText(FController)};
    link->SetNewPassword(normalised, std::move(done));
    FWait.Begin();
    return {true, {}};
}

int TSetPasswordFlow::ShowCommandResult(std::uint8_t code) {
    if (code != OK)
        return 199;
    // A later failure leaves this set; only Forget clears it.
    FChanged = true;
    return 198;
}

int TSetPasswordFlow::RowToSelect(std::size_t count) {
    return FController.ListRow(count);
}

std::vector<std::string> SetPasswordControllerItems(const std::vector<Tcontroller>& rows,
                                                    bool marked) {
    std::vector<std::string> items;
    // No row is skipped or moved, so an item's index is its row.
    for (const Tcontroller& row : rows)
        items.push_back(marked && row.ConType == ConTypeDisconnected
                            ? Lang.GetLangAddF(200) + " " + row.alias
                            : row.alias);
    return items;
}
