#pragma once

#include "core/CommandCodes.h"
#include "motion/CommandPanelValues.h"
#include "motion/PanelCommands.h"
#include "motion/windows/MotionWindow.h"

#include <QPointer>

#include <cstdint>
#include <string>

class QComboBox;
class QLabel;
class QMessageBox;
class QTableWidget;
class QToolButton;
class TCommandPanel;
class TCommandTables;
class TControllerStateDisplay;
class TFormCmdMotorParameters;
class TLiveTrend;
class TWhiteButton;

// The direct control window: sends the panel's commands to the chosen
// controller at once, logs each as a row of the active table with the
// controller's answer, and hands the line to the command recorder. Closing
// only hides it; it lives until the program ends.
class TFormDirectControl : public TMotionWindow {
    Q_OBJECT
public:
    TFormDirectControl();
    ~TFormDirectControl() override;

    void translate() override;

    // The sink of the panel, the program buttons and the SET_MODE dialog.
    void SendLanCommandToController(std::uint8_t ConType, TCOMMANDS_CMD_Type Command_Code,
                                    const std::string& CMD_Text_Param, bool NeedScale,
                                    bool NeedResult);
    // The same for the selected controller.
    void SendToSelected(const TComposedCommand& command, bool NeedResult);

    // The answer to request `request` into the row that sent it.
    void ShowCommandResult(std::uint8_t er_or_C, std::uint32_t request);
    void StartProgramFromMem();
    void StopProgramFromMem();
    void btnGetStatusAndClearClick();
    void GoToLoadProgramForm();
    void ShowFormSaveProgramDC();
    void ReadSavedParameters();
    TCommandPanelValues PanelValues() const;

    // --- from the links, through the window directory ---
    void WMHandleCommandResult(std::uint8_t code, std::uint32_t argument) override;
    void SetMirrorText(TMirrorField field, const std::string& text) override;
    void RenewControllersList() override;
    void CbxControllersChange(int index) override;

    TCommandTables* Tables;
    TCommandPanel* Panel;
    TLiveTrend* Trend;
    QToolButton* btnGetStatusAndClear;
    TWhiteButton* BtnClear;
    TWhiteButton* BtnStartProg;
    TWhiteButton* BtnStopProg;
    TWhiteButton* BtnToLPMode;
    TWhiteButton* BtnShowProgram;
};

// Sends the SET_MODE command of the dialog through the direct control
// window's sink, when that window exists and has a controller.
void ConnectSetModeToDirectControl(TFormCmdMotorParameters* dialog);

extern QPointer<TFormDirectControl> FormDirectControl;
