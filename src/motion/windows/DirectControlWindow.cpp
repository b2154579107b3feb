/*
 * Sends commands to a controller at once, from the panel, the memory buttons, the status button,
 * the jog area and the SET_MODE dialog. All of these end in SendTo, which converts the command,
 * logs it as a row, passes the line to the recorder and gives the request to the controller's
 * link. A row that wants a result carries a mark, by which ShowRowResult finds it again when the
 * outcome arrives. Jogging goes through FJog, whose stop names the controller it is for, so it
 * reaches that one even after the watched controller has changed.
 */
#include "motion/windows/DirectControlWindow.h"

#include "base/Lang.h"
#include "base/TextFile.h"
#include "base/TextNumbers.h"
#include "core/CommonDatas.h"
#include "core/DecimalSeparator.h"
#include "devices/windows/CmdMotorParametersWindow.h"
#include "devices/windows/ControllerParametersWindow.h"
#include "link/ControllerLink.h"
#include "motion/DirectControlRules.h"
#include "motion/ProgramFile.h"
#include "motion/windows/CommandPanel.h"
#include "motion/windows/CommandTables.h"
#include "motion/windows/ControllerStateDisplay.h"
#include "motion/windows/LiveTrend.h"
#include "motion/windows/SaveProgramDCWindow.h"
#include "protocol/CommandCatalogue.h"
#include "ui/Buttons.h"
#include "ui/LangText.h"
#include "ui/WindowOpener.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <filesystem>

// A QPointer turns null when the window is destroyed; the lambdas of ConnectSetModeToDirectControl
// rely on that when they test it.
QPointer<TFormDirectControl> FormDirectControl;

namespace {

constexpr int ResultColumn = 5;
// How long a released jog key waits for the press of a repeat: a repeat's
// release and press come at the same moment, a finger is far slower.
constexpr int JogKeyRepeatMs = 20;
// The mark of a row waiting for its result, kept on its number cell.
constexpr int RowMarkRole = Qt::UserRole + 1;

} // namespace

TFormDirectControl::TFormDirectControl() : TMotionWindow(QStringLiteral("Direct Control Mode")) {
    setObjectName(QStringLiteral("FormDirectControl"));
    SetTitleText(TextTitleDirectControl);

    auto* middle = new QHBoxLayout();
    auto* left = new QVBoxLayout();
    Tables = new TCommandTables(FBody, 6);
    Tables->TabCaption = [](int number) {
        return Text(40) + QLatin1Char(' ') + QString::number(number);
    };
    left->addWidget(Tables, 1);
    // Two rows under the tables, the table's then the memory's: one row is
    // wider than the tables need in Spanish.
    auto* tableButtons = new QHBoxLayout();
    BtnClear = White(FBody, "BtnClear", 110, [this] { Tables->ClearCommandTable(); });
    BtnStartProg = White(FBody, "BtnStartProg", 100, [this] { StartProgramFromMem(); });
    BtnStopProg = White(FBody, "BtnStopProg", 80, [this] { StopProgramFromMem(); });
    BtnShowProgram = White(FBody, "BtnShowProgram", 150, [this] { ShowFormSaveProgramDC(); });
    for (QWidget* widget : std::initializer_list<QWidget*>{BtnClear, BtnShowProgram})
        tableButtons->addWidget(widget);
    tableButtons->addStretch();
    left->addLayout(tableButtons);
    auto* memoryButtons = new QHBoxLayout();
    for (QWidget* widget : std::initializer_list<QWidget*>{CbxProgNum, BtnStartProg, BtnStopProg})
        memoryButtons->addWidget(widget);
    memoryButtons->addStretch();
    left->addLayout(memoryButtons);
    middle->addLayout(left, 1);

    auto* right = new QVBoxLayout();
    auto* rightButtons = new QHBoxLayout();
    BtnToLPMode = White(FBody, "BtnToLPMode", 50, [this] { GoToLoadProgramForm(); });
    BtnToLPMode->SetCaption(QStringLiteral("LP"));
    rightButtons->addWidget(BtnChangeControllerParameters);
    rightButtons->addStretch();
    rightButtons->addWidget(BtnToLPMode);
    right->addLayout(rightButtons);
    Panel = new TCommandPanel(FBody, TPanelWindow::DirectControl);
    Panel->Sink = [this](const TComposedCommand& command, bool needResult) {
        SendToSelected(command, needResult);
    };
    right->addWidget(Scrolled(Panel), 1);
    right->addWidget(MakeJogArea());
    middle->addLayout(right);
    FBodyLayout->addLayout(middle, 1);

    // The display takes the panel by reference, so the panel has to exist first. The last argument
    // asks for no relay lamp.
    State = new TControllerStateDisplay(FBody, *Panel, false);
    FBodyLayout->addWidget(State->PanelPowerStepStatus);
    Trend = new TLiveTrend(FBody);
    FBodyLayout->addWidget(Trend);

    // GET_STATUS_AND_CLR rides on the first tab.
    btnGetStatusAndClear = new QToolButton();
    btnGetStatusAndClear->setObjectName(QStringLiteral("btnGetStatusAndClear"));
    // The button is created without a parent; adding it to the layout of the first table's page
    // makes that page its parent.
    if (QTableWidget* first = Tables->Table(1))
        first->parentWidget()->layout()->addWidget(btnGetStatusAndClear);
    connect(btnGetStatusAndClear, &QToolButton::clicked, this,
            [this] { btnGetStatusAndClearClick(); });

    // The recorder exists from the start, so it records from the first command on.
    if (!FormSaveProgramDC) {
        FormSaveProgramDC = new TFormSaveProgramDC();
        // The flags are passed along because setParent with the parent alone resets them, which
        // would embed the recorder in this window instead of leaving it a window of its own.
        FormSaveProgramDC->setParent(this, FormSaveProgramDC->windowFlags());
    }
    // Needs the tables, buttons, jog area, panel, state display and trend, so it can run only
    // after all of them are built.
    translate();
    CbxProgNum->setCurrentIndex(0);
    ReadSavedParameters();
}

TFormDirectControl::~TFormDirectControl() = default;

void TFormDirectControl::translate() {
    TChromeWindow::translate();
    LblHeading->setText(Text(39));
    Tables->TranslateHeaders();
    // BtnToLPMode is not in the list: its caption is fixed in the constructor and does not depend
    // on the language.
    const std::pair<TWhiteButton*, int> captions[] = {{BtnChangeControllerParameters, 80},
                                                      {BtnClear, 46},
                                                      {BtnStartProg, 47},
                                                      {BtnStopProg, 49},
                                                      {BtnShowProgram, 285}};
    for (const auto& [button, text] : captions) {
        button->SetCaption(Text(text));
        FitCaption(button, 80);
    }
    TranslateMemoryItems();
    btnGetStatusAndClear->setText(
        QString::fromStdString(GetCommandText(CMD_PowerSTEP01_GET_STATUS_AND_CLR)));
    LblJog->setText(Text(TextJogHold));
    BtnJogBackward->setText(QStringLiteral("\u25C0 ") + Text(61));
    BtnJogForward->setText(Text(60) + QStringLiteral(" \u25B6"));
    FJogArea->setToolTip(Text(TextJogHint));
    Panel->translate();
    State->translate();
    Trend->translate();
    ShowControllerLabel();
    Tables->TranslateCommandTable();
    if (FormSaveProgramDC)
        FormSaveProgramDC->translate();
    FitToTexts();
}

// Looks for data/settings.txt under the current directory; without it the panel keeps the values
// it has. Reading starts from those same values, so whatever the file does not set stays
// unchanged.
void TFormDirectControl::ReadSavedParameters() {
    const auto file = ReadTextFile(std::filesystem::current_path() / "data" / "settings.txt");
    if (!file)
        return;
    TCommandPanelValues values = Panel->Values();
    ReadSavedPanelParameters(TPanelWindow::DirectControl, file->Lines, values);
    Panel->SetValues(values);
}

TCommandPanelValues TFormDirectControl::PanelValues() const {
    return Panel->Values();
}

void TFormDirectControl::SendToSelected(const TComposedCommand& command, bool NeedResult) {
    SendTo(FWatched, command, NeedResult);
}

// A controller without an entry gets nothing, and data that cannot be converted is reported before
// any row is written. The row is logged before the link is looked up, so a command to a
// disconnected controller still leaves its row and its recorder line, with the not connected text
// as its result.
void TFormDirectControl::SendTo(const TWatchedController& controller,
                                const TComposedCommand& command, bool NeedResult) {
    const auto row = controller.Entry();
    if (!row)
        return;
    const auto converted = CommandRowCells(command, row->scale, LocaleDecimalSeparator());
    if (const TDataFault* fault = std::get_if<TDataFault>(&converted)) {
        ShowMessage(QString::fromStdString(CommandDataMessage(command, *fault, row->scale, Lang)));
        return;
    }
    const TCommandRowCells* cells = &std::get<TCommandRowCells>(converted);
    std::uint64_t mark = 0;
    // A command that is not logged keeps mark 0: it has no row, gets no completion, and its
    // outcome is not shown even if NeedResult is true.
    if (IsLoggedCommand(command.Command_Code)) {
        QTableWidget* table = Tables->ActiveTable();
        if (!table)
            return;
        const int logged = Tables->AppendRow(table, *cells);
        TCommandTables::SetCell(table, logged, 0, QString::number(logged));
        if (NeedResult) {
            // Counting up before use makes the first mark 1, which leaves 0 to mean that no row
            // waits. The row number would not do as a mark, since rows of different tables, or of
            // a table refilled after clearing, can share a number.
            mark = ++FLastRowMark;
            table->item(logged, 0)->setData(RowMarkRole, QVariant::fromValue(mark));
        }
        if (FormSaveProgramDC)
            FormSaveProgramDC->AddCommandToTextList(
                RecorderCommandText(cells->Code, cells->Param, cells->Scaled));
    }
    const auto link = controller.Link();
    if (!link) {
        ShowRowResult(mark, Text(TextNotConnected));
        return;
    }
    TRequestCompletion done;
    // The callback keeps the mark rather than a table and row index, because the rows may have
    // changed by the time the outcome arrives. Without a mark the completion stays empty.
    if (mark != 0)
        done = FLife.Guard([this, mark](const TRequestOutcome& outcome) {
            ShowRowResult(mark, QString::fromStdString(OutcomeCellText(outcome, Lang)));
        });
    link->SendCommand(command.Command_Code, cells->CMD_Param, std::move(done));
}

// Buttons and arrow keys share JogPress and JogRelease: the buttons' signals are connected to them
// here, the keys reach them through this window's event filter.
QWidget* TFormDirectControl::MakeJogArea() {
    FJogArea = new QFrame(FBody);
    FJogArea->setObjectName(QStringLiteral("JogArea"));
    FJogArea->setFocusPolicy(Qt::StrongFocus);
    // The arrow keys jog while the area has the focus: it shows it.
    FJogArea->setStyleSheet(QStringLiteral("QFrame#JogArea { border: 1px solid transparent; }"
                                           "QFrame#JogArea:focus { border: 1px solid #2f6fd0; }"));
    auto* layout = new QHBoxLayout(FJogArea);
    layout->setContentsMargins(4, 2, 4, 2);
    LblJog = new QLabel(FJogArea);
    LblJog->setObjectName(QStringLiteral("LblJog"));
    layout->addWidget(LblJog);
    const auto button = [this, layout](const char* name, TJogDirection direction) {
        auto* jog = new QPushButton(FJogArea);
        jog->setObjectName(QString::fromUtf8(name));
        // A button that loses the focus lets go as if released: the focus
        // stays with the area, whose keys jog too.
        jog->setFocusPolicy(Qt::NoFocus);
        connect(jog, &QPushButton::pressed, this, [this, direction] { JogPress(direction); });
        connect(jog, &QPushButton::released, this, [this] { JogRelease(); });
        layout->addWidget(jog);
        return jog;
    };
    BtnJogBackward = button("BtnJogBackward", TJogDirection::Backward);
    BtnJogForward = button("BtnJogForward", TJogDirection::Forward);
    layout->addStretch();
    FJogArea->installEventFilter(this);
    FJogKeyUp = new QTimer(this);
    FJogKeyUp->setSingleShot(true);
    FJogKeyUp->setInterval(JogKeyRepeatMs);
    connect(FJogKeyUp, &QTimer::timeout, this, [this] { JogRelease(); });
    return FJogArea;
}

// FJog decides what a press sends: a stop, a run, both or nothing. The stop goes first, to the
// controller it names, so that the earlier movement is ended before the watched controller starts
// the new one.
void TFormDirectControl::JogPress(TJogDirection direction) {
    const TJog::TPress press = FJog.Press(direction, FWatched.Id(), Panel->Values());
    if (press.Stop)
        SendFromJog(TWatchedController(press.Stop->Controller), press.Stop->Command);
    if (press.Run)
        SendFromJog(FWatched, *press.Run);
}

// Reached from a button's release, the key timer, loss of focus, hiding, deactivation and a change
// of the watched controller. A stop is sent only if FJog.End returns one, so callers need not
// check for a hold first. Stopping the timer keeps a pending key release from ending a later hold.
void TFormDirectControl::JogRelease() {
    FJogKeyUp->stop();
    if (const auto stop = FJog.End(Panel->Values()))
        SendFromJog(TWatchedController(stop->Controller), stop->Command);
}

void TFormDirectControl::SendFromJog(const TWatchedController& controller,
                                     const TComposedCommand& command) {
    // Logging the row moves the focus to the table; the jog area keeps it,
    // or the release of a held key would go to the table.
    QWidget* focus = QApplication::focusWidget();
    // The focus change caused by SendTo delivers FocusOut to the event filter while this is set.
    // Without the flag the filter would call JogRelease in the middle of sending the run.
    FJogSending = true;
    SendTo(controller, command, true);
    FJogSending = false;
    // The focus is given back only if the area had it before, so a jog by mouse does not pull it
    // away from another widget.
    if (focus == FJogArea)
        FJogArea->setFocus();
}

bool TFormDirectControl::eventFilter(QObject* watched, QEvent* event) {
    if (watched != FJogArea)
        return TMotionWindow::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Other keys leave the switch and go on to the base class's filter.
        if (key->key() != Qt::Key_Left && key->key() != Qt::Key_Right)
            break;
        // A held key repeats; only its first press and its last release count.
        // Where the windowing system marks no repeats, a repeat is a release
        // and a press at once: the release waits that long for its press.
        if (!key->isAutoRepeat()) {
            // With unmarked repeats, a release at 0 ms starts the timer and the press at 1 ms
            // stops it, so the hold goes on. If no press comes, the timer runs out after 20 ms and
            // JogRelease ends the hold.
            if (event->type() == QEvent::KeyRelease) {
                FJogKeyUp->start();
            } else {
                FJogKeyUp->stop();
                JogPress(key->key() == Qt::Key_Right ? TJogDirection::Forward
                                                     : TJogDirection::Backward);
            }
        }
        // Marked repeats are consumed too, without any action, so a held arrow key does not reach
        // other key handling.
        return true;
    }
    case QEvent::FocusOut:
        // A key held while the focus moves on would never see its release.
        if (!FJogSending)
            JogRelease();
        break;
    default:
        break;
    }
    return TMotionWindow::eventFilter(watched, event);
}

// Closing the window only hides it, so no destructor would end a jog that is still held; it has to
// end here.
void TFormDirectControl::hideEvent(QHideEvent* event) {
    JogRelease();
    TMotionWindow::hideEvent(event);
}

void TFormDirectControl::changeEvent(QEvent* event) {
    // ActivationChange comes both when the window gains activation and when it loses it; only the
    // loss ends the hold.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        JogRelease();
    TMotionWindow::changeEvent(event);
}

// Goes through the rows of all tables, as the user may have turned to another tab since the
// command was sent. If the row was cleared meanwhile, no mark matches and the text is dropped.
void TFormDirectControl::ShowRowResult(std::uint64_t mark, const QString& text) {
    if (mark == 0)
        return;
    for (QTableWidget* table : Tables->Tables())
        for (int row = 0; row + 1 < table->rowCount(); ++row) {
            // The loop stops short of the last row: of 5 rows it checks 0 to 3. A number cell
            // without a mark reads as 0, which matches no request because mark 0 has already
            // returned above.
            const QTableWidgetItem* number = table->item(row, 0);
            if (!number || number->data(RowMarkRole).toULongLong() != mark)
                continue;
            TCommandTables::SetCell(table, row, ResultColumn, text);
            TCommandTables::FitRow(table, row);
            // Taking the focus from the jog area here would raise FocusOut, and an outcome that
            // arrives during a hold would end the jog.
            if (QApplication::focusWidget() != FJogArea)
                table->setFocus();
            return;
        }
}

// Nothing is sent if no memory is chosen or StartProgramCommand has no command for it. The memory
// is expressed by the command code itself; the parameter stays 0.
void TFormDirectControl::StartProgramFromMem() {
    if (const auto memory = ChosenMemory())
        if (const auto command = StartProgramCommand(*memory))
            SendToSelected({*command, "0", false}, true);
}

void TFormDirectControl::StopProgramFromMem() {
    SendToSelected({CMD_PowerSTEP01_STOP_PROGRAM_MEM, "0", false}, true);
}

void TFormDirectControl::btnGetStatusAndClearClick() {
    SendToSelected({CMD_PowerSTEP01_GET_STATUS_AND_CLR, "0", false}, true);
}

void TFormDirectControl::GoToLoadProgramForm() {
    // The other window is opened first because Qt by default quits the application when its last
    // visible window closes.
    OpenWindow(TWindowId::ProgramLoad);
    close();
}

void TFormDirectControl::ShowFormSaveProgramDC() {
    if (!FormSaveProgramDC) {
        FormSaveProgramDC = new TFormSaveProgramDC();
        FormSaveProgramDC->setParent(this, FormSaveProgramDC->windowFlags());
    }
    // The recorder exists by this point, so the factory has nothing to create and returns null.
    ShowSingleInstance(FormSaveProgramDC, [] { return nullptr; });
}

// The trend reads the links itself, so the notice only tells when to sample. Changes other than
// position and speed add nothing to the curves.
void TFormDirectControl::HearNotice(const TLinkNotice& notice) {
    TMotionWindow::HearNotice(notice);
    // Every controller is sampled, whichever is shown.
    if (notice.Change == TLinkChange::Position || notice.Change == TLinkChange::Speed)
        Trend->SampleLinks();
}

void TFormDirectControl::ShowWatched() {
    TMotionWindow::ShowWatched();
    // A held jog ends when its controller's link is lost or the window turns
    // to another controller.
    if (FJog.Held() && (FWatched.Id() != FJog.Controller() || !FWatched.Link()))
        JogRelease();
    Trend->SetController(FWatched.Id());
    // The dialog's target comes from SendTargetAlias, whose answer changes with the watched
    // controller and with its link, so the dialog is told to ask again.
    if (FormCmdMotorParameters)
        FormCmdMotorParameters->RefreshSendTarget();
}

std::optional<std::string> TFormDirectControl::SendTargetAlias() const {
    const auto row = FWatched.Entry();
    if (!row || !FWatched.Link())
        return std::nullopt;
    return row->alias;
}

// The lambdas look up FormDirectControl each time they run instead of capturing a window, so the
// dialog can exist before the window or outlast it; without a window there is no target and
// nothing is sent. The connection has the dialog as its context and ends with it.
void ConnectSetModeToDirectControl(TFormCmdMotorParameters* dialog) {
    if (!dialog)
        return;
    dialog->SendTarget = [] {
        return FormDirectControl ? FormDirectControl->SendTargetAlias() : std::nullopt;
    };
    QObject::connect(
        dialog, &TFormCmdMotorParameters::SendSetModeNow, dialog, [](const QString& parameterText) {
            if (FormDirectControl)
                FormDirectControl->SendToSelected(
                    {CMD_PowerSTEP01_SET_MODE, parameterText.toStdString(), false}, true);
        });
    // Asks for the target once now, since the next ShowWatched may be long in coming.
    dialog->RefreshSendTarget();
}
