#pragma once

#include "link/LinkRequest.h"
#include "motion/CommandPanelValues.h"
#include "motion/PanelCommands.h"
#include "motion/ProgramEditorEdits.h"
#include "motion/ProgramTab.h"
#include "motion/SeveralWrite.h"
#include "motion/windows/MotionWindow.h"
#include "protocol/CommandCodes.h"

#include <QPointer>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QKeyEvent;
class QComboBox;
class QDialog;
class QListWidget;
class QTimer;
class TMotionPreview;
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
// read back, started, saved to a file and loaded again. Each table shows the
// rows of its tab (TProgramTab), which every action reads and changes; cell 0
// holds a command row's number, "del" for a row taken out of the program, or
// nothing for a result row. A request's answer goes to the table it was made
// from. Closing only hides the window. The motion preview,
// a window of its own, follows the active table; a program may be written to
// the same memory of several controllers at once. Verify compares a memory
// read back with the active table; every change of a table is an undo step of
// its tab; rows go to and come from the clipboard as program-file lines; a
// tab changed since it was loaded, saved or read is marked, closing asks to
// save it, and the tabs are kept across a restart (ProgramEditorEdits).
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

    // Editing: a click toggles "del" on a command row; a row dragged by its
    // number cell moves; both renumber the command rows.
    void ProgTable1Click(QTableWidget* table, int row);
    void MoveRow(QTableWidget* table, int from, int to);
    // The row counter of a table: the number the next appended row gets.
    int RowCounter(const QTableWidget* table) const;

    void WriteProgToController();
    // Opens the list of connected controllers to write the active table to.
    void WriteProgToControllers();
    // Writes the active table to the selected memory of `targets`, one after
    // the other; false, and nothing sent, when a row of the table fails the
    // write or another such write is under way.
    bool WriteProgToTargets(const std::vector<TSeveralTarget>& targets);
    bool WritingToSeveral() const { return FSeveral.Active(); }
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

    // Verify: reads the chosen memory back and compares it with the active
    // table; the result row and the marks of differing rows go to that table.
    void VerifyProgram();
    // The marked rows of the last verify of a table (its differing rows).
    std::vector<int> VerifyMarkedRows(QTableWidget* table) const;

    // Undo and redo of the active table's changes (per tab).
    void Undo();
    void Redo();
    // The tab a table shows; null for a table that is none of the editor's.
    TProgramTab* Tab(const QTableWidget* table);
    // The rows of a table's tab, and the tab set to rows without an undo step.
    TEditorRows RowsOf(const QTableWidget* table) const;
    void PutRows(QTableWidget* table, const TEditorRows& rows);

    // The clipboard: the selected rows as program-file lines; a paste goes
    // in before the first selected row (at the end without one), whole or
    // not at all.
    std::set<int> SelectedRows(QTableWidget* table) const;
    void SelectRows(QTableWidget* table, const std::set<int>& rows);
    void CopyRows();
    void CutRows();
    bool PasteText(QTableWidget* table, const std::string& text);
    void PasteRows();
    void DeleteSelectedRows();
    void MoveSelectedRows(bool up);

    // Unsaved work: the tables changed since loaded, saved or read.
    bool Unsaved(QTableWidget* table);
    std::vector<QTableWidget*> UnsavedTables();
    // Asks whether to save the unsaved tabs before the editor or the station
    // closes; true when it asked (then `close` runs once the operator let the
    // close go on), false when nothing needed asking.
    bool AskBeforeClose(std::function<void()> close);
    void CloseForm() override;
    // The file of the station's data folder the tabs are kept in, and the
    // tabs written there and read back.
    static std::filesystem::path KeptTabsFile();
    void KeepTabs();
    void RestoreTabs();

    void ShowPreview(bool on);
    // The table row the write would stop at, marked; -1 for none.
    int MarkedRow() const { return FMarkedRow; }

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
    TWhiteButton* BtnWriteSeveral;
    TWhiteButton* BtnVerify;
    TWhiteButton* BtnUndo;
    TWhiteButton* BtnRedo;
    // The entries of the tables' context menu.
    QAction* ActCopy;
    QAction* ActCut;
    QAction* ActPaste;
    QAction* ActDelete;
    QCheckBox* ChkVerifyAfterWrite;
    QCheckBox* ChkPreview;
    TMotionPreview* Preview;
    // The controllers to write to, while their list is shown.
    QPointer<QDialog> SeveralDialog;
    QPointer<QListWidget> SeveralTargets;
    QPointer<QFileDialog> SaveDialog1;
    QPointer<QFileDialog> OpenDialog1;
    // The file error box while it is shown.
    QPointer<QMessageBox> ErrorMessage;
    // The question about unsaved tabs while it is shown.
    QPointer<QMessageBox> UnsavedQuestion;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // A change of a table's rows, one undo step named by the text `name`.
    void Change(QTableWidget* table, int name, TEditorRows rows, bool toEnd = false);
    // The table shows its tab's rows again (at its end when `toEnd`): each
    // cell made from its row in the current language, the verify marks.
    void Show(QTableWidget* table, bool toEnd = false);
    // The row of a command the panel composed; none, after telling why, when
    // its data is refused.
    std::optional<TEditorRow> CommandRow(const TComposedCommand& command);
    // Undo and Redo enabled only when they can act, their tips naming the step.
    void ShowUndoSteps();
    // After a change: the tab's caption, the kept tabs.
    void Changed(QTableWidget* table);
    void MarkSaved(QTableWidget* table);
    // The verify of `table`'s rows `rows` against words read back: its result
    // row (named by `name` when not empty) and its marks.
    void ShowVerify(QTableWidget* table, const TEditorRows& rows,
                    const std::vector<std::uint32_t>& words, const std::string& name);
    TRequestCompletion VerifyInto(QTableWidget* table, TEditorRows rows, std::string name);
    // The writer of a write to several: writes, then verifies when asked to.
    bool WriteAndVerify(const TControllerId& controller, std::uint8_t memory,
                        std::span<const std::uint32_t> words, TRequestCompletion done);
    bool TableKey(QTableWidget* table, QKeyEvent* key, bool overrideOnly);
    void PrepareTable(QTableWidget* table);
    bool AppendCommand(QTableWidget* table, const TComposedCommand& command);
    // Sends a command with data 0 whose answer becomes a result row.
    void SendDirect(TCOMMANDS_CMD_Type command);
    // The words of the active table for a write; nothing, after telling the
    // operator why, when they cannot be written.
    std::optional<std::vector<std::uint32_t>> ProgramToWrite(QTableWidget* table);
    // The completion of a request made from `table`: its answer goes there,
    // or to the active table once that one was removed.
    TRequestCompletion IntoTable(QTableWidget* table);
    QTableWidget* TableOrActive(const QPointer<QTableWidget>& table) const;
    void AppendResultRow(QTableWidget* table, const TResultRowCells& cells);

    // The row a drag by the number cell started from, and its table.
    QPointer<QTableWidget> FDragTable;
    int FDragFrom = -1;

    // The preview is fed once per turn of the event loop, whatever changed.
    void SchedulePreview();
    // Beside the editor, on its screen.
    void PlacePreview();
    void FeedPreview();
    void MarkStopRow();
    QTimer* FPreviewFeed;
    QPointer<QTableWidget> FPreviewTable;
    std::vector<int> FPreviewRows;
    QPointer<QTableWidget> FMarkedTable;
    int FMarkedRow = -1;

    // The tab of each table: the rows the table shows.
    std::map<const QTableWidget*, TProgramTab> FTabs;
    Qt::KeyboardModifiers FClickModifiers;
    bool FCloseAnswered = false;
    bool FRestoring = false;
    QTimer* FKeep;
    // The table and its rows of the write to several under way.
    QPointer<QTableWidget> FSeveralTable;
    TEditorRows FSeveralRows;
    std::vector<TSeveralTarget> FSeveralTargets;

    TSeveralWrite FSeveral;
    TCallerLife FLife;
};

// Appends the SET_MODE dialog's Add to the program editor's table, and lets
// its send button reach direct control's controller.
void ConnectSetModeToMotionWindows(TFormCmdMotorParameters* dialog);

extern QPointer<TFormLoadProgram> FormLoadProgram;
