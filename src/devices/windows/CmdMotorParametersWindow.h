#pragma once

#include "protocol/StateWord.h"
#include "ui/ChromeWindow.h"

#include <QPointer>

class QComboBox;
class QLabel;
class QRadioButton;
class TWhiteButton;

// The SET_MODE dialog: composes the data of one SET_MODE command from the five
// motor settings. Add hands the parameter text on through SetModeCommand (the
// program editor, which opens the dialog, passes it to its table and to the
// direct control window) and closes the dialog; closing through the header
// adds nothing. The dialog destroys itself when closed.
class TFormCmdMotorParameters : public TChromeWindow {
    Q_OBJECT
public:
    TFormCmdMotorParameters();

    void translate() override;
    void rBtnVoltageCurrentControlClick();
    void AddCmdMotorParameters();

    const TZoltState& State() const { return FState; }

    QComboBox* CbxMicrostepping;
    QComboBox* CbxStopCurrent;
    QComboBox* CbxRatedCurrent;
    QComboBox* CbxMotorType;
    QLabel* lblPhasesControl;
    QRadioButton* rBtnCurrentControl;
    QRadioButton* rBtnVoltageControl;
    TWhiteButton* BtnAddCmdMotorParameters;

signals:
    // The decimal data of CMD_PowerSTEP01_SET_MODE, not scaled.
    void SetModeCommand(const QString& parameterText);

private:
    // Sizes the controls to their texts in the current language.
    void Arrange();

    TZoltState FState;
};

extern QPointer<TFormCmdMotorParameters> FormCmdMotorParameters;
