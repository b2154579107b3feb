#pragma once

#include "admin/ChangeLanFlow.h"
#include "link/LinkRequest.h"
#include "ui/ChromeWindow.h"
#include "ui/DirectoryWindow.h"

#include <QPointer>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMessageBox;
class TInertWait;
class TWhiteButton;

// The LAN parameters window over its flow: reads a connected controller's
// network settings and writes new ones. Closing it destroys it.
class TFormChangeLANParameters : public TChromeWindow, public TDirectoryWindow {
    Q_OBJECT
public:
    // The menu opens it with no controller chosen.
    explicit TFormChangeLANParameters(int ControllerIndex = -1);

    void translate() override;

    void CbxControllersChange(int index);
    void ChangeLANParameters();
    void GetLANParameters();
    void ShowCommandResult(std::uint8_t code);
    void UpdateLanParameters(const TLanArray& LanArray);

    // --- from the other windows ---
    void RenewControllersList() override;

    int ControllerNumber() const { return FFlow.ControllerNumber(); }
    // The window is inert after handing a request over.
    bool Waiting() const;

    QComboBox* CbxControllers;
    QFrame* PanelEthernetParams;
    QLabel* lblParametersSR;
    QLabel* lblIP;
    QLineEdit* EditIP;
    QLabel* lblPort;
    QLineEdit* EditPort;
    QLabel* lblMAC;
    QLineEdit* EditMAC;
    QLabel* lblMask;
    QLineEdit* EditMask;
    QLabel* lblMainGate;
    QLineEdit* EditMainGate;
    TWhiteButton* BtnChangeLAN = nullptr;
    TWhiteButton* BtnGetLan = nullptr;
    // Why Set sent nothing, or the question before a Set that changes the
    // address the station reaches the controller through; while shown.
    QPointer<QMessageBox> Message;

protected:
    void FirstShow() override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillControllers();
    void PlaceButtons();
    void BeginWait();
    TLanFieldTexts Fields() const;
    void ShowFields(const TLanFieldTexts& fields);
    void SendFields();

    TChangeLanFlow FFlow;
    TInertWait* FWait;
    // The answers may come after the window closed.
    TCallerLife FLife;
};

extern QPointer<TFormChangeLANParameters> FormChangeLANParameters;
