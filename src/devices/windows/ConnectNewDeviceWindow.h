#pragma once

#include "devices/ConnectFlow.h"
#include "link/LinkNotices.h"
#include "link/PortNumbering.h"
#include "link/WatchedController.h"
#include "ui/ChromeWindow.h"
#include "ui/DirectoryWindow.h"

#include <QPointer>

#include <array>
#include <memory>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QTimer;
class TPasswordProtector;
class TWhiteButton;

// The connect window: the connection fields, the profile list and the
// registered controllers over the connect flow, which does the work; whoever
// makes the window points the flow's notices (registered, reconnectable,
// Abort) where they belong. Closing the window destroys it; links it started
// stay in their registries.
class TFormConnectNewDevice : public TChromeWindow, public TDirectoryWindow {
    Q_OBJECT
public:
    TFormConnectNewDevice();
    ~TFormConnectNewDevice() override;

    void translate() override;

    // --- the operator's actions ---
    void connectNewDeviceNotLinked();
    void connectNewDevice();
    void AbortConnection();
    void DisconnectController();
    void ClearList();
    void ResetToDefault();
    void ShowFormChangeController();
    void ShowFormDirectControl();
    void ShowFormLoadProgram();
    void cbxConnectionsChange(int index);
    void CbxControllersChange(int index);

    // --- fields ---
    void InquiryPort();
    void SetSavedParameters();
    void ReadConnections();
    void GetLanParameters();

    int ControllerNumber() const { return FChosen.Row(); }
    void SetNewControllerNumber(int NewNumber);
    bool OnLinkedConnection() const { return FOnLinkedConnection; }
    TConnectFlow& Flow() { return *FFlow; }

    // --- from the links' notices ---
    void WMAuthorization(int textNumber);
    void PrintMessage(const std::string& text);
    // --- from the other windows ---
    void RenewControllersList() override;

    QRadioButton* rBtnComPort;
    QRadioButton* rBtnEthernet;
    QFrame* PanelComParams;
    QFrame* PanelEthernetParams;
    QComboBox* cbxPortNumber;
    QComboBox* cbxBaudRate;
    QComboBox* cbxDataBits;
    QComboBox* cbxParity;
    QComboBox* cbxStopBits;
    QLineEdit* EditIP;
    QLineEdit* EditPort;
    QLineEdit* EditMAC;
    QLineEdit* EditMask;
    QLineEdit* EditMainGate;
    QLineEdit* EditPassword;
    QCheckBox* ChkReconnect;
    QComboBox* cbxConnections;
    QComboBox* CbxControllers;
    QPlainTextEdit* RichEditConnectNew;
    QLabel* LblConnectNewDevice;

    TWhiteButton* btnConnectNewDevice;
    TWhiteButton* btnParameters;
    TWhiteButton* btnDisconnect;
    TWhiteButton* BtnAbort;
    TWhiteButton* btnClear;
    TWhiteButton* btnSetDefault;
    TWhiteButton* btnDirectControl;
    TWhiteButton* btnLoadProgram;
    TWhiteButton* btnBigClose;

    QTimer* ProgressTimer = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowPanel(bool usb);
    // Sizes the controls to their texts in the current language.
    void Arrange();
    void ShowLines();
    TConnectRequest Request() const;

    QLabel* lblPortNumber;
    QLabel* lblBaudRate;
    QLabel* lblBits;
    QLabel* lblParity;
    QLabel* lblStopBits;
    QLabel* LabelPassword;
    QLabel* lblIP;
    QLabel* lblPort;
    QLabel* lblMAC;
    QLabel* lblMask;
    QLabel* lblMainGate;

    TPortNumbering FNumbering;
    std::unique_ptr<TPasswordProtector> FProtector;
    std::unique_ptr<TConnectFlow> FFlow;
    TNoticeSubscription FNotices;
    TWatchedController FChosen;
    bool FOnLinkedConnection = false;
};

extern QPointer<TFormConnectNewDevice> FormConnectNewDevice;
