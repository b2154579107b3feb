#pragma once

#include "admin/SetPasswordFlow.h"
#include "link/LinkRequest.h"
#include "ui/ChromeWindow.h"
#include "ui/DirectoryWindow.h"

#include <QPointer>

class QComboBox;
class QLabel;
class QLineEdit;
class QMessageBox;
class TInertWait;
class TWhiteButton;

// The password window over its flow: sets a new password in a chosen,
// connected controller. The header's close only hides it, keeping its state;
// the system's close destroys it.
class TFormSetPassword : public TChromeWindow, public TDirectoryWindow {
    Q_OBJECT
public:
    // The main window opens it with no controller chosen.
    explicit TFormSetPassword(int ControllerIndex = -1);

    void translate() override;
    // Hides it; what was typed and the notice go.
    void CloseForm() override;

    void CbxControllersChange(int index);
    void ChangePassword();
    void ShowCommandResult(std::uint8_t code);

    // --- from the other windows ---
    void RenewControllersList() override;

    int ControllerNumber() const { return FFlow.ControllerNumber(); }
    void SetNewControllerNumber(int NewNumber);
    bool FieldGrey() const { return FFlow.FieldGrey(); }
    // The window is inert after handing the password over.
    bool Waiting() const;

    QLabel* lblText;
    QComboBox* CbxControllers;
    QLineEdit* EditPassword;
    // The new password again: it is sent only when both say the same.
    QLineEdit* EditPasswordRepeat;
    // After a change: the saved profiles still hold the old password.
    QLabel* lblPasswordNotice;
    TWhiteButton* BtnSetNewPassword = nullptr;
    // Why nothing was sent, while shown.
    QPointer<QMessageBox> Message;

protected:
    void FirstShow() override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillControllers(bool marked);
    void PlaceButton();
    void ShowFieldLook();
    void ShowStatus(const QString& text);

    TSetPasswordFlow FFlow;
    TInertWait* FWait;
    // The answer may come after the window closed.
    TCallerLife FLife;
};

extern QPointer<TFormSetPassword> FormSetPassword;
