#pragma once

#include "core/CommandCodes.h"
#include "motion/CommandPanelValues.h"
#include "motion/PanelCommands.h"
#include "motion/windows/MotionWindow.h"

#include <QPointer>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class QComboBox;
class QFileDialog;
class QLabel;
class QMessageBox;
class QTableWidget;
class QToolButton;
class TCommandPanel;
class TCommandTables;
class TControllerStateDisplay;
class TFormCmdMotorParameters;
class TWhiteButton;

// The program editor: the panel appends its commands to the active table
// instead of sending them, so a program is composed without a controller;
// the table is then written to one of the controller's four program memories,
// read back, started, saved to a file and loaded again. Every table keeps its
// row counter; cell 0 holds a command row's number, "del" for a row taken out
// of the program, or nothing for a result row. Closing only hides the window.
class TFormLoadProgram : public TMotionWindow {
    Q_OBJECT
public:
    TFormLoadProgram();
    ~TFormLoadProgram() override;

    void translate() override;

    // The sink of the panel, of "End of prog.", of the file loader and of the
    // SET_MODE dialog: appends a row to the active table, never sends.
    void AddLanCommandToTable(TCOMMANDS_CMD_Type Command_Code, const std::string& CMD_Text_Param,
                              bool NeedScale);
    void ShowCommandResult(std::uint8_t er_or_C, std::uint8_t LastSendCMD,
                           std::uint8_t LastSendPowerstepCommand);

    // Editing: a click toggles "del" on a command row; a row dragged by its
    // number cell moves; both renumber the command rows.
    void ProgTable1Click(QTableWidget* table, int row);
    void MoveRow(QTableWidget* table, int from, int to);
    void ProgTable1RowMoved(QTableWidget* table, int from, int to);
    // The row counter of a table: the number the next appended row gets.
    static int RowCounter(const QTableWidget* table);

    void WriteProgToController();
    void ReadProgFromController();
    void SaveProgToFile();
    void LoadProgFromFile();
    // The two file steps without their dialogs.
    bool SaveTableToFile(QTableWidget* table, const std::filesystem::path& file);
    bool LoadFileIntoTable(QTableWidget* table, const std::filesystem::path& file);

    void EndOfProgram();
    void StartProgramFromMem();
    void StopProgram();
    void HardStopController();
    void btnGetStatusAndClearClick();
    void ClearCommandTable();
    void GoToDirectControlForm();
    void CommandAddCMDMotorParameters();
    void ReadSavedParameters();
    TCommandPanelValues PanelValues() const;

    // --- from the links, through the window directory ---
    void WMHandleCommandResult(std::uint8_t code, std::uint32_t argument) override;
    void ShowReadedCommand(const std::array<std::uint8_t, 4>& word) override;
    void ShowRelayStatus(int linkIndex, bool on) override;

    TCommandTables* Tables;
    TCommandPanel* Panel;
    QToolButton* btnGetStatusAndClear;
    TWhiteButton* BtnWrite;
    TWhiteButton* BtnRead;
    TWhiteButton* BtnEndProg;
    TWhiteButton* BtnStartProg;
    TWhiteButton* BtnStopProg;
    TWhiteButton* BtnDeenergize;
    TWhiteButton* BtnToDCMode;
    TWhiteButton* BtnClear;
    TWhiteButton* BtnSave;
    TWhiteButton* BtnLoad;
    TWhiteButton* BtnParametersCommand;
    QPointer<QFileDialog> SaveDialog1;
    QPointer<QFileDialog> OpenDialog1;
    // The file error box while it is shown.
    QPointer<QMessageBox> ErrorMessage;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PrepareTable(QTableWidget* table);
    bool AppendCommand(QTableWidget* table, const TComposedCommand& command);
    void Renumber(QTableWidget* table);
    // Sends a command with data 0 whose answer becomes a result row.
    void SendDirect(TCOMMANDS_CMD_Type command);

    // The tables the last requests were made from: their answers go there.
    QPointer<QTableWidget> FResultTable;
    QPointer<QTableWidget> FReadTable;
    // The row a drag by the number cell started from, and its table.
    QPointer<QTableWidget> FDragTable;
    int FDragFrom = -1;
};

// Hands the SET_MODE command of the dialog to the program editor's table and
// to the direct control window, whichever of them exists at the time.
void ConnectSetModeToMotionWindows(TFormCmdMotorParameters* dialog);

extern QPointer<TFormLoadProgram> FormLoadProgram;
