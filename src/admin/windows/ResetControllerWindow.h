#pragma once

#include "admin/ResetControllerFlow.h"
#include "link/LinkRequest.h"
#include "ui/ChromeWindow.h"
#include "ui/DirectoryWindow.h"

#include <QPointer>

class QComboBox;
class QLabel;
class QMessageBox;
class TInertWait;
class TWhiteButton;

// The reset window over its flow: resets the motor control module of a chosen,
// connected controller. Closing it destroys it.
class TFormResetController : public TChromeWindow, public TDirectoryWindow {
    Q_OBJECT
public:
    // The menu opens it with no controller chosen.
    explicit TFormResetController(int ControllerIndex = -1);

    void translate() override;

    void CbxControllersChange(int index);
    void ResetController();
    void ShowCommandResult(std::uint8_t code);

    // --- from the other windows ---
    void RenewControllersList() override;

    int ControllerNumber() const { return FFlow.ControllerNumber(); }
    // The window is inert after handing the reset over.
    bool Waiting() const;

    QLabel* lblResetText;
    QComboBox* CbxControllers;
    TWhiteButton* BtnResetController = nullptr;
    // Why nothing was sent, or the question that names the controller before
    // a reset; while shown.
    QPointer<QMessageBox> Message;

protected:
    void FirstShow() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void FillControllers();
    void PlaceButton();
    void SendReset();

    TResetControllerFlow FFlow;
    TInertWait* FWait;
    // The answer may come after the window closed.
    TCallerLife FLife;
};

extern QPointer<TFormResetController> FormResetController;
