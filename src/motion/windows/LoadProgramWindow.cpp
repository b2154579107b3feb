#include "motion/windows/LoadProgramWindow.h"

#include "base/Lang.h"
#include "base/TextFile.h"
#include "base/TextNumbers.h"
#include "core/CommandCatalogue.h"
#include "core/CommonDatas.h"
#include "core/DecimalSeparator.h"
#include "devices/windows/CmdMotorParametersWindow.h"
#include "devices/windows/ControllerParametersWindow.h"
#include "link/ControllerLink.h"
#include "link/Requests.h"
#include "motion/DirectControlRules.h"
#include "motion/ProgramEditorRules.h"
#include "motion/ProgramFile.h"
#include "motion/ProgramFileLines.h"
#include "motion/ProgramWords.h"
#include "motion/windows/CommandPanel.h"
#include "motion/windows/CommandTables.h"
#include "motion/windows/ControllerStateDisplay.h"
#include "motion/windows/DirectControlWindow.h"
#include "motion/windows/MotionPreview.h"
#include "motion/windows/ProgramFileDialogs.h"
#include "ui/Buttons.h"
#include "ui/LangText.h"
#include "ui/WindowOpener.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

QPointer<TFormLoadProgram> FormLoadProgram;

namespace {

constexpr int Columns = 5;
constexpr const char* CounterProperty = "Tag";

std::string CellText(const QTableWidget* table, int row, int column) {
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text().toStdString() : std::string();
}

// The rows of a table above its trailing empty row.
int ContentRows(const QTableWidget* table) {
    return std::max(0, table->rowCount() - 1);
}

std::vector<TProgramRow> ProgramRows(const QTableWidget* table) {
    std::vector<TProgramRow> rows;
    for (int row = 0; row < ContentRows(table); ++row)
        rows.push_back({CellText(table, row, 0), CellText(table, row, 3), CellText(table, row, 4)});
    return rows;
}

// An answer that has not come by then is taken as none; far beyond a poll
// cycle and the link's own reply deadlines.
constexpr qint64 SeveralAnswerMs = 15000;
constexpr int SeveralWatchMs = 100;

const QColor StopRowColour(255, 190, 190);

// The Code cell of a write's result row.
std::string WriteCode(std::uint8_t memory) {
    return ProgramResultRowCells(
               OK, static_cast<std::uint8_t>(CODE_CMD_POWERSTEP01_W_MEM0 + memory), 0, Lang)
        .Code;
}

} // namespace

TFormLoadProgram::TFormLoadProgram()
    : TMotionWindow(QStringLiteral("Load Program Control Mode")), FPreviewFeed(new QTimer(this)),
      FSeveralWatch(new QTimer(this)) {
    setObjectName(QStringLiteral("FormLoadProgram"));
    FPreviewFeed->setSingleShot(true);
    FPreviewFeed->setInterval(0);
    connect(FPreviewFeed, &QTimer::timeout, this, [this] { FeedPreview(); });
    FSeveralWatch->setInterval(SeveralWatchMs);
    connect(FSeveralWatch, &QTimer::timeout, this, [this] { CheckSeveralTarget(); });

    auto* middle = new QHBoxLayout();
    auto* left = new QVBoxLayout();
    Tables = new TCommandTables(FBody, Columns);
    Tables->FirstTabCaption = [] { return Text(89) + QStringLiteral(" 0"); };
    Tables->TableMade = [this](QTableWidget* table) { PrepareTable(table); };
    Tables->setMinimumWidth(430);
    left->addWidget(Tables, 1);

    // Two rows of buttons under the tables: the program, then the controller.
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
    for (QWidget* widget :
         std::initializer_list<QWidget*>{CbxProgNum, BtnWrite, BtnWriteSeveral, BtnRead,
                                         BtnStartProg, BtnStopProg, BtnDeenergize})
        memoryButtons->addWidget(widget);
    memoryButtons->addStretch();
    left->addLayout(memoryButtons);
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
    Panel->Sink = [this](const TComposedCommand& command, bool) {
        AddLanCommandToTable(command.Command_Code, command.CMD_Text_Param, command.NeedScale);
    };
    right->addWidget(Panel, 1);
    middle->addLayout(right);
    FBodyLayout->addLayout(middle, 1);

    State = new TControllerStateDisplay(FBody, *Panel, CSectShowPowerstep_statusLPForm, true);
    FBodyLayout->addWidget(State->PanelPowerStepStatus);
    State->PanelPowerStepStatus->hide();

    // GET_STATUS_AND_CLR rides on the first tab.
    btnGetStatusAndClear = new QToolButton();
    btnGetStatusAndClear->setObjectName(QStringLiteral("btnGetStatusAndClear"));
    if (QTableWidget* first = Tables->Table(1)) {
        first->parentWidget()->layout()->addWidget(btnGetStatusAndClear);
        PrepareTable(first);
    }
    connect(btnGetStatusAndClear, &QToolButton::clicked, this,
            [this] { btnGetStatusAndClearClick(); });

    // A window of its own beside the editor: the editor keeps its layout.
    Preview = new TMotionPreview(this);
    Preview->setObjectName(QStringLiteral("MotionPreview"));
    Preview->setWindowFlag(Qt::Window);
    Preview->installEventFilter(this);
    connect(Preview, &TMotionPreview::Computed, this, [this] { MarkStopRow(); });
    connect(Tables->PageControl1, &QTabWidget::currentChanged, this, [this] { SchedulePreview(); });
    connect(CbxProgNum, &QComboBox::currentIndexChanged, this, [this] { SchedulePreview(); });

    translate();
    CbxProgNum->setCurrentIndex(0);
    ReadSavedParameters();
}

TFormLoadProgram::~TFormLoadProgram() {
    // The children outlive this part of the window: their last signals and
    // events must not reach it.
    Preview->removeEventFilter(this);
    disconnect(Preview, nullptr, this, nullptr);
    disconnect(Tables->PageControl1, nullptr, this, nullptr);
    disconnect(CbxProgNum, nullptr, this, nullptr);
    for (QTableWidget* table : Tables->findChildren<QTableWidget*>()) {
        disconnect(table->model(), nullptr, this, nullptr);
        table->viewport()->removeEventFilter(this);
    }
}

void TFormLoadProgram::PrepareTable(QTableWidget* table) {
    table->setProperty(CounterProperty, 0);
    table->viewport()->installEventFilter(this);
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
                if (roles != QList<int>{Qt::BackgroundRole})
                    SchedulePreview();
            });
}

// --- the motion preview ---

void TFormLoadProgram::ShowPreview(bool on) {
    if (ChkPreview->isChecked() != on) {
        const QSignalBlocker quiet(ChkPreview);
        ChkPreview->setChecked(on);
    }
    if (on) {
        Preview->show();
        Preview->raise();
        FeedPreview();
    } else {
        FPreviewFeed->stop();
        Preview->hide();
        MarkStopRow();
    }
}

void TFormLoadProgram::SchedulePreview() {
    if (Preview && Preview->isVisible())
        FPreviewFeed->start();
}

void TFormLoadProgram::FeedPreview() {
    // The active table runs as the selected memory; the editor knows no
    // other memory's program, so the others stay empty.
    const int memory = std::clamp(CbxProgNum->currentIndex(), 0, ProgramMemories - 1);
    TPreviewMemories memories;
    FPreviewTable = Tables->ActiveTable();
    FPreviewRows.clear();
    if (FPreviewTable) {
        TPreviewTableRows rows = PreviewRowsOfTable(ProgramRows(FPreviewTable));
        memories[static_cast<std::size_t>(memory)] = std::move(rows.Rows);
        FPreviewRows = std::move(rows.TableRows);
    }
    Preview->SetRows(memories, memory);
}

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
    FMarkedTable = row >= 0 ? FPreviewTable : nullptr;
    FMarkedRow = row;
    if (FMarkedTable)
        for (int column = 0; column < FMarkedTable->columnCount(); ++column)
            if (QTableWidgetItem* item = FMarkedTable->item(row, column))
                item->setBackground(StopRowColour);
}

void TFormLoadProgram::hideEvent(QHideEvent* event) {
    TMotionWindow::hideEvent(event);
    if (Preview && Preview->isVisible())
        ShowPreview(false);
}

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
        button->SetCaption(Text(text));
        FitCaption(button, 70);
    }
    BtnWriteSeveral->SetCaption(Text(TextWriteToSeveral));
    FitCaption(BtnWriteSeveral, 70);
    ChkPreview->setText(Text(TextMotionPreview));
    Preview->translate();
    TranslateMemoryItems();
    btnGetStatusAndClear->setText(
        QString::fromStdString(GetCommandText(CMD_PowerSTEP01_GET_STATUS_AND_CLR)));
    Panel->translate();
    State->translate();
    ShowControllerLabel();
    Tables->TranslateCommandTable();
    FitToTexts();
}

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

int TFormLoadProgram::RowCounter(const QTableWidget* table) {
    return table->property(CounterProperty).toInt();
}

void TFormLoadProgram::AddLanCommandToTable(TCOMMANDS_CMD_Type Command_Code,
                                            const std::string& CMD_Text_Param, bool NeedScale) {
    // The table is looked for only after the parameter has been checked.
    AppendCommand(nullptr, {Command_Code, CMD_Text_Param, NeedScale});
}

bool TFormLoadProgram::AppendCommand(QTableWidget* table, const TComposedCommand& command) {
    // Without a selected controller the value goes in unscaled.
    const auto selected = SelectedController();
    const std::int32_t scale = selected ? selected->scale : 1;
    TComposedCommand composed = command;
    composed.NeedScale = command.NeedScale && selected.has_value();
    const auto cells = CommandRowCells(composed, scale, LocaleDecimalSeparator());
    if (!cells) {
        ShowMessage(Text(258));
        return false;
    }
    if (!table)
        table = Tables->ActiveTable();
    if (!table)
        return false;
    const int counter = RowCounter(table) + 1;
    table->setProperty(CounterProperty, counter);
    const int row = Tables->AppendRow(table, *cells);
    TCommandTables::SetCell(table, row, 0, QString::number(counter - 1));
    return true;
}

void TFormLoadProgram::Renumber(QTableWidget* table) {
    std::vector<std::string> cells;
    for (int row = 0; row < ContentRows(table); ++row)
        cells.push_back(CellText(table, row, 0));
    table->setProperty(CounterProperty, RenumberCommandRows(cells));
    for (int row = 0; row < ContentRows(table); ++row)
        if (CellText(table, row, 0) != cells[static_cast<std::size_t>(row)])
            TCommandTables::SetCell(table, row, 0,
                                    QString::fromStdString(cells[static_cast<std::size_t>(row)]));
}

void TFormLoadProgram::ProgTable1Click(QTableWidget* table, int row) {
    if (!table || row < 0 || row >= ContentRows(table))
        return; // the trailing empty row
    const std::string cell = CellText(table, row, 0);
    const std::string toggled = ToggledNumberCell(cell);
    if (toggled != cell)
        TCommandTables::SetCell(table, row, 0, QString::fromStdString(toggled));
    Renumber(table);
}

void TFormLoadProgram::MoveRow(QTableWidget* table, int from, int to) {
    const int last = table->rowCount() - 1;
    if (from == to || from < 0 || from >= last || to < 0 || to > last)
        return; // the trailing empty row does not move
    std::vector<QTableWidgetItem*> items;
    for (int column = 0; column < table->columnCount(); ++column)
        items.push_back(table->takeItem(from, column));
    table->removeRow(from);
    table->insertRow(to);
    for (int column = 0; column < table->columnCount(); ++column)
        if (items[static_cast<std::size_t>(column)])
            table->setItem(to, column, items[static_cast<std::size_t>(column)]);
    ProgTable1RowMoved(table, from, to);
}

void TFormLoadProgram::ProgTable1RowMoved(QTableWidget* table, int /*from*/, int to) {
    const int last = table->rowCount() - 1;
    if (to == last) {
        // Dropped on the empty row's place: it goes above, the empty row stays last.
        for (int column = 0; column < table->columnCount(); ++column)
            if (QTableWidgetItem* item = table->takeItem(last, column))
                table->setItem(last - 1, column, item);
            else
                delete table->takeItem(last - 1, column);
        TCommandTables::FitRow(table, last - 1);
        TCommandTables::FitRow(table, last);
    }
    Renumber(table);
}

bool TFormLoadProgram::eventFilter(QObject* watched, QEvent* event) {
    // The preview's own window closed: the check box follows.
    if (watched == Preview && event->type() == QEvent::Hide && ChkPreview->isChecked()) {
        ShowPreview(false);
        return false;
    }
    // A row dragged by its number cell moves to the row it is dropped on.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease) {
        auto* table = qobject_cast<QTableWidget*>(watched->parent());
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (table && mouse->button() == Qt::LeftButton) {
            const QModelIndex index = table->indexAt(mouse->position().toPoint());
            if (event->type() == QEvent::MouseButtonPress) {
                FDragTable = index.isValid() && index.column() == 0 ? table : nullptr;
                FDragFrom = index.isValid() ? index.row() : -1;
            } else if (FDragTable == table && FDragFrom >= 0) {
                // Below the last row counts as the last row.
                const int to = index.isValid() ? index.row() : table->rowCount() - 1;
                const int from = FDragFrom;
                FDragTable = nullptr;
                FDragFrom = -1;
                if (to != from) {
                    MoveRow(table, from, to);
                    return true;
                }
            }
        }
    }
    return TChromeWindow::eventFilter(watched, event);
}

void TFormLoadProgram::ClearCommandTable() {
    Tables->ClearCommandTable();
    if (QTableWidget* table = Tables->ActiveTable())
        table->setProperty(CounterProperty, 0);
}

void TFormLoadProgram::EndOfProgram() {
    AddLanCommandToTable(CMD_PowerSTEP01_END, "0", false);
}

// --- the controller ---

void TFormLoadProgram::SendDirect(TCOMMANDS_CMD_Type command) {
    const auto row = SelectedController();
    const auto link = row ? LinkOfController(*row) : nullptr;
    if (!link)
        return;
    FResultTable = Tables->ActiveTable();
    link->Send_ZOLT_CMD_Command(command, 0, flag_LPNeedResult);
}

void TFormLoadProgram::StartProgramFromMem() {
    if (const auto command = StartProgramCommand(CbxProgNum->currentIndex()))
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

void TFormLoadProgram::WriteProgToController() {
    if (!HasController())
        return;
    QTableWidget* table = Tables->ActiveTable();
    if (!table)
        return;
    const TProgramWords program = ProgramRowsToWords(ProgramCommandRows(ProgramRows(table)), Lang);
    if (!program.Messages.empty()) {
        QStringList lines;
        for (const std::string& message : program.Messages)
            lines << QString::fromStdString(message);
        ShowMessage(lines.join(QLatin1Char('\n')));
        return;
    }
    const int memory = CbxProgNum->currentIndex();
    if (program.Words.empty() || memory < 0 || memory > 3)
        return;
    if (program.Words.size() > MaxProgramWords) {
        ShowMessage(QString::fromStdString(
            ProgramTooLongMessage(program.Words.size(), MaxProgramWords, Lang)));
        return;
    }
    const auto row = SelectedController();
    const auto link = row ? LinkOfController(*row) : nullptr;
    if (!link)
        return;
    FResultTable = table;
    link->WriteProgram(static_cast<std::uint8_t>(memory), program.Words);
}

void TFormLoadProgram::ReadProgFromController() {
    const int memory = CbxProgNum->currentIndex();
    if (!HasController() || memory < 0 || memory > 3)
        return;
    const auto row = SelectedController();
    const auto link = row ? LinkOfController(*row) : nullptr;
    if (!link)
        return;
    FReadTable = Tables->ActiveTable();
    link->ReadProgram(static_cast<std::uint8_t>(memory));
}

// --- one program to several controllers ---

void TFormLoadProgram::WriteProgToControllers() {
    if (SeveralDialog) {
        SeveralDialog->raise();
        SeveralDialog->activateWindow();
        return;
    }
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("SeveralDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(Text(TextWriteToSeveral));
    auto* layout = new QVBoxLayout(dialog);
    auto* list = new QListWidget(dialog);
    list->setObjectName(QStringLiteral("SeveralTargets"));
    const auto rows = ArrayControllers.Snapshot();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].ConType == ConTypeDisconnected)
            continue;
        const int row = static_cast<int>(i);
        auto* item =
            new QListWidgetItem(QString::fromStdString(TargetName(rows[i].alias, row)), list);
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        item->setCheckState(row == FcontrollerNumber ? Qt::Checked : Qt::Unchecked);
        item->setData(Qt::UserRole, row);
    }
    layout->addWidget(list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::accepted, dialog, [this, dialog, list] {
        std::vector<int> targets;
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->checkState() == Qt::Checked)
                targets.push_back(list->item(i)->data(Qt::UserRole).toInt());
        dialog->accept();
        WriteProgToRows(targets);
    });
    SeveralDialog = dialog;
    SeveralTargets = list;
    dialog->show();
}

bool TFormLoadProgram::WriteProgToRows(const std::vector<int>& rows) {
    QTableWidget* table = Tables->ActiveTable();
    const int memory = CbxProgNum->currentIndex();
    if (FSeveral.Active || !table || rows.empty() || memory < 0 || memory > 3)
        return false;
    // The row rule holds for all of them at once, before anything is sent.
    const TProgramWords program = ProgramRowsToWords(ProgramCommandRows(ProgramRows(table)), Lang);
    if (!program.Messages.empty()) {
        QStringList lines;
        for (const std::string& message : program.Messages)
            lines << QString::fromStdString(message);
        ShowMessage(lines.join(QLatin1Char('\n')));
        return false;
    }
    if (program.Words.empty())
        return false;
    if (program.Words.size() > MaxProgramWords) {
        ShowMessage(QString::fromStdString(
            ProgramTooLongMessage(program.Words.size(), MaxProgramWords, Lang)));
        return false;
    }
    FSeveral = {};
    FSeveral.Active = true;
    FSeveral.Table = table;
    FSeveral.Memory = static_cast<std::uint8_t>(memory);
    FSeveral.Words = program.Words;
    for (int row : rows) {
        const auto controller = ArrayControllers.Get(static_cast<std::size_t>(row));
        FSeveral.Waiting.push_back({row, controller ? controller->alias : std::string()});
    }
    // No other write or read of the editor until every controller has answered.
    for (TWhiteButton* button : {BtnWrite, BtnWriteSeveral, BtnRead})
        button->setEnabled(false);
    FSeveralWatch->start();
    WriteNextTarget();
    return true;
}

void TFormLoadProgram::WriteNextTarget() {
    if (!FSeveral.Waiting.empty()) {
        FSeveral.Current = FSeveral.Waiting.front();
        FSeveral.Waiting.pop_front();
        const auto row = ArrayControllers.Get(static_cast<std::size_t>(FSeveral.Current.Row));
        const auto link =
            row && row->ConType != ConTypeDisconnected ? LinkOfController(*row) : nullptr;
        if (link && link->SocketConnected() &&
            link->WriteProgram(FSeveral.Memory, FSeveral.Words)) {
            FSeveral.Link = link;
            FSeveral.InFlight = true;
            FSeveral.Since.start();
        } else
            SeveralResult(Text(TextNotConnected).toStdString(), WriteCode(FSeveral.Memory));
        return;
    }
    FSeveral = {};
    FSeveralWatch->stop();
    for (TWhiteButton* button : {BtnWrite, BtnWriteSeveral, BtnRead})
        button->setEnabled(true);
}

void TFormLoadProgram::SeveralResult(const std::string& answer, const std::string& code) {
    FSeveral.InFlight = false;
    FSeveral.Link.reset();
    QTableWidget* table = FSeveral.Table ? FSeveral.Table.data() : Tables->ActiveTable();
    if (table)
        Tables->AppendRow(table,
                          {TargetResultText(FSeveral.Current.Alias, FSeveral.Current.Row, answer),
                           "", "", code, 0});
    // The next one is sent after the link that answered has returned.
    QTimer::singleShot(0, this, [this] {
        if (FSeveral.Active && !FSeveral.InFlight)
            WriteNextTarget();
    });
}

void TFormLoadProgram::CheckSeveralTarget() {
    if (!FSeveral.InFlight)
        return;
    const auto link = FSeveral.Link.lock();
    const bool gone = !link || !link->SocketConnected();
    if (gone || FSeveral.Since.elapsed() > SeveralAnswerMs)
        SeveralResult(Text(gone ? TextNotConnected : TextNoAnswer).toStdString(),
                      WriteCode(FSeveral.Memory));
}

void TFormLoadProgram::WMHandleCommandResult(std::uint8_t code, std::uint32_t argument) {
    // The answer to a program write while one of several is outstanding is
    // that controller's: no other write is sent meanwhile.
    const auto type = static_cast<std::uint8_t>(argument >> 16);
    if (FSeveral.InFlight && type == CODE_CMD_POWERSTEP01_W_MEM0 + FSeveral.Memory) {
        const TResultRowCells cells =
            ProgramResultRowCells(code, type, static_cast<std::uint8_t>(argument & 0xFF), Lang);
        SeveralResult(cells.Command, cells.Code);
        return;
    }
    ShowCommandResult(code, static_cast<std::uint8_t>(argument >> 16),
                      static_cast<std::uint8_t>(argument & 0xFF));
}

void TFormLoadProgram::ShowCommandResult(std::uint8_t er_or_C, std::uint8_t LastSendCMD,
                                         std::uint8_t LastSendPowerstepCommand) {
    QTableWidget* table = FResultTable ? FResultTable.data() : Tables->ActiveTable();
    if (!table)
        return;
    const TResultRowCells cells =
        ProgramResultRowCells(er_or_C, LastSendCMD, LastSendPowerstepCommand, Lang);
    Tables->AppendRow(table, {cells.Command, "", "", cells.Code, 0});
}

void TFormLoadProgram::ShowReadedCommand(const std::array<std::uint8_t, 4>& word) {
    QTableWidget* table = FReadTable ? FReadTable.data() : Tables->ActiveTable();
    if (!table)
        return;
    const TReadCommandRow read = DecodeReadCommand(word);
    const int counter = RowCounter(table) + 1;
    table->setProperty(CounterProperty, counter);
    const int row = Tables->AppendRow(table, {read.Text, "", read.Param, read.TextCode, read.Data});
    TCommandTables::SetCell(table, row, 0, QString::number(counter - 1));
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

bool TFormLoadProgram::SaveTableToFile(QTableWidget* table, const std::filesystem::path& file) {
    const std::error_code error = WriteProgramFile(file, EditorProgramLines(ProgramRows(table)));
    if (error)
        ShowFileError(this, ErrorMessage, file, error);
    return !error;
}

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

bool TFormLoadProgram::LoadFileIntoTable(QTableWidget* table, const std::filesystem::path& file) {
    std::error_code error;
    const auto lines = ReadProgramFile(file, error);
    if (!lines) {
        ShowFileError(this, ErrorMessage, file, error);
        return false;
    }
    const TNumberedProgram program = ParseProgramLinesNumbered(*lines);
    // The Code cell comes from the catalogue entry of the file's code word.
    for (const TNumberedCommand& line : program.Commands)
        AppendCommand(table, {line.Command.Code, line.Command.ParamText, false});
    if (!program.Skipped.empty())
        ShowMessage(QString::fromStdString(SkippedLinesMessage(program.Skipped, Lang)));
    return true;
}

// --- other windows ---

void TFormLoadProgram::GoToDirectControlForm() {
    OpenWindow(TWindowId::DirectControl);
    close();
}

void TFormLoadProgram::CommandAddCMDMotorParameters() {
    if (!FormCmdMotorParameters) {
        FormCmdMotorParameters = new TFormCmdMotorParameters();
        ConnectSetModeToMotionWindows(FormCmdMotorParameters);
    }
    if (!FormCmdMotorParameters->isVisible())
        FormCmdMotorParameters->setWindowModality(Qt::ApplicationModal);
    ShowSingleInstance(FormCmdMotorParameters, [] { return nullptr; });
}

// --- the state display ---

void TFormLoadProgram::ShowRelayStatus(int linkIndex, bool on) {
    State->ShowRelayStatus(linkIndex, on);
}

void ConnectSetModeToMotionWindows(TFormCmdMotorParameters* dialog) {
    if (!dialog)
        return;
    // The editor's row first, then the direct control window's command.
    QObject::connect(dialog, &TFormCmdMotorParameters::SetModeCommand, dialog,
                     [](const QString& parameterText) {
                         if (FormLoadProgram)
                             FormLoadProgram->AddLanCommandToTable(
                                 CMD_PowerSTEP01_SET_MODE, parameterText.toStdString(), false);
                     });
    ConnectSetModeToDirectControl(dialog);
}
