#pragma once

#include "ui/ChromeWindow.h"

#include <QPointer>

class QCheckBox;
class QComboBox;
class QLabel;
class QMessageBox;
class TWhiteButton;

// The save flags and two timing values. Apply changes them in memory; they
// are written to the settings file at exit. A time is chosen from its list
// or typed in whole milliseconds; Apply refuses any other text, with the
// accepted range, and keeps the time as it was. Closing the window destroys it.
class TFormSaveProgramSettings : public TChromeWindow {
    Q_OBJECT
public:
    TFormSaveProgramSettings();

    void translate() override;
    // Copies the window's values into the settings.
    void ApplyParameters();

    QLabel* lblProgramSettings;
    QCheckBox* chbxSaveProgramSettings;
    QCheckBox* chbxSaveControlParameters;
    QCheckBox* ChbxSaveMotorParameters;
    QCheckBox* chbxApplyMotorParameters;
    QCheckBox* chbxReconnectAtStart;
    QLabel* lblMotorStatusDelay;
    QComboBox* cbxMotorStatusReadingDelayTime;
    QLabel* lblMotorStatusDelayValue;
    QLabel* lblCommandHandlingTime;
    QComboBox* cbxCommandHandlingTime;
    QLabel* lblCommandHandlingTimeValue;
    // Where the settings and profiles are kept, for the operator to find them.
    QLabel* lblFilesFolder;
    TWhiteButton* btnApply;
    // Says which typed times were refused and what is accepted.
    QPointer<QMessageBox> RefusedMessage;

protected:
    void ShowFilesFolder();
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

extern QPointer<TFormSaveProgramSettings> FormSaveProgramSettings;
