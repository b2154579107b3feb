#pragma once

#include "protocol/StateWord.h"
#include "ui/ChromeWindow.h"

#include <QPointer>

#include <functional>
#include <optional>
#include <string>

class QComboBox;
class QLabel;
class QRadioButton;
class TWhiteButton;

// The SET_MODE dialog: composes the data of one SET_MODE command from the five
// motor settings. Add hands the parameter text on through SetModeCommand (the
// program editor, which opens the dialog, appends it to its table) and closes
// the dialog; nothing reaches a controller from Add. Sending the command now
// is a button of its own that names the controller, shown only while
// SendTarget gives one; it keeps the dialog open. Closing through the header
// adds nothing. The dialog destroys itself when closed.
class TFormCmdMotorParameters : public TChromeWindow {
    Q_OBJECT
public:
    TFormCmdMotorParameters();

    void translate() override;
    void rBtnVoltageCurrentControlClick();
    void AddCmdMotorParameters();
    void SendCmdMotorParametersNow();
    // Asks SendTarget again: shows "Send to <alias> now" or hides it.
    void RefreshSendTarget();

    // The alias of the controller "Send ... now" would reach, none when
    // nothing could be sent there now.
    std::function<std::optional<std::string>()> SendTarget;

    const TZoltState& State() const { return FState; }

    QComboBox* CbxMicrostepping;
    QComboBox* CbxStopCurrent;
    QComboBox* CbxRatedCurrent;
    QComboBox* CbxMotorType;
    QLabel* lblPhasesControl;
    QRadioButton* rBtnCurrentControl;
    QRadioButton* rBtnVoltageControl;
    TWhiteButton* BtnAddCmdMotorParameters;
    TWhiteButton* BtnSendNow;

signals:
    // The decimal data of CMD_PowerSTEP01_SET_MODE, not scaled: to compose.
    void SetModeCommand(const QString& parameterText);
    // The same data, to send at once to SendTarget's controller.
    void SendSetModeNow(const QString& parameterText);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Sizes the controls to their texts in the current language.
    void Arrange();
    std::string ParameterText();

    TZoltState FState;
};

extern QPointer<TFormCmdMotorParameters> FormCmdMotorParameters;
