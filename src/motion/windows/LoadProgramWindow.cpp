/*
 * Runs the program editor window: tabs of command tables that can be edited, saved, loaded,
 * written to a controller's memory, read back and verified. Each tab's rows live in the
 * TProgramTab held for its table in FTabs, and the table widget is only a picture of them, redrawn
 * by Show with one empty row at the end. An edit copies the rows with RowsOf, alters the copy and
 * hands it to Change, which records a named step, redraws and calls Changed. Answers from
 * controllers arrive later through completions that add rows to a tab. Changes also feed the
 * motion preview and a delayed save of all tabs.
 */
#include "motion/windows/LoadProgramWindow.h"

#include "base/Lang.h"
#include "base/TextFile.h"
#include "base/TextNumbers.h"
#include "base/WindowPlace.h"
#include "core/CommonDatas.h"
#include "core/DecimalSeparator.h"
#include "devices/windows/CmdMotorParametersWindow.h"
#include "devices/windows/ControllerParametersWindow.h"
#include "link/ControllerLink.h"
#include "link/LinkManager.h"
#include "link/Log.h"
#include "model/ProgramWords.h"
#include "motion/DirectControlRules.h"
#include "motion/ProgramEditorRules.h"
#include "motion/ProgramFile.h"
#include "motion/ProgramFileLines.h"
#include "motion/ProgramVerify.h"
#include "motion/windows/CommandPanel.h"
#include "motion/windows/CommandTables.h"
#include "motion/windows/ControllerStateDisplay.h"
#include "motion/windows/DirectControlWindow.h"
#include "motion/windows/EditorMessages.h"
#include "motion/windows/MotionPreview.h"
#include "motion/windows/ProgramFileDialogs.h"
#include "protocol/CommandCatalogue.h"
#include "protocol/LogStatus.h"
#include "protocol/Requests.h"
#include "ui/Buttons.h"
#include "ui/LangText.h"
#include "ui/WindowOpener.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

// Null while no editor exists, and null again once the window is destroyed, so code that reaches
// the editor from outside tests it first, as ConnectSetModeToMotionWindows does.
QPointer<TFormLoadProgram> FormLoadProgram;

namespace {

// One column for each cell of a TEditorRow, in the order its initialisers use: number, command,
// scaled value, parameter, code.
constexpr int Columns = 5;

// The rows of a table above its trailing empty row.
int ContentRows(const QTableWidget* table) {
    // Show sets the widget to the tab's row count plus one, so this equals the size of RowsOf for
    // the same table: 4 widget rows are 3 program rows. A table with no rows at all gives 0, not
    // -1.
    return std::max(0, table->rowCount() - 1);
}

// The two marks have different sources: the stop row is coloured by MarkStopRow from the preview's
// result, the differing rows by Show from the marks kept in the tab.
const QColor StopRowColour(255, 190, 190);
const QColor VerifyDifferenceColour(255, 230, 150);

} // namespace

// Construction order matters. The actions and buttons come before the first table is prepared, the
// panel, state display and preview come before translate(), which touches them all, and
// RestoreTabs() comes last because it needs the table callbacks set at the start. FSeveral is
// given WriteAndVerify as its way to write, so the check box for verifying also governs a write to
// several controllers.
TFormLoadProgram::TFormLoadProgram()
    : TMotionWindow(QStringLiteral("Load Program Control Mode")), FPreviewFeed(new QTimer(this)),
      FKeep(new QTimer(this)),
      FSeveral(Lang, [this](const TControllerId& controller, std::uint8_t memory,
                            std::span<const std::uint32_t> words, TRequestCompletion done) {
          return WriteAndVerify(controller, memory, words, std::move(done));
      }) {
    setObjectName(QStringLiteral("FormLoadProgram"));
    SetTitleText(TextTitleProgramEditor);
    FPreviewFeed->setSingleShot(true);
    // An interval of 0 runs the feed once control is back in the event loop. Redrawing a table
    // emits a change for each cell it sets, and the single-shot timer folds them into one
    // computation.
    FPreviewFeed->setInterval(0);
    connect(FPreviewFeed, &QTimer::timeout, this, [this] { FeedPreview(); });

    auto* middle = new QHBoxLayout();
    auto* left = new QVBoxLayout();
    Tables = new TCommandTables(FBody, Columns);
    Tables->TabCaption = [](int number) {
        return Text(89) + QLatin1Char(' ') + QString::number(number);
    };
    // Called for tables made from here on. The table already made by the constructor of Tables
    // misses it, so it is prepared by hand further down.
    Tables->TableMade = [this](QTableWidget* table) { PrepareTable(table); };
    Tables->Unsaved = [this](QTableWidget* table) { return Unsaved(table); };
    FKeep->setSingleShot(true);
    // Each start() begins the 200 ms anew, so a run of quick edits is written once, after the last
    // of them. The destructor writes at once if this timer is still running.
    FKeep->setInterval(200);
    connect(FKeep, &QTimer::timeout, this, [this] { KeepTabs(); });
    left->addWidget(Tables, 1);

    // Three rows of buttons under the tables: the program, its memory, the
    // controller; in one row they would make the window wider than a laptop's
    // screen.
    auto* programButtons = new QHBoxLayout();
    BtnEndProg = White(FBody, "BtnEndProg", 110, [this] { EndOfProgram(); });
    BtnClear = White(FBody, "BtnClear", 110, [this] { ClearCommandTable(); });
    BtnSave = White(FBody, "BtnSave", 80, [this] { SaveProgToFile(); });
    BtnLoad = White(FBody, "BtnLoad", 80, [this] { LoadProgFromFile(); });
    BtnParametersCommand =
        White(FBody, "BtnParametersCommand", 100, [this] { CommandAddCMDMotorParameters(); });
    for (QWidget* widget : std::initializer_list<QWidget*>{BtnEndProg, BtnClear, BtnSave, BtnLoad,
                                                           BtnParametersCommand})
        programButtons->addWidget(widget);
    programButtons->addStretch();
    left->addLayout(programButtons);
    auto* memoryButtons = new QHBoxLayout();
    BtnWrite = White(FBody, "BtnWrite", 80, [this] { WriteProgToController(); });
    BtnWriteSeveral = White(FBody, "BtnWriteSeveral", 110, [this] { WriteProgToControllers(); });
    BtnRead = White(FBody, "BtnRead", 80, [this] { ReadProgFromController(); });
    BtnStartProg = White(FBody, "BtnStartProg", 100, [this] { StartProgramFromMem(); });
    BtnStopProg = White(FBody, "BtnStopProg", 80, [this] { StopProgram(); });
    BtnDeenergize = White(FBody, "BtnDeenergize", 100, [this] { HardStopController(); });
    BtnVerify = White(FBody, "BtnVerify", 80, [this] { VerifyProgram(); });
    BtnUndo = White(FBody, "BtnUndo", 80, [this] { Undo(); });
    BtnRedo = White(FBody, "BtnRedo", 80, [this] { Redo(); });
    // The clipboard and Delete, in every table's context menu as well as on its keys.
    const auto action = [this](const char* name, const std::function<void()>& run) {
        // The actions get no shortcut of their own. TableKey handles the keys, and the key names
        // shown in the menu are plain text added in translate().
        auto* made = new QAction(this);
        made->setObjectName(QString::fromLatin1(name));
        connect(made, &QAction::triggered, this, run);
        return made;
    };
    ActCopy = action("ActCopy", [this] { CopyRows(); });
    ActCut = action("ActCut", [this] { CutRows(); });
    ActPaste = action("ActPaste", [this] { PasteRows(); });
    ActDelete = action("ActDelete", [this] { DeleteSelectedRows(); });
    ChkVerifyAfterWrite = new QCheckBox(FBody);
    ChkVerifyAfterWrite->setObjectName(QStringLiteral("ChkVerifyAfterWrite"));
    // A setting of the station's own, not one of the panel's values.
    ChkVerifyAfterWrite->setChecked(CommonDatas->VerifyAfterWrite);
    connect(ChkVerifyAfterWrite, &QCheckBox::toggled, this,
            [](bool on) { CommonDatas->VerifyAfterWrite = on; });
    for (QWidget* widget :
         std::initializer_list<QWidget*>{CbxProgNum, BtnWrite, BtnWriteSeveral, BtnRead, BtnVerify})
        memoryButtons->addWidget(widget);
    memoryButtons->addStretch();
    left->addLayout(memoryButtons);
    auto* controllerButtons = new QHBoxLayout();
    for (QWidget* widget :
         std::initializer_list<QWidget*>{BtnStartProg, BtnStopProg, BtnDeenergize})
        controllerButtons->addWidget(widget);
    controllerButtons->addStretch();
    for (QWidget* widget : std::initializer_list<QWidget*>{BtnUndo, BtnRedo})
        controllerButtons->addWidget(widget);
    left->addLayout(controllerButtons);
    // Under the rows of buttons: whether every write is verified.
    auto* verifyRow = new QHBoxLayout();
    verifyRow->addWidget(ChkVerifyAfterWrite);
    verifyRow->addStretch();
    left->addLayout(verifyRow);
    middle->addLayout(left, 1);

    auto* right = new QVBoxLayout();
    auto* rightButtons = new QHBoxLayout();
    BtnToDCMode = White(FBody, "BtnToDCMode", 50, [this] { GoToDirectControlForm(); });
    BtnToDCMode->SetCaption(QStringLiteral("DC"));
    rightButtons->addWidget(BtnChangeControllerParameters);
    ChkPreview = new QCheckBox(FBody);
    ChkPreview->setObjectName(QStringLiteral("ChkPreview"));
    connect(ChkPreview, &QCheckBox::toggled, this, [this](bool on) { ShowPreview(on); });
    rightButtons->addWidget(ChkPreview);
    rightButtons->addStretch();
    rightButtons->addWidget(BtnToDCMode);
    right->addLayout(rightButtons);
    Panel = new TCommandPanel(FBody, TPanelWindow::ProgramEditor);
    // The composed command whole: a refused value is named by its field.
    Panel->Sink = [this](const TComposedCommand& command, bool) {
        // A null table means the tab that is active when the command is composed, not the one
        // active when the panel was made.
        AppendCommand(nullptr, command);
    };
    right->addWidget(Scrolled(Panel), 1);
    middle->addLayout(right);
    FBodyLayout->addLayout(middle, 1);

    State = new TControllerStateDisplay(FBody, *Panel, true);
    FBodyLayout->addWidget(State->PanelPowerStepStatus);

    // GET_STATUS_AND_CLR rides on the first tab.
    btnGetStatusAndClear = new QToolButton();
    btnGetStatusAndClear->setObjectName(QStringLiteral("btnGetStatusAndClear"));
    // Needs ActCopy, ActCut, ActPaste and ActDelete to exist, since PrepareTable puts them into
    // the table's context menu.
    if (QTableWidget* first = Tables->Table(1)) {
        first->parentWidget()->layout()->addWidget(btnGetStatusAndClear);
        PrepareTable(first);
    }
    connect(btnGetStatusAndClear, &QToolButton::clicked, this,
            [this] { btnGetStatusAndClearClick(); });

    // A tool window of the editor, beside it: the editor keeps its layout,
    // and the preview stays above it.
    Preview = new TMotionPreview(this);
    Preview->setObjectName(QStringLiteral("MotionPreview"));
    Preview->setWindowFlags(Qt::Tool);
    Preview->resize(520, 380);
    // Lets eventFilter see the preview being closed by its own window frame and untick the check
    // box.
    Preview->installEventFilter(this);
    // The feed and its result are separate steps: FeedPreview hands over the rows, and the stop
    // row is marked only when the preview reports that it has computed.
    connect(Preview, &TMotionPreview::Computed, this, [this] { MarkStopRow(); });
    // The undo and redo buttons speak of the active tab alone, so a change of tab must refresh
    // them as well as the preview.
    connect(Tables->PageControl1, &QTabWidget::currentChanged, this, [this] {
        SchedulePreview();
        ShowUndoSteps();
    });
    connect(CbxProgNum, &QComboBox::currentIndexChanged, this, [this] { SchedulePreview(); });

    translate();
    CbxProgNum->setCurrentIndex(0);
    ReadSavedParameters();
    RestoreTabs();
    // The tabs are kept across a restart: every change, a new or removed tab
    // and the memory chosen are written soon after.
    connect(Tables->PageControl1, &QTabWidget::currentChanged, this, [this] {
        if (!FRestoring)
            FKeep->start();
    });
    connect(CbxProgNum, &QComboBox::currentIndexChanged, this, [this] {
        if (!FRestoring)
            FKeep->start();
    });
}

// The order matters: a pending save is written first, while the tabs and tables are still whole.
// Then each callback, connection and event filter that leads back here is cut, because the child
// widgets are destroyed by the base class after members such as FTabs are gone.
TFormLoadProgram::~TFormLoadProgram() {
    if (FKeep->isActive())
        KeepTabs();
    // The callback captures this window, and Tables lives on until the base class destroys its
    // children.
    Tables->Unsaved = nullptr;
    // The children outlive this part of the window: their last signals and
    // events must not reach it.
    Preview->removeEventFilter(this);
    disconnect(Preview, nullptr, this, nullptr);
    disconnect(Tables->PageControl1, nullptr, this, nullptr);
    disconnect(CbxProgNum, nullptr, this, nullptr);
    for (QTableWidget* table : Tables->findChildren<QTableWidget*>()) {
        // The model needs its own disconnect: PrepareTable connects rows and data signals from the
        // model, and the destroyed and cellClicked signals from the table.
        disconnect(table->model(), nullptr, this, nullptr);
        disconnect(table, nullptr, this, nullptr);
        table->viewport()->removeEventFilter(this);
        table->removeEventFilter(this);
    }
}

// Registers a table with the editor. A table that has not passed through here has no entry in
// FTabs: RowsOf then gives no rows and Tab gives null, which Change, PutRows and AppendResultRow
// do not test for.
void TFormLoadProgram::PrepareTable(QTableWidget* table) {
    // Indexing creates the empty tab entry, which must exist before any row is put into the table.
    FTabs[table];
    // Mouse events of a table arrive at its viewport and key events at the table itself, so the
    // filter is installed on both.
    table->viewport()->installEventFilter(this);
    // The keys of undo, the clipboard, "del" and moving rows.
    table->installEventFilter(this);
    // With this policy Qt builds the context menu from the actions added to the widget.
    table->setContextMenuPolicy(Qt::ActionsContextMenu);
    table->addActions({ActCopy, ActCut, ActPaste, ActDelete});
    // The map is keyed by the table's address, so the entry must go with the table. Otherwise a
    // later table at the same address would take over the old rows.
    connect(table, &QObject::destroyed, this, [this, table] { FTabs.erase(table); });
    connect(table, &QTableWidget::cellClicked, this,
            [this, table](int row, int) { ProgTable1Click(table, row); });
    // Every change of the rows reaches the preview; the mark of the stop row does not.
    const QAbstractItemModel* model = table->model();
    const auto schedule = [this] { SchedulePreview(); };
    connect(model, &QAbstractItemModel::rowsInserted, this, schedule);
    connect(model, &QAbstractItemModel::rowsRemoved, this, schedule);
    connect(model, &QAbstractItemModel::rowsMoved, this, schedule);
    connect(model, &QAbstractItemModel::modelReset, this, schedule);
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
                // Without this test the preview would feed itself: MarkStopRow sets a background,
                // the model reports a change, the preview is fed again and its result calls
                // MarkStopRow once more. A change that carries any other role still schedules a
                // feed.
                if (roles != QList<int>{Qt::BackgroundRole})
                    SchedulePreview();
            });
}

// --- the motion preview ---

void TFormLoadProgram::ShowPreview(bool on) {
    // ShowPreview is also called from hideEvent and eventFilter, where the box does not yet agree
    // with the state asked for. The blocker keeps setChecked from calling back into this method
    // through toggled.
    if (ChkPreview->isChecked() != on) {
        const QSignalBlocker quiet(ChkPreview);
        ChkPreview->setChecked(on);
    }
    // A preview that is already open keeps the place the operator gave it. It is only raised and
    // fed again.
    if (on) {
        // Placed again once shown: only then does its frame have a size.
        const bool opening = !Preview->isVisible();
        if (opening)
            PlacePreview();
        Preview->show();
        if (opening)
            PlacePreview();
        Preview->raise();
        FeedPreview();
    } else {
        // Drops a feed that is still waiting. The box is already unticked here, so the Hide event
        // caused by hide() does not make eventFilter call this method again. MarkStopRow runs
        // after the hide, because it clears the mark only when it finds the preview invisible.
        FPreviewFeed->stop();
        Preview->hide();
        MarkStopRow();
    }
}

// Puts the preview beside the editor within the free area of the editor's screen. PlaceBeside
// reckons with outer sizes while resize() takes the inner one, so the frame is added before and
// taken off after. With a frame of 16 by 39, a preview of 520 by 380 is placed as 536 by 419, and
// if that size comes back it is resized to 520 by 380 again.
void TFormLoadProgram::PlacePreview() {
    const QScreen* where = screen();
    if (!where)
        return;
    const QRect area = where->availableGeometry();
    const QRect editor = frameGeometry();
    // The preview's own frame, from the windowing system, around its size.
    const QSize frame = Preview->frameGeometry().size() - Preview->size();
    const TWindowPlace place = PlaceBeside(
        {editor.x(), editor.y(), editor.width(), editor.height()}, Preview->width() + frame.width(),
        Preview->height() + frame.height(), {area.x(), area.y(), area.width(), area.height()});
    Preview->move(place.X, place.Y);
    Preview->resize(place.Width - frame.width(), place.Height - frame.height());
}

// Does nothing while the preview is hidden. No change is lost by that, because ShowPreview feeds
// the current rows when it opens.
void TFormLoadProgram::SchedulePreview() {
    if (Preview && Preview->isVisible())
        FPreviewFeed->start();
}

// Hands the active tab's program to the preview and remembers which table and rows it was made
// from, so that MarkStopRow can translate the answer back to a row of the table.
void TFormLoadProgram::FeedPreview() {
    // The active table runs as the selected memory; the editor knows no
    // other memory's program, so the others stay empty.
    const int memory = std::clamp(CbxProgNum->currentIndex(), 0, ProgramMemories - 1);
    TPreviewMemories memories;
    FPreviewTable = Tables->ActiveTable();
    FPreviewRows.clear();
    if (FPreviewTable) {
        TPreviewTableRows rows = PreviewRowsOfTable(Tab(FPreviewTable)->ProgramRows());
        memories[static_cast<std::size_t>(memory)] = std::move(rows.Rows);
        // Entry i is the table row behind preview row i. The two can differ, because the preview
        // may hold fewer rows than the table: with entries 0, 2, 3 a stop at preview row 1 marks
        // table row 2.
        FPreviewRows = std::move(rows.TableRows);
    }
    Preview->SetRows(memories, memory);
}

// Moves the stop mark to where the last computation says the motion ends. It first turns the
// preview's row into a table row, then clears the old mark, then sets the new one. With the
// preview hidden, no stop row or an index outside FPreviewRows the row stays -1, and the method
// only clears.
void TFormLoadProgram::MarkStopRow() {
    const auto& stop = Preview->Preview().StopRow;
    int row = -1;
    if (Preview->isVisible() && FPreviewTable && stop && *stop >= 0 &&
        static_cast<std::size_t>(*stop) < FPreviewRows.size())
        row = FPreviewRows[static_cast<std::size_t>(*stop)];
    // A marked row may have been dragged elsewhere since: every row is cleared.
    if (FMarkedTable)
        for (int r = 0; r < FMarkedTable->rowCount(); ++r)
            for (int column = 0; column < FMarkedTable->columnCount(); ++column)
                if (QTableWidgetItem* item = FMarkedTable->item(r, column);
                    item && item->background().style() != Qt::NoBrush)
                    item->setBackground(QBrush());
    // Remembered so that the next call clears this table even if another tab has been fed to the
    // preview by then.
    FMarkedTable = row >= 0 ? FPreviewTable : nullptr;
    FMarkedRow = row;
    if (FMarkedTable)
        for (int column = 0; column < FMarkedTable->columnCount(); ++column)
            if (QTableWidgetItem* item = FMarkedTable->item(row, column))
                item->setBackground(StopRowColour);
}

// The preview is a window of its own, so it is closed along with the editor and its box unticked.
// When the editor is shown again the preview stays closed until it is asked for.
void TFormLoadProgram::hideEvent(QHideEvent* event) {
    TMotionWindow::hideEvent(event);
    if (Preview && Preview->isVisible())
        ShowPreview(false);
}

// Sets every text anew after a change of language. Numbers such as 87 are entries of the language
// table read by Text(). FitCaption follows each SetCaption because the width needed depends on the
// new text, and FitToTexts comes last, when all the texts are in place.
void TFormLoadProgram::translate() {
    TChromeWindow::translate();
    LblHeading->setText(Text(85));
    Tables->TranslateHeaders();
    const std::pair<TWhiteButton*, int> captions[] = {
        {BtnChangeControllerParameters, 80},
        {BtnWrite, 87},
        {BtnRead, 88},
        {BtnEndProg, 86},
        {BtnStartProg, 47},
        {BtnStopProg, 49},
        {BtnDeenergize, 92},
        {BtnClear, 46},
        {BtnSave, 90},
        {BtnLoad, 91},
        {BtnParametersCommand, 287},
    };
    for (const auto& [button, text] : captions) {
        // Sets the caption before fitting: FitCaption works on the button as it stands, with 70
        // passed alike for all of them.
        button->SetCaption(Text(text));
        FitCaption(button, 70);
    }
    BtnWriteSeveral->SetCaption(Text(TextWriteToSeveral));
    FitCaption(BtnWriteSeveral, 70);
    for (const auto& [button, text] : std::initializer_list<std::pair<TWhiteButton*, int>>{
             {BtnVerify, TextVerify}, {BtnUndo, TextUndo}, {BtnRedo, TextRedo}}) {
        button->SetCaption(Text(text));
        FitCaption(button, 70);
    }
    ChkVerifyAfterWrite->setText(Text(TextVerifyAfterWrite));
    // The keys beside the entries of the context menu.
    for (const auto& [entry, text, keys] :
         std::initializer_list<std::tuple<QAction*, int, QKeySequence>>{
             {ActCopy, TextCopy, QKeySequence::Copy},
             {ActCut, TextCut, QKeySequence::Cut},
             {ActPaste, TextPaste, QKeySequence::Paste},
             {ActDelete, TextDelete, QKeySequence(Qt::Key_Delete)}})
        entry->setText(Text(text) + QLatin1Char('\t') + keys.toString(QKeySequence::NativeText));
    // The tips of undo and redo contain the translated caption, so they are built again too. The
    // step's name in them was fixed in the language in use when the step was made.
    ShowUndoSteps();
    ChkPreview->setText(Text(TextMotionPreview));
    Preview->translate();
    TranslateMemoryItems();
    btnGetStatusAndClear->setText(
        QString::fromStdString(GetCommandText(CMD_PowerSTEP01_GET_STATUS_AND_CLR)));
    Panel->translate();
    State->translate();
    ShowControllerLabel();
    // Every row shown again in the new language.
    for (QTableWidget* table : Tables->Tables())
        Show(table);
    FitToTexts();
}

// The path is relative to the working directory. Without the file the panel keeps the values it
// has. With it, the panel's present values are the starting point that the saved ones are read
// over.
void TFormLoadProgram::ReadSavedParameters() {
    const auto file = ReadTextFile(std::filesystem::current_path() / "data" / "settings.txt");
    if (!file)
        return;
    TCommandPanelValues values = Panel->Values();
    ReadSavedPanelParameters(TPanelWindow::ProgramEditor, file->Lines, values);
    Panel->SetValues(values);
}

TCommandPanelValues TFormLoadProgram::PanelValues() const {
    return Panel->Values();
}

// --- the table ---

int TFormLoadProgram::RowCounter(const QTableWidget* table) const {
    const auto found = FTabs.find(table);
    return found == FTabs.end() ? 0 : found->second.RowCounter();
}

void TFormLoadProgram::AddLanCommandToTable(TCOMMANDS_CMD_Type Command_Code,
                                            const std::string& CMD_Text_Param, bool NeedScale) {
    // The table is looked for only after the parameter has been checked.
    AppendCommand(nullptr, {Command_Code, CMD_Text_Param, NeedScale});
}

// Turns a composed command into the cells of a row, or shows why its value is refused and returns
// nothing. The scale is that of the selected controller, so the same command can give another
// scaled cell when another controller is selected. With none selected the conversion gets no
// scale, and the message falls back to 1.
std::optional<TEditorRow> TFormLoadProgram::CommandRow(const TComposedCommand& command) {
    const auto selected = SelectedController();
    const auto scale = selected ? std::optional(selected->scale) : std::nullopt;
    const auto converted = EditorCommandRowCells(command, scale, LocaleDecimalSeparator());
    if (const TDataFault* fault = std::get_if<TDataFault>(&converted)) {
        ShowMessage(
            QString::fromStdString(CommandDataMessage(command, *fault, scale.value_or(1), Lang)));
        return std::nullopt;
    }
    const TCommandRowCells& cells = std::get<TCommandRowCells>(converted);
    // The number "0" is a placeholder. AppendCommand overwrites it with the table's counter, and
    // LoadFileIntoTable renumbers the whole table.
    return TEditorRow{"0", cells.Command, cells.Scaled, cells.Param, cells.Code};
}

// Returns true only if a row was added. The conversion runs before the table is looked at, so a
// refused value is reported even when there is no tab to add it to.
bool TFormLoadProgram::AppendCommand(QTableWidget* table, const TComposedCommand& command) {
    auto row = CommandRow(command);
    if (!table)
        table = Tables->ActiveTable();
    if (!row || !table)
        return false;
    // The counter is read before the row is added, so it is the number the new row takes.
    row->Number = std::to_string(RowCounter(table));
    TEditorRows rows = RowsOf(table);
    rows.push_back(std::move(*row));
    Change(table, TextStepAppend, std::move(rows), true);
    return true;
}

// A plain click on a row toggles its number cell and numbers the rest again, as one undo step. The
// trailing empty row has no entry in the rows, so it must be turned away before rows[row] is
// reached.
void TFormLoadProgram::ProgTable1Click(QTableWidget* table, int row) {
    if (!table || row < 0 || row >= ContentRows(table))
        return; // the trailing empty row
    // A click with Shift or Ctrl only selects.
    if (FClickModifiers & (Qt::ShiftModifier | Qt::ControlModifier))
        return;
    TEditorRows rows = RowsOf(table);
    // A reference into the local copy. Nothing shows in the table until Change is given the rows.
    std::string& number = rows[static_cast<std::size_t>(row)].Number;
    number = ToggledNumberCell(number);
    RenumberEditorRows(rows);
    Change(table, TextStepToggle, std::move(rows));
}

// Here "to" is the place the row has after the move, since it is taken out before it is put back.
// With A B C D, from 1 to 3 gives A C D B, and from 3 to 1 gives A D B C.
void TFormLoadProgram::MoveRow(QTableWidget* table, int from, int to) {
    TEditorRows rows = RowsOf(table);
    const int last = static_cast<int>(rows.size());
    if (from == to || from < 0 || from >= last || to < 0 || to > last)
        return; // the trailing empty row does not move
    // Dropped on the empty row's place: it goes above, the empty row stays last.
    to = std::min(to, last - 1);
    // With 4 rows the empty row has index 4, so a drop there becomes 3, the last place left once
    // the moved row has been taken out.
    TEditorRow moved = std::move(rows[static_cast<std::size_t>(from)]);
    rows.erase(rows.begin() + from);
    rows.insert(rows.begin() + to, std::move(moved));
    RenumberEditorRows(rows);
    Change(table, TextStepMove, std::move(rows));
}

// Serves three kinds of watched objects: the preview for its closing, the tables for keys and
// their viewports for the mouse. Returning true keeps the event from its target. False, or the
// base class's answer, lets it go on.
bool TFormLoadProgram::eventFilter(QObject* watched, QEvent* event) {
    // The preview's own window closed: the check box follows.
    if (watched == Preview && event->type() == QEvent::Hide && ChkPreview->isChecked()) {
        // The box is still ticked only when the preview was closed from outside. A hide by
        // ShowPreview has unticked it before, so this does not run twice.
        ShowPreview(false);
        return false;
    }
    // Qt sends ShortcutOverride ahead of the key press to ask whether the focused widget wants the
    // key itself. TableKey claims it then and acts only on the KeyPress that follows.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)
        if (auto* table = qobject_cast<QTableWidget*>(watched))
            if (TableKey(table, static_cast<QKeyEvent*>(event),
                         event->type() == QEvent::ShortcutOverride))
                return true;
    // The cellClicked signal carries no modifiers, so they are noted at the press for
    // ProgTable1Click, which runs on the release.
    if (event->type() == QEvent::MouseButtonPress && qobject_cast<QTableWidget*>(watched->parent()))
        FClickModifiers = static_cast<QMouseEvent*>(event)->modifiers();
    // A row dragged by its number cell moves to the row it is dropped on.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease) {
        auto* table = qobject_cast<QTableWidget*>(watched->parent());
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (table && mouse->button() == Qt::LeftButton) {
            const QModelIndex index = table->indexAt(mouse->position().toPoint());
            if (event->type() == QEvent::MouseButtonPress) {
                // Only a press in column 0 can begin a drag. A press in another column clears
                // FDragTable, so that its release moves nothing.
                FDragTable = index.isValid() && index.column() == 0 ? table : nullptr;
                FDragFrom = index.isValid() ? index.row() : -1;
            } else if (FDragTable == table && FDragFrom >= 0) {
                // Below the last row counts as the last row.
                const int to = index.isValid() ? index.row() : table->rowCount() - 1;
                // Copied out before the state is reset, because the state must be clear whether or
                // not a move follows.
                const int from = FDragFrom;
                FDragTable = nullptr;
                FDragFrom = -1;
                // A release on the row it began on is an ordinary click and passes on, so that
                // cellClicked can toggle the row. A release elsewhere is used up by the move.
                if (to != from) {
                    MoveRow(table, from, to);
                    return true;
                }
            }
        }
    }
    return TChromeWindow::eventFilter(watched, event);
}

// Clearing is a Change to no rows, so it is an undo step like any other edit.
void TFormLoadProgram::ClearCommandTable() {
    if (QTableWidget* table = Tables->ActiveTable())
        Change(table, TextStepClear, {});
}

void TFormLoadProgram::EndOfProgram() {
    AddLanCommandToTable(CMD_PowerSTEP01_END, "0", false);
}

// --- the controller ---

QTableWidget* TFormLoadProgram::TableOrActive(const QPointer<QTableWidget>& table) const {
    return table ? table.data() : Tables->ActiveTable();
}

// Adds a line that reports an outcome and is no command: its number, scaled and parameter cells
// are empty. It goes through AppendResult rather than Change and gives no step name. The view
// scrolls to the end to show it.
void TFormLoadProgram::AppendResultRow(QTableWidget* table, const TResultRowCells& cells) {
    if (!table)
        return;
    Tab(table)->AppendResult({"", cells.Command, "", "", cells.Code});
    Show(table, true);
    Changed(table);
}

// Makes the completion that writes an answer into a table. Words that were read become numbered
// command rows, added below the existing ones as one step. Anything else becomes a result row, if
// EditorResultRow has one for it.
TRequestCompletion TFormLoadProgram::IntoTable(QTableWidget* table) {
    return FLife.Guard(
        [this, table = QPointer<QTableWidget>(table)](const TRequestOutcome& outcome) {
            QTableWidget* into = TableOrActive(table);
            if (!into)
                return;
            if (outcome.Answered() && !outcome.Words.empty()) {
                // The rows are taken when the answer arrives, not when the request was sent, so
                // edits made in between are kept. The numbering of the read rows goes on from the
                // table's counter.
                TEditorRows rows = RowsOf(into);
                for (const TReadBackRow& read : ReadBackRows(outcome.Words, RowCounter(into)))
                    rows.push_back({read.Number, read.Cells.Command, read.Cells.Scaled,
                                    read.Cells.Param, read.Cells.Code});
                Change(into, TextStepRead, std::move(rows), true);
                // The table as read.
                MarkSaved(into);
                return;
            }
            if (const auto cells = EditorResultRow(outcome, Lang))
                AppendResultRow(into, *cells);
        });
}

// Sends a command without a parameter at once to the watched controller and reports into the tab
// that is active now, even if another is active when the answer comes. Without a link nothing is
// sent and nothing is shown.
void TFormLoadProgram::SendDirect(TCOMMANDS_CMD_Type command) {
    if (const auto link = FWatched.Link())
        link->SendCommand(command, 0, IntoTable(Tables->ActiveTable()));
}

// Each memory has a start command of its own. If no memory is chosen, or StartProgramCommand has
// none for it, nothing is sent.
void TFormLoadProgram::StartProgramFromMem() {
    if (const auto memory = ChosenMemory())
        if (const auto command = StartProgramCommand(*memory))
            SendDirect(*command);
}

void TFormLoadProgram::StopProgram() {
    SendDirect(CMD_PowerSTEP01_STOP_PROGRAM_MEM);
}

void TFormLoadProgram::HardStopController() {
    SendDirect(CMD_PowerSTEP01_HARD_HI_Z);
}

void TFormLoadProgram::btnGetStatusAndClearClick() {
    SendDirect(CMD_PowerSTEP01_GET_STATUS_AND_CLR);
}

// Checks a table and gives its words, or nothing if it must not be sent. Faults in the rows are
// all shown in one message. An empty program is refused without a message. A program of exactly
// ProgramMaxWords words is accepted, one more is refused with both numbers named.
std::optional<std::vector<std::uint32_t>> TFormLoadProgram::ProgramToWrite(QTableWidget* table) {
    // The row rule holds for the whole table before anything is sent.
    const TProgramWords program =
        ProgramRowsToWords(ProgramCommandRows(Tab(table)->ProgramRows()), Lang);
    if (!program.Messages.empty()) {
        QStringList lines;
        for (const std::string& message : program.Messages)
            lines << QString::fromStdString(message);
        ShowMessage(lines.join(QLatin1Char('\n')));
        return std::nullopt;
    }
    if (program.Words.empty())
        return std::nullopt;
    if (program.Words.size() > ProgramMaxWords) {
        ShowMessage(QString::fromStdString(
            ProgramTooLongMessage(program.Words.size(), ProgramMaxWords, Lang)));
        return std::nullopt;
    }
    return program.Words;
}

// Writes the active tab to the chosen memory of the watched controller. Everything is checked
// before the request goes out: controller, table, memory, program and link.
void TFormLoadProgram::WriteProgToController() {
    QTableWidget* table = Tables->ActiveTable();
    if (!SelectedController() || !table)
        return;
    const auto memory = ChosenMemory();
    if (!memory)
        return;
    const auto words = ProgramToWrite(table);
    const auto link = FWatched.Link();
    if (!words || !link)
        return;
    if (!ChkVerifyAfterWrite->isChecked()) {
        link->WriteProgram(*memory, *words, IntoTable(table));
        return;
    }
    // Verified after the write's own result row, against the rows written.
    link->WriteProgram(*memory, *words,
                       FLife.Guard([this, into = IntoTable(table), rows = RowsOf(table),
                                    target = QPointer<QTableWidget>(table),
                                    memory = *memory](const TRequestOutcome& outcome) {
                           // The write's result row is added first. Only a write answered with OK
                           // is read back, and the link is asked for again because it may have
                           // gone while the write was under way.
                           into(outcome);
                           if (outcome.Code != std::optional<std::uint8_t>(OK))
                               return;
                           if (const auto again = FWatched.Link())
                               again->ReadProgram(memory,
                                                  VerifyInto(TableOrActive(target), rows, {}));
                       }));
}

// The words read are added to the active tab's rows and do not replace them, as IntoTable does it.
void TFormLoadProgram::ReadProgFromController() {
    const auto memory = ChosenMemory();
    const auto link = memory ? FWatched.Link() : nullptr;
    if (!link)
        return;
    link->ReadProgram(*memory, IntoTable(Tables->ActiveTable()));
}

// --- one program to several controllers ---

void TFormLoadProgram::WriteProgToControllers() {
    if (SeveralDialog) {
        SeveralDialog->raise();
        SeveralDialog->activateWindow();
        return;
    }
    if (!ChosenMemory())
        return;
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("SeveralDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(Text(TextWriteToSeveral));
    auto* layout = new QVBoxLayout(dialog);
    // The memory it writes, which the list would otherwise hide.
    auto* memory = new QLabel(CbxProgNum->currentText(), dialog);
    memory->setObjectName(QStringLiteral("SeveralMemory"));
    memory->setStyleSheet(QStringLiteral("font-weight: bold;"));
    layout->addWidget(memory);
    auto* list = new QListWidget(dialog);
    list->setObjectName(QStringLiteral("SeveralTargets"));
    // The controllers as the list shows them: a row taken by another one
    // meanwhile does not turn a tick to it.
    std::vector<int> rows;
    const auto entries = LinkManager().Rows();
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].ConType != ConTypeDisconnected)
            rows.push_back(static_cast<int>(i));
    // Holds the identity of each controller along with its row, and the list below is filled from
    // it in the same order. The accept handler relies on this: item i of the list is targets[i].
    const std::vector<TSeveralTarget> targets = SeveralTargetsOfRows(rows);
    for (const TSeveralTarget& target : targets) {
        auto* item =
            new QListWidgetItem(QString::fromStdString(TargetName(target.Alias, target.Row)), list);
        // Without ItemIsSelectable an item can be ticked but not selected, so the tick is the only
        // sign of a choice.
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        item->setCheckState(target.Controller == FWatched.Id() ? Qt::Checked : Qt::Unchecked);
        item->setData(Qt::UserRole, target.Row);
    }
    layout->addWidget(list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::accepted, dialog, [this, dialog, list, targets] {
        std::vector<TSeveralTarget> chosen;
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->checkState() == Qt::Checked)
                chosen.push_back(targets[static_cast<std::size_t>(i)]);
        dialog->accept();
        WriteProgToTargets(chosen);
    });
    SeveralDialog = dialog;
    SeveralTargets = list;
    dialog->show();
}

// Starts writing the active tab's program to the targets and returns whether it began. It refuses
// while an earlier run is active, and also without a table, a target, a memory or a valid program.
bool TFormLoadProgram::WriteProgToTargets(const std::vector<TSeveralTarget>& targets) {
    QTableWidget* table = Tables->ActiveTable();
    if (FSeveral.Active() || !table || targets.empty())
        return false;
    const auto memory = ChosenMemory();
    if (!memory)
        return false;
    auto words = ProgramToWrite(table);
    if (!words)
        return false;
    // Kept for the verify of each controller: WriteAndVerify compares with these rows and reports
    // into this table, and takes the names for its report from the targets. They must be set
    // before Start, which may call WriteAndVerify at once.
    FSeveralTable = table;
    FSeveralRows = RowsOf(table);
    FSeveralTargets = targets;
    const auto enable = [this](bool on) {
        for (TWhiteButton* button : {BtnWrite, BtnWriteSeveral, BtnRead, BtnVerify})
            button->setEnabled(on);
    };
    // The buttons are disabled only if the run is still active after Start. If it has ended by
    // then, its last callback has already enabled them, and disabling them here would leave them
    // off for good.
    const bool started = FSeveral.Start(
        targets, *memory, std::move(*words),
        [this, table = QPointer<QTableWidget>(table)](const TResultRowCells& row) {
            AppendResultRow(TableOrActive(table), row);
        },
        [enable] { enable(true); });
    // No other write or read of the editor until every controller has answered.
    if (started && FSeveral.Active())
        enable(false);
    return started;
}

// --- files ---

void TFormLoadProgram::SaveProgToFile() {
    QTableWidget* table = Tables->ActiveTable();
    if (!table)
        return;
    if (SaveDialog1) {
        SaveDialog1->raise();
        return;
    }
    SaveDialog1 = OpenProgramSaveDialog(
        this, QStringLiteral("SaveDialog1"),
        [this, target = QPointer<QTableWidget>(table)](const std::filesystem::path& file) {
            if (target)
                SaveTableToFile(target, file);
        });
}

// Returns false after showing the error when the file could not be written. The tab then keeps its
// former file name and its unsaved state, and AskBeforeClose uses the result to stop a close.
bool TFormLoadProgram::SaveTableToFile(QTableWidget* table, const std::filesystem::path& file) {
    const std::error_code error =
        WriteProgramFile(file, EditorProgramLines(Tab(table)->ProgramRows()));
    if (error) {
        ShowFileError(this, ErrorMessage, file, error);
        return false;
    }
    Tab(table)->SetFile(file.string());
    MarkSaved(table);
    return true;
}

// Like saving, the load goes into the tab that was active when the dialog opened, and a second
// call only raises the open dialog.
void TFormLoadProgram::LoadProgFromFile() {
    QTableWidget* table = Tables->ActiveTable();
    if (!table)
        return;
    if (OpenDialog1) {
        OpenDialog1->raise();
        return;
    }
    OpenDialog1 = OpenProgramLoadDialog(
        this, QStringLiteral("OpenDialog1"),
        [this, target = QPointer<QTableWidget>(table)](const std::filesystem::path& file) {
            if (target)
                LoadFileIntoTable(target, file);
        });
}

// Adds the file's commands below the rows already in the table. Returns false only if the file
// cannot be read. Lines the parser could not use are reported together at the end, and a command
// whose value is refused is reported by CommandRow and left out, while the rest still loads.
bool TFormLoadProgram::LoadFileIntoTable(QTableWidget* table, const std::filesystem::path& file) {
    std::error_code error;
    const auto lines = ReadProgramFile(file, error);
    if (!lines) {
        ShowFileError(this, ErrorMessage, file, error);
        return false;
    }
    const TNumberedProgram program = ParseProgramLinesNumbered(*lines);
    // The Code cell comes from the catalogue entry of the file's code word;
    // the whole load is one undo step.
    TEditorRows rows = RowsOf(table);
    for (const TNumberedCommand& line : program.Commands)
        if (auto row = CommandRow({line.Command.Code, line.Command.ParamText, false}))
            rows.push_back(std::move(*row));
    // The new rows carry the placeholder number "0" until this call numbers them.
    RenumberEditorRows(rows);
    Change(table, TextStepLoad, std::move(rows), true);
    // Set before MarkSaved, which refreshes the tab captions and starts the delayed save, so that
    // both find the new file name.
    Tab(table)->SetFile(file.string());
    MarkSaved(table);
    if (!program.Skipped.empty())
        ShowMessage(QString::fromStdString(SkippedLinesMessage(program.Skipped, Lang)));
    return true;
}

// --- other windows ---

void TFormLoadProgram::GoToDirectControlForm() {
    OpenWindow(TWindowId::DirectControl);
    close();
}

// The dialog is made once and used again, so its signals are connected only here. Modality is set
// while it is hidden, because Qt applies a change of it to a visible window only after that has
// been hidden and shown again.
void TFormLoadProgram::CommandAddCMDMotorParameters() {
    if (!FormCmdMotorParameters) {
        FormCmdMotorParameters = new TFormCmdMotorParameters();
        ConnectSetModeToMotionWindows(FormCmdMotorParameters);
    }
    if (!FormCmdMotorParameters->isVisible())
        FormCmdMotorParameters->setWindowModality(Qt::ApplicationModal);
    ShowSingleInstance(FormCmdMotorParameters, [] { return nullptr; });
}

// The editor is looked up each time the signal comes, so the dialog may outlive it or be made
// before it. The connection belongs to the dialog and ends with it.
void ConnectSetModeToMotionWindows(TFormCmdMotorParameters* dialog) {
    if (!dialog)
        return;
    // Add composes the editor's row; only the dialog's own send button sends.
    QObject::connect(dialog, &TFormCmdMotorParameters::SetModeCommand, dialog,
                     [](const QString& parameterText) {
                         if (FormLoadProgram)
                             FormLoadProgram->AddLanCommandToTable(
                                 CMD_PowerSTEP01_SET_MODE, parameterText.toStdString(), false);
                     });
    ConnectSetModeToDirectControl(dialog);
}

// --- undo and redo ---

TEditorRows TFormLoadProgram::RowsOf(const QTableWidget* table) const {
    const auto found = FTabs.find(table);
    return found == FTabs.end() ? TEditorRows{} : found->second.Rows();
}

// Puts rows in place without a step name and without Changed, so captions, undo buttons and the
// delayed save are left to the caller. RestoreTabs uses it for that reason.
void TFormLoadProgram::PutRows(QTableWidget* table, const TEditorRows& rows) {
    Tab(table)->Put(rows);
    Show(table);
}

// Null for a table that is not registered or is itself null. ShowUndoSteps and Unsaved test for
// this.
TProgramTab* TFormLoadProgram::Tab(const QTableWidget* table) {
    const auto found = FTabs.find(table);
    return found == FTabs.end() ? nullptr : &found->second;
}

// Draws the tab's rows into the widget from scratch. Nothing is read back from the cells, so a
// change made only in the widget is lost at the next call.
void TFormLoadProgram::Show(QTableWidget* table, bool toEnd) {
    const TProgramTab* tab = Tab(table);
    if (!tab)
        return;
    const TEditorRows& rows = tab->Rows();
    // Removes the old items along with their colours and tips, which is why the verify marks are
    // set again below.
    table->clearContents();
    // One row more than the program has: 3 rows give a table of 4 whose row 3 stays empty.
    // ContentRows counts on this.
    table->setRowCount(static_cast<int>(rows.size()) + 1);
    for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
        for (int column = 0; column < Columns; ++column)
            TCommandTables::SetCell(
                table, row, column,
                QString::fromStdString(ShownCell(rows[static_cast<std::size_t>(row)], column)));
        TCommandTables::FitRow(table, row);
    }
    TCommandTables::FitRow(table, static_cast<int>(rows.size()));
    // The rows the last verify found differing, the controller's value in their tip.
    for (const auto& [row, tip] : tab->VerifyMarks())
        for (int column = 0; column < Columns; ++column)
            if (QTableWidgetItem* item = table->item(row, column)) {
                item->setBackground(VerifyDifferenceColour);
                item->setToolTip(QString::fromStdString(tip));
            }
    if (toEnd) {
        table->scrollToBottom();
        table->setFocus();
    }
}

// The one way for edits to enter a tab. The tab takes the rows and the translated step name first,
// then the widget is redrawn, then Changed updates what depends on the new state. The table must
// be registered.
void TFormLoadProgram::Change(QTableWidget* table, int name, TEditorRows rows, bool toEnd) {
    Tab(table)->Change(std::move(rows), Lang.GetLangAddF(name));
    Show(table, toEnd);
    Changed(table);
}

// To be called after any change of a tab's content or saved state. While the tabs are being
// restored it does not start the save, so that a half-restored set cannot overwrite the file it is
// read from.
void TFormLoadProgram::Changed(QTableWidget* /*table*/) {
    Tables->RefreshCaptions();
    ShowUndoSteps();
    if (!FRestoring)
        FKeep->start();
}

// Refreshes the captions as well, since the tab's unsaved state has changed though its rows have
// not.
void TFormLoadProgram::MarkSaved(QTableWidget* table) {
    if (table)
        Tab(table)->MarkSaved();
    Changed(table);
}

// The tab does the step back and says whether there was one. The redraw and the delayed save
// follow only if there was.
void TFormLoadProgram::Undo() {
    QTableWidget* table = Tables->ActiveTable();
    if (!table)
        return;
    if (Tab(table)->Undo()) {
        Show(table);
        Changed(table);
    }
}

void TFormLoadProgram::Redo() {
    QTableWidget* table = Tables->ActiveTable();
    if (!table)
        return;
    if (Tab(table)->Redo()) {
        Show(table);
        Changed(table);
    }
}

// An empty step name means there is nothing to undo or redo: the button is disabled and its tip is
// the bare caption. Otherwise the step's name follows the caption after a colon.
void TFormLoadProgram::ShowUndoSteps() {
    const TProgramTab* tab = Tab(Tables->ActiveTable());
    const TTableHistory* history = tab ? &tab->History() : nullptr;
    const auto show = [](TWhiteButton* button, int caption, const std::string& step) {
        button->setEnabled(!step.empty());
        button->setToolTip(step.empty() ? Text(caption)
                                        : Text(caption) + QStringLiteral(": ") +
                                              QString::fromStdString(step));
    };
    show(BtnUndo, TextUndo, history ? history->UndoName() : std::string());
    show(BtnRedo, TextRedo, history ? history->RedoName() : std::string());
}

// --- the selection and the clipboard ---

std::set<int> TFormLoadProgram::SelectedRows(QTableWidget* table) const {
    std::set<int> rows;
    if (!table || !table->selectionModel())
        return rows;
    for (const QModelIndex& index : table->selectionModel()->selectedIndexes())
        if (index.row() < ContentRows(table))
            rows.insert(index.row());
    return rows;
}

// Used after a Change to select rows by their new places. Each is added to the selection through
// its first cell, and the Rows flag extends that to the whole row.
void TFormLoadProgram::SelectRows(QTableWidget* table, const std::set<int>& rows) {
    table->clearSelection();
    for (const int row : rows)
        table->selectionModel()->select(table->model()->index(row, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void TFormLoadProgram::CopyRows() {
    QTableWidget* table = Tables->ActiveTable();
    const std::string text = ClipboardText(RowsOf(table), SelectedRows(table));
    if (!text.empty())
        QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

// Copies before removing, because CopyRows reads the rows and the selection as they are now. Cut
// takes the rows out, while DeleteSelectedRows only marks them.
void TFormLoadProgram::CutRows() {
    QTableWidget* table = Tables->ActiveTable();
    const std::set<int> selected = SelectedRows(table);
    if (!table || selected.empty())
        return;
    CopyRows();
    Change(table, TextCut, RemoveRows(RowsOf(table), selected));
}

// Pastes all or nothing: one line that cannot be parsed, or one refused value, leaves the table as
// it was and says why. Returns true if rows were inserted. CommandRow is not used here, because
// its message would not say that nothing was pasted.
bool TFormLoadProgram::PasteText(QTableWidget* table, const std::string& text) {
    if (!table)
        return false;
    const TNumberedProgram program = ParseClipboardText(text);
    if (!program.Skipped.empty()) {
        ShowMessage(Text(TextNothingPasted) + QLatin1Char('\n') +
                    QString::fromStdString(SkippedLinesMessage(program.Skipped, Lang)));
        return false;
    }
    const auto selected = SelectedController();
    const auto scale = selected ? std::optional(selected->scale) : std::nullopt;
    TEditorRows pasted;
    for (const TNumberedCommand& line : program.Commands) {
        const TComposedCommand command{line.Command.Code, line.Command.ParamText, false};
        const auto converted = EditorCommandRowCells(command, scale, LocaleDecimalSeparator());
        if (const TDataFault* fault = std::get_if<TDataFault>(&converted)) {
            ShowMessage(Text(TextNothingPasted) + QLatin1Char('\n') +
                        QString::fromStdString(
                            CommandDataMessage(command, *fault, scale.value_or(1), Lang)));
            return false;
        }
        const TCommandRowCells& cells = std::get<TCommandRowCells>(converted);
        pasted.push_back({"0", cells.Command, cells.Scaled, cells.Param, cells.Code});
    }
    if (pasted.empty())
        return false;
    const std::set<int> selection = SelectedRows(table);
    // Inserts above the topmost selected row, or at the end without a selection. In a table of 4
    // program rows, rows 2 and 3 selected give place 2, and no selection gives place 4.
    const int at = selection.empty() ? ContentRows(table) : *selection.begin();
    TMovedRows rows = InsertRows(RowsOf(table), at, pasted);
    Change(table, TextPaste, std::move(rows.Rows));
    SelectRows(table, rows.Selected);
    return true;
}

void TFormLoadProgram::PasteRows() {
    PasteText(Tables->ActiveTable(), QGuiApplication::clipboard()->text().toStdString());
}

void TFormLoadProgram::DeleteSelectedRows() {
    QTableWidget* table = Tables->ActiveTable();
    const std::set<int> selected = SelectedRows(table);
    if (!table || selected.empty())
        return;
    // The rows stay in the table, only marked, so their places do not change and the same
    // selection can be set again after the redraw.
    Change(table, TextStepMarkDeleted, MarkRowsDeleted(RowsOf(table), selected));
    SelectRows(table, selected);
}

void TFormLoadProgram::MoveSelectedRows(bool up) {
    QTableWidget* table = Tables->ActiveTable();
    const std::set<int> selected = SelectedRows(table);
    if (!table || selected.empty())
        return;
    // The leading :: is needed: within the class the plain name means this method, not the free
    // function that works on rows. That function also returns where the moved rows ended up, so
    // the selection follows them and the key can be pressed again.
    TMovedRows moved = ::MoveSelectedRows(RowsOf(table), selected, up);
    Change(table, TextStepMove, std::move(moved.Rows));
    SelectRows(table, moved.Selected);
}

// Returns true if the key is one of the editor's. With overrideOnly it only claims the key, and
// the action runs at the KeyPress. Keys of a table other than the active one are turned down,
// since the actions all work on the active table.
bool TFormLoadProgram::TableKey(QTableWidget* table, QKeyEvent* key, bool overrideOnly) {
    if (table != Tables->ActiveTable())
        return false;
    // Other modifiers are masked out before the exact comparisons below. Arrow keys can carry
    // KeypadModifier on some platforms, and Ctrl+Up would not match with it.
    const Qt::KeyboardModifiers modifiers =
        key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    std::function<void()> action;
    if (modifiers == Qt::ControlModifier && key->key() == Qt::Key_Z)
        action = [this] { Undo(); };
    else if ((modifiers == (Qt::ControlModifier | Qt::ShiftModifier) && key->key() == Qt::Key_Z) ||
             (modifiers == Qt::ControlModifier && key->key() == Qt::Key_Y))
        action = [this] { Redo(); };
    else if (modifiers == Qt::ControlModifier && key->key() == Qt::Key_C)
        action = [this] { CopyRows(); };
    else if (modifiers == Qt::ControlModifier && key->key() == Qt::Key_X)
        action = [this] { CutRows(); };
    else if (modifiers == Qt::ControlModifier && key->key() == Qt::Key_V)
        action = [this] { PasteRows(); };
    else if (modifiers == Qt::NoModifier && key->key() == Qt::Key_Delete)
        action = [this] { DeleteSelectedRows(); };
    else if (modifiers == Qt::ControlModifier && key->key() == Qt::Key_Up)
        action = [this] { MoveSelectedRows(true); };
    else if (modifiers == Qt::ControlModifier && key->key() == Qt::Key_Down)
        action = [this] { MoveSelectedRows(false); };
    if (!action)
        return false;
    // Accepting a ShortcutOverride makes Qt deliver the key to the table as a normal key press
    // instead of firing a shortcut elsewhere.
    key->accept();
    if (!overrideOnly)
        action();
    return true;
}

// --- verify ---

void TFormLoadProgram::VerifyProgram() {
    QTableWidget* table = Tables->ActiveTable();
    const auto memory = table ? ChosenMemory() : std::nullopt;
    const auto link = memory ? FWatched.Link() : nullptr;
    if (!link)
        return;
    // The rows are copied when the request is sent, so the comparison is with the table the
    // operator asked about.
    link->ReadProgram(*memory, VerifyInto(table, RowsOf(table), {}));
}

TRequestCompletion TFormLoadProgram::VerifyInto(QTableWidget* table, TEditorRows rows,
                                                std::string name) {
    // Makes the completion that compares a read program with the given rows. An answer without a
    // code has its words compared. An answer with a code, or none at all, becomes one result row
    // with the reason. A non-empty name is put in front, to tell several controllers apart.
    return FLife.Guard([this, target = QPointer<QTableWidget>(table), rows = std::move(rows),
                        name = std::move(name)](const TRequestOutcome& outcome) {
        QTableWidget* into = TableOrActive(target);
        if (!into)
            return;
        if (outcome.Answered() && !outcome.Code) {
            ShowVerify(into, rows, outcome.Words, name);
            return;
        }
        const std::string answer = outcome.Code ? "Error " + std::to_string(*outcome.Code)
                                                : UnansweredText(outcome, Lang);
        AppendResultRow(
            into,
            {(name.empty() ? "" : name + ": ") + Lang.GetLangAddF(TextVerify) + ": " + answer, ""});
    });
}

void TFormLoadProgram::ShowVerify(QTableWidget* table, const TEditorRows& rows,
                                  const std::vector<std::uint32_t>& words,
                                  const std::string& name) {
    // Compares the words with the rows as they were when the request was made, not with the
    // present ones.
    const TVerifyResult result = ::VerifyProgram(ProgramRowsOf(rows), words, Lang);
    AppendResultRow(table,
                    {(name.empty() ? "" : name + ": ") + VerifyResultText(result, Lang), ""});
    // The differing rows are marked, the controller's value beside the
    // table's in their tip, while the table still holds the rows compared.
    const TEditorRows now = RowsOf(table);
    for (const TVerifyDifference& difference : result.Differences) {
        const int row = difference.TableRow;
        // A difference is marked only if the row still exists and equals the one compared. If row
        // 2 was edited while the read was under way, its mark is dropped and those of unchanged
        // rows remain. The result row above still reports the whole comparison.
        if (row < 0 || row >= static_cast<int>(now.size()) ||
            row >= static_cast<int>(rows.size()) ||
            now[static_cast<std::size_t>(row)] != rows[static_cast<std::size_t>(row)])
            continue;
        Tab(table)->MarkVerified(
            row, Lang.GetLangAddF(TextVerifyTable) + " " + difference.Table + ", " +
                     Lang.GetLangAddF(TextVerifyController) + " " +
                     (difference.Controller.empty() ? std::string("-") : difference.Controller));
    }
    // AppendResultRow drew the table before the marks existed, so it is drawn again to show them.
    Show(table);
}

std::vector<int> TFormLoadProgram::VerifyMarkedRows(QTableWidget* table) const {
    std::vector<int> rows;
    if (const auto found = FTabs.find(table); found != FTabs.end())
        for (const auto& mark : found->second.VerifyMarks())
            rows.push_back(mark.first);
    return rows;
}

// The write step that FSeveral runs for one controller. With the check box off it is the bare
// write. With it on, a write answered with OK is followed by a read of the same memory, and done
// is held back until that read has ended. The outcome passed to done is that of the write in
// either case.
bool TFormLoadProgram::WriteAndVerify(const TControllerId& controller, std::uint8_t memory,
                                      std::span<const std::uint32_t> words,
                                      TRequestCompletion done) {
    if (!ChkVerifyAfterWrite->isChecked())
        return TSeveralWrite::WriteThroughLink(controller, memory, words, std::move(done));
    std::string name;
    // Finds the name chosen at the start of the run, so the report names the controller as the
    // list showed it. It stays empty if there is no such target.
    for (const TSeveralTarget& target : FSeveralTargets)
        if (target.Controller == controller)
            name = TargetName(target.Alias, target.Row);
    // The write's row first, then its verify's, before the next controller's write.
    return TSeveralWrite::WriteThroughLink(
        controller, memory, words,
        FLife.Guard([this, controller, memory, name, done](const TRequestOutcome& written) {
            const auto link = LinkManager().Find(controller);
            // A failed write or a lost link ends this controller's turn without a verify. done
            // must still be called, or the run would wait for it and the buttons would stay
            // disabled.
            if (written.Code != std::optional<std::uint8_t>(OK) || !link) {
                done(written);
                return;
            }
            link->ReadProgram(memory,
                              FLife.Guard([this, name, done, written](const TRequestOutcome& read) {
                                  done(written);
                                  VerifyInto(FSeveralTable, FSeveralRows, name)(read);
                              }));
        }));
}

// --- unsaved work ---

bool TFormLoadProgram::Unsaved(QTableWidget* table) {
    const TProgramTab* tab = Tab(table);
    return tab && tab->Unsaved();
}

// Built anew on each call. AskBeforeClose asks once for the question and again when the answer
// comes, so tabs saved in between are not saved twice.
std::vector<QTableWidget*> TFormLoadProgram::UnsavedTables() {
    std::vector<QTableWidget*> tables;
    for (QTableWidget* table : Tables->Tables())
        if (Unsaved(table))
            tables.push_back(table);
    return tables;
}

// Returns true if a question was put, and then the caller must not close: the given function does
// it later, if the answer allows. Returns false if closing may go on at once, because nothing is
// unsaved or the question has just been answered.
bool TFormLoadProgram::AskBeforeClose(std::function<void()> close) {
    if (FCloseAnswered)
        return false;
    const std::vector<QTableWidget*> tables = UnsavedTables();
    if (tables.empty())
        return false;
    QStringList names;
    // The digits after the first nine characters of the table's name are its number counted from
    // 1, while TabCaption counts from 0, so a 3 there asks for the caption of 2.
    for (QTableWidget* table : tables)
        names << Tables->TabCaption(table->objectName().mid(9).toInt() - 1);
    // The question belongs to this window, which may be hidden while the application is closing,
    // so it is shown and raised first.
    if (!isVisible())
        show();
    raise();
    AskToSaveTabs(this, UnsavedQuestion,
                  Text(TextUnsavedTabs) + QLatin1Char('\n') + names.join(QStringLiteral(", ")) +
                      QLatin1Char('\n') + Text(TextSaveThem),
                  [this, close = std::move(close)](TUnsavedAnswer answer) {
                      if (answer == TUnsavedAnswer::Cancel)
                          return;
                      // Saves the tabs in turn and stops at the first that has no file or cannot
                      // be written. Those saved before it stay saved, and the window stays open.
                      // An answer other than Cancel or Save goes straight to the close.
                      if (answer == TUnsavedAnswer::Save)
                          for (QTableWidget* table : UnsavedTables()) {
                              const std::string file = Tab(table)->File();
                              if (file.empty()) {
                                  // A tab without its file: its save dialog; the close waits
                                  // for the operator's next one.
                                  Tables->PageControl1->setCurrentWidget(table->parentWidget());
                                  SaveProgToFile();
                                  return;
                              }
                              if (!SaveTableToFile(table, file))
                                  return;
                          }
                      // Set only around the close, so that a nested call of AskBeforeClose made by
                      // it returns false instead of asking again.
                      FCloseAnswered = true;
                      close();
                      FCloseAnswered = false;
                  });
    return true;
}

void TFormLoadProgram::CloseForm() {
    if (!AskBeforeClose([this] { TMotionWindow::CloseForm(); }))
        TMotionWindow::CloseForm();
}

// --- the tabs kept across a restart ---

std::filesystem::path TFormLoadProgram::KeptTabsFile() {
    return std::filesystem::current_path() / "data" / KeptTabsFileName;
}

// Writes all tabs with their rows, file names and unsaved state. A failure is only logged, since
// this runs from a timer or the destructor, where nobody waits for an answer.
void TFormLoadProgram::KeepTabs() {
    // The destructor calls this directly while the timer is still running, and no second write
    // should follow.
    FKeep->stop();
    TKeptTabs kept;
    kept.Memory = std::max(0, CbxProgNum->currentIndex());
    for (int i = 0; i < Tables->PageControl1->count(); ++i) {
        const QWidget* page = Tables->PageControl1->widget(i);
        // The number counted from 1 follows the first eight characters of the page's name. It is
        // stored less one, and RestoreTabs adds the one again.
        const int k = page->objectName().mid(8).toInt();
        QTableWidget* table = Tables->Table(k);
        if (!table)
            continue;
        // Active is a place in kept.Tabs, not on the page control. They differ once a page without
        // a table has been skipped: if page 1 is skipped, page 2 becomes entry 1.
        if (i == Tables->PageControl1->currentIndex())
            kept.Active = static_cast<int>(kept.Tabs.size());
        kept.Tabs.push_back({k - 1, Unsaved(table), Tab(table)->File(), RowsOf(table)});
    }
    if (const std::error_code error = WriteKeptTabs(KeptTabsFile(), kept))
        AddLogText2("XQJ-PROGRAM", KeptTabsFile().string() + ": " + error.message(),
                    LogStatusError);
}

// Brings back the tabs of the last run. Damage to the file is logged, and whatever could still be
// read is used. Without any kept tab the editor stays as it was built.
void TFormLoadProgram::RestoreTabs() {
    std::string damage;
    const auto kept = ReadKeptTabs(KeptTabsFile(), damage);
    if (!damage.empty())
        AddLogText2("XQJ-PROGRAM",
                    Lang.GetLangAddF(TextKeptTabsDamaged) + ": " + KeptTabsFile().string() + ": " +
                        damage,
                    LogStatusError);
    if (!kept || kept->Tabs.empty())
        return;
    FRestoring = true;
    QTableWidget* active = nullptr;
    for (std::size_t i = 0; i < kept->Tabs.size(); ++i) {
        const TKeptTab& tab = kept->Tabs[i];
        // Skips a number outside 0 to 999. The index i goes on counting, so the comparison with
        // kept->Active below still fits the stored list.
        if (tab.Number < 0 || tab.Number > 999)
            continue;
        // The stored number 0 is the tab numbered 1. The next line needs the table to be
        // registered already, which happens through TableMade and PrepareTable.
        QTableWidget* table = Tables->CreateTab(tab.Number + 1);
        PutRows(table, tab.Rows);
        // The saved state is set after the rows are in place, so that it applies to the restored
        // rows.
        if (tab.Unsaved)
            Tab(table)->MarkUnsaved();
        else
            Tab(table)->MarkSaved();
        Tab(table)->SetFile(tab.File);
        if (static_cast<int>(i) == kept->Active)
            active = table;
    }
    // A memory number beyond the entries of the list is ignored, and the choice made in the
    // constructor stays.
    if (kept->Memory < CbxProgNum->count())
        CbxProgNum->setCurrentIndex(kept->Memory);
    if (active)
        Tables->PageControl1->setCurrentWidget(active->parentWidget());
    // PutRows and SetFile do not refresh the captions, so it is done once here for all tabs.
    Tables->RefreshCaptions();
    FRestoring = false;
}
