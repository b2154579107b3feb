#pragma once

#include "admin/HandlingWait.h"
#include "link/LinkManager.h"
#include "link/LinkRequest.h"
#include "link/WatchedController.h"

#include <cstdint>
#include <string>
#include <vector>

// The password window without the window: the chosen controller, the change
// through its link, the wait after it and the look of the field. UI thread
// only. The new password is kept nowhere: the controller holds it.
class TSetPasswordFlow {
public:
    int ControllerNumber() const { return FController.Row(); }
    void SetNewControllerNumber(int row) { FController.Choose(row); }

    // ChangePassword: the password typed twice, each normalised; it is queued
    // on the chosen controller's link when both say the same and the
    // controller is connected, and `done` hears the answer. Otherwise
    // nothing is sent and `Why` tells the operator what is wrong (empty while
    // the window waits and is inert anyway).
    struct TChange {
        bool Sent = false;
        std::string Why;
    };
    TChange Change(const std::string& password, const std::string& repeated,
                   TRequestCompletion done);
    // Whether a controller was chosen and its row went to another.
    bool Gone() const { return FController.Gone(); }
    // The window was put away: it keeps nothing of this visit.
    void Forget() { FChanged = false; }

    bool Waiting() const { return FWait.Waiting(); }
    void WaitOver() { FWait.End(); }

    // ShowCommandResult: the status text for a result code, {198} or {199};
    // the first success ends the grey look of the field.
    int ShowCommandResult(std::uint8_t code);
    bool FieldGrey() const { return !FChanged; }
    // A change succeeded in this window's life: the operator is told that the
    // saved profiles still hold the old password.
    bool Changed() const { return FChanged; }

    // RenewControllersList: the row to select in a list of `count` entries,
    // or -1; with no controller chosen the first one becomes the chosen one.
    int RowToSelect(std::size_t count);

private:
    TWatchedController FController;
    bool FChanged = false;
    THandlingWait FWait;
};

// The password window's list: the aliases, a disconnected row as {200}, one
// blank and the alias; the first filling (`marked` false) lists aliases alone.
std::vector<std::string> SetPasswordControllerItems(const std::vector<Tcontroller>& rows,
                                                    bool marked);
