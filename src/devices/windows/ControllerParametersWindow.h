#pragma once

#include "core/CommonDatas.h"
#include "devices/ControllerParametersFlow.h"
#include "link/LinkNotices.h"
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
class QMessageBox;
class QRadioButton;
class QTimer;
class QToolButton;
class TWhiteButton;

// The controller parameters window over the parameters flow. It is
// application-modal and destroys itself when closed. While it exists no link
// polls (the flow suspends the polls), so its own exchanges meet none.
class TFormControllerParameters : public TChromeWindow, public TDirectoryWindow {
    Q_OBJECT
public:
    TFormControllerParameters(int ControllerIndex, bool OnLinkedConnection);
    ~TFormControllerParameters() override;

    void translate() override;

    void CbxControllersChange(int index);
    void AskMotorParameters();
    void ApplyParameters();
    void DisconnectController();
    void SetLanParametersEnabled(bool val);
    void ReadMotorsList();
    void cbxMotorsListChange(int index);
    void btnOpenLastParametersClick();
    void btnOpenAssociatedParametersClick();
    // A lamp tick of one second.
    void DefaultingStateTick();

    // --- from the flow's requests and the links' notices ---
    void WMHandleCommandResult(std::uint8_t code);
    void WMPowerStepStatus(std::uint16_t status, const TControllerId& controller);
    void GetMotorParameters();
    // --- from the other windows ---
    void RenewControllersList() override;

    int ControllerNumber() const { return FFlow->ControllerNumber(); }
    TControllerParametersFlow& Flow() { return *FFlow; }
    TMotorControls Controls() const;
    TLinkSwitches Switches() const;
    TLampState Lamp(TLamp lamp) const { return FLampStates[static_cast<std::size_t>(lamp)]; }
    // The lamps show a status no longer current: greyed, as last known.
    bool LampsGreyed() const { return FLampsGreyed; }

    QComboBox* CbxControllers;
    QLabel* LblConnectionType;
    QLabel* LblConnectionParameters;
    QLabel* LblAlias;
    QLineEdit* EditAlias;
    QLabel* LblScale;
    QLineEdit* EditScale;
    QLabel* LblSteps;
    QFrame* ShapeGotParameters;
    QComboBox* CbxMicrostepping;
    QComboBox* CbxMotorType;
    QComboBox* CbxRatedCurrent;
    QComboBox* CbxStopCurrent;
    QFrame* PanelVoltageCurrentControl;
    QLabel* lblPhasesControl;
    QRadioButton* rBtnCurrentControl;
    QRadioButton* rBtnVoltageControl;
    QCheckBox* ChbxShowCommandData;
    QCheckBox* ChbxShowAllData;
    QCheckBox* ChbxGetStatus;
    QLabel* lblSelectMotor;
    QComboBox* cbxMotorsList;
    QToolButton* btnOpenLastParameters;
    QToolButton* btnOpenAssociatedParameters;
    QToolButton* btnRenewState;
    QFrame* PanelPowerStepStatus;
    QLabel* LblPhasesEnergized;
    QLabel* lblMotion;
    // Beside the motion heading: that the polls are paused, and how old the
    // lamps are.
    QLabel* LblReadout;
    // How the last Apply failed, red under the buttons; hidden after success.
    QLabel* LblApplyResult;
    TWhiteButton* btnApplyParameters;
    TWhiteButton* btnDisconnect;
    QTimer* Timer1;
    QTimer* TimerDefaultingState;
    // The time allowance of an Apply exchange.
    QTimer* ApplyTimer;
    // The message of a scale that is not a positive integer, while shown.
    QPointer<QMessageBox> ScaleMessage;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FillControllers();
    void ShowControllerTexts();
    // `mode`: also check the control-mode radio button.
    void ShowControls(const TMotorControls& controls, bool mode = true);
    void ShowSwitches();
    void ShowMarks();
    void ShowLamps();
    void ShowReadout();
    void FollowControlMode();
    void ApplyAtOnceIfAsked();
    // A saved motor profile into the controls; `emptyAlias` lets an empty
    // alias clear the field.
    void ShowSavedMotor(const TMotor& motor, bool emptyAlias);
    // Sizes the controls to their texts in the current language.
    void Arrange();
    void PlaceLamps(int columnWidth);
    // The failure line of Apply: a language-table number, 0 for none.
    void ShowApplyFailure(int text);

    std::unique_ptr<TControllerParametersFlow> FFlow;
    TNoticeSubscription FNotices;
    std::array<QFrame*, LampCount> FLamps{};
    std::array<QLabel*, LampCount> FLampLabels{};
    TLampStates FLampStates{};
    bool FLampsGreyed = false;
    bool FFilling = false;
    int FApplyFailure = 0;
};

// Opens the parameters window on registry row ControllerIndex (the first row
// when the opener has none chosen); with an empty registry there is nothing
// to show and nothing opens. The window that exists already is only raised.
TFormControllerParameters* ShowFormControllerParameters(int ControllerIndex,
                                                        bool OnLinkedConnection);

extern QPointer<TFormControllerParameters> FormControllerParameters;
