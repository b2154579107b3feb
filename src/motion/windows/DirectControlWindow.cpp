#include "motion/windows/DirectControlWindow.h"

#include "base/Lang.h"
#include "base/TextFile.h"
#include "base/TextNumbers.h"
#include "core/CommandCatalogue.h"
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
#include "ui/Buttons.h"
#include "ui/WindowOpener.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <filesystem>

QPointer<TFormDirectControl> FormDirectControl;

namespace {

constexpr int BodyTop = 120;
constexpr int ResultColumn = 5;
// The request number of a row's command, kept on its number cell.
constexpr int RequestRole = Qt::UserRole + 1;

QString Text(int index) {
    return QString::fromStdString(Lang.GetLangAddF(index));
}

TWhiteButton* White(QWidget* owner, const char* name, int w, std::function<void()> action) {
    auto* button = new TWhiteButton(owner, w, 28, 0, 0);
    button->setObjectName(QString::fromUtf8(name));
    button->setFixedSize(w, 28);
    button->BtnProc = std::move(action);
    return button;
}

void SetCell(QTableWidget* table, int row, int column, const QString& text) {
    auto* item = table->item(row, column);
    if (!item) {
        item = new QTableWidgetItem();
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        table->setItem(row, column, item);
    }
    item->setText(text);
}

} // namespace

TFormDirectControl::TFormDirectControl()
    : TChromeWindow(QStringLiteral("Direct Control Mode"), QSize(1180, 760), false) {
    setObjectName(QStringLiteral("FormDirectControl"));
    setAttribute(Qt::WA_QuitOnClose, false);

    FBody = new QWidget(this);
    auto* body = new QVBoxLayout(FBody);
    body->setContentsMargins(8, 0, 8, 8);
    LblHeading = new QLabel(FBody);
    LblHeading->setObjectName(QStringLiteral("LblHeading"));
    LblHeading->setStyleSheet(QStringLiteral("font-weight: bold;"));
    body->addWidget(LblHeading);

    auto* top = new QHBoxLayout();
    CbxControllers = new QComboBox(FBody);
    CbxControllers->setObjectName(QStringLiteral("CbxControllers"));
    CbxControllers->setMinimumWidth(260);
    LblController = new QLabel(FBody);
    LblController->setObjectName(QStringLiteral("LblController"));
    top->addWidget(CbxControllers);
    top->addWidget(LblController, 1);
    body->addLayout(top);

    auto* middle = new QHBoxLayout();
    auto* left = new QVBoxLayout();
    Tables = new TCommandTables(FBody, 6);
    Tables->FirstTabCaption = [] { return Text(40) + QStringLiteral(" 0"); };
    Tables->setMinimumWidth(470);
    left->addWidget(Tables, 1);
    auto* tableButtons = new QHBoxLayout();
    BtnClear = White(FBody, "BtnClear", 110, [this] { Tables->ClearCommandTable(); });
    CbxProgNum = new QComboBox(FBody);
    CbxProgNum->setObjectName(QStringLiteral("CbxProgNum"));
    CbxProgNum->setFixedWidth(140);
    CbxProgNum->setStyleSheet(
        QStringLiteral("color: grey; font-weight: bold; font-family: 'Arial Unicode MS';"));
    BtnStartProg = White(FBody, "BtnStartProg", 100, [this] { StartProgramFromMem(); });
    BtnStopProg = White(FBody, "BtnStopProg", 80, [this] { StopProgramFromMem(); });
    BtnShowProgram = White(FBody, "BtnShowProgram", 150, [this] { ShowFormSaveProgramDC(); });
    for (QWidget* widget : std::initializer_list<QWidget*>{BtnClear, CbxProgNum, BtnStartProg,
                                                           BtnStopProg, BtnShowProgram})
        tableButtons->addWidget(widget);
    tableButtons->addStretch();
    left->addLayout(tableButtons);
    middle->addLayout(left, 1);

    auto* right = new QVBoxLayout();
    auto* rightButtons = new QHBoxLayout();
    BtnChangeControllerParameters =
        White(FBody, "BtnChangeControllerParameters", 200, [this] { ShowFormChangeController(); });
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
    right->addWidget(Panel, 1);
    middle->addLayout(right);
    body->addLayout(middle, 1);

    State = new TControllerStateDisplay(FBody, *Panel, CSectShowPowerstep_statusDCForm, false);
    body->addWidget(State->PanelPowerStepStatus);
    State->PanelPowerStepStatus->hide();
    Trend = new TLiveTrend(FBody);
    body->addWidget(Trend);

    // GET_STATUS_AND_CLR rides on the first tab.
    btnGetStatusAndClear = new QToolButton();
    btnGetStatusAndClear->setObjectName(QStringLiteral("btnGetStatusAndClear"));
    if (QTableWidget* first = Tables->Table(1))
        first->parentWidget()->layout()->addWidget(btnGetStatusAndClear);
    connect(btnGetStatusAndClear, &QToolButton::clicked, this,
            [this] { btnGetStatusAndClearClick(); });
    connect(CbxControllers, &QComboBox::activated, this,
            [this](int index) { CbxControllersChange(index); });

    FillMemoryItems();
    CbxProgNum->setCurrentIndex(0);
    // The recorder exists from the start, so it records from the first command on.
    if (!FormSaveProgramDC) {
        FormSaveProgramDC = new TFormSaveProgramDC();
        FormSaveProgramDC->setParent(this, FormSaveProgramDC->windowFlags());
    }
    translate();
    CbxProgNum->setCurrentIndex(0);
    ReadSavedParameters();
}

TFormDirectControl::~TFormDirectControl() = default;

void TFormDirectControl::FillMemoryItems() {
    const QSignalBlocker quiet(CbxProgNum);
    CbxProgNum->clear();
    for (int memory = 0; memory < 4; ++memory)
        CbxProgNum->addItem(Text(48) + QStringLiteral(" №") + QString::number(memory));
    CbxProgNum->setPlaceholderText(Text(48) + QStringLiteral(" №"));
}

void TFormDirectControl::translate() {
    TChromeWindow::translate();
    LblHeading->setText(Text(39));
    Tables->TranslateHeaders();
    const std::pair<TWhiteButton*, int> captions[] = {{BtnChangeControllerParameters, 80},
                                                      {BtnClear, 46},
                                                      {BtnStartProg, 47},
                                                      {BtnStopProg, 49},
                                                      {BtnShowProgram, 285}};
    for (const auto& [button, text] : captions) {
        button->SetCaption(Text(text));
        FitCaption(button, 80);
    }
    FillMemoryItems();
    CbxProgNum->setCurrentIndex(-1);
    btnGetStatusAndClear->setText(
        QString::fromStdString(GetCommandText(CMD_PowerSTEP01_GET_STATUS_AND_CLR)));
    Panel->translate();
    State->translate();
    Trend->translate();
    ShowControllerLabel();
    Tables->TranslateCommandTable();
    if (FormSaveProgramDC)
        FormSaveProgramDC->translate();
    // Room for every text of the language without clipping: the inner
    // layouts take the new texts first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    FBody->layout()->activate();
    setMinimumSize(
        (FBody->layout()->minimumSize() + QSize(0, BodyTop)).expandedTo(QSize(1000, 640)));
    resize(size().expandedTo(minimumSize()));
}

void TFormDirectControl::resizeEvent(QResizeEvent* event) {
    TChromeWindow::resizeEvent(event);
    FBody->setGeometry(0, BodyTop, width(), height() - BodyTop);
}

void TFormDirectControl::FirstShow() {
    RenewControllersList();
}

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

void TFormDirectControl::SetNewControllerNumber(int value) {
    FcontrollerNumber = value;
    CbxControllers->setCurrentIndex(value);
}

bool TFormDirectControl::HasController() const {
    return FcontrollerNumber >= 0 &&
           static_cast<std::size_t>(FcontrollerNumber) < ArrayControllers.size();
}

void TFormDirectControl::ShowControllerLabel() {
    const auto row = HasController()
                         ? ArrayControllers.Get(static_cast<std::size_t>(FcontrollerNumber))
                         : std::nullopt;
    LblController->setText(
        row ? QString::fromStdString(ControllerLabelText(*row, Lang.GetLangAddF(256))) : QString());
}

void TFormDirectControl::RenewControllersList() {
    const auto rows = ArrayControllers.Snapshot();
    {
        const QSignalBlocker quiet(CbxControllers);
        CbxControllers->clear();
        for (const Tcontroller& row : rows)
            CbxControllers->addItem(
                QString::fromStdString(ControllerItemText(row, Lang.GetLangAddF(257))));
    }
    if (rows.empty()) {
        BtnChangeControllerParameters->hide();
        LblController->clear();
        State->SetController(-1);
        Trend->SetController(-1);
        return;
    }
    CbxControllers->setCurrentIndex(SelectedControllerRow(FcontrollerNumber, rows.size()));
    BtnChangeControllerParameters->show();
    CbxControllersChange(CbxControllers->currentIndex());
}

void TFormDirectControl::CbxControllersChange(int index) {
    FcontrollerNumber = index;
    ShowControllerLabel();
    State->SetController(index);
    Trend->SetController(index);
}

void TFormDirectControl::SendToSelected(const TComposedCommand& command, bool NeedResult) {
    if (!HasController())
        return;
    const auto row = ArrayControllers.Get(static_cast<std::size_t>(FcontrollerNumber));
    SendLanCommandToController(row->ConType, command.Command_Code, command.CMD_Text_Param,
                               command.NeedScale, NeedResult);
}

void TFormDirectControl::SendLanCommandToController(std::uint8_t ConType,
                                                    TCOMMANDS_CMD_Type Command_Code,
                                                    const std::string& CMD_Text_Param,
                                                    bool NeedScale, bool NeedResult) {
    if (!HasController())
        return;
    const auto row = ArrayControllers.Get(static_cast<std::size_t>(FcontrollerNumber));
    if (!row)
        return;
    const auto cells = CommandRowCells({Command_Code, CMD_Text_Param, NeedScale}, row->scale,
                                       LocaleDecimalSeparator());
    if (!cells) {
        ShowMessage(Text(258));
        return;
    }
    QTableWidget* table = nullptr;
    int logged = -1;
    if (IsLoggedCommand(Command_Code)) {
        table = Tables->ActiveTable();
        if (!table)
            return;
        logged = Tables->AppendRow(table, *cells);
        SetCell(table, logged, 0, QString::number(logged));
        if (FormSaveProgramDC)
            FormSaveProgramDC->AddCommandToTextList(
                RecorderCommandText(cells->Code, cells->Param, cells->Scaled));
    }
    Tcontroller target = *row;
    target.ConType = ConType;
    const auto link = LinkOfController(target);
    if (!link)
        return;
    const std::uint32_t request = link->Send_ZOLT_CMD_Command(
        Command_Code, cells->CMD_Param, NeedResult ? flag_DCNeedResult : flag_None);
    if (table && NeedResult)
        table->item(logged, 0)->setData(RequestRole, request);
}

void TFormDirectControl::WMHandleCommandResult(std::uint8_t code, std::uint32_t argument) {
    ShowCommandResult(code, argument);
}

void TFormDirectControl::ShowCommandResult(std::uint8_t er_or_C, std::uint32_t request) {
    if (request == 0)
        return;
    for (QTableWidget* table : Tables->Tables())
        for (int row = 0; row + 1 < table->rowCount(); ++row) {
            const QTableWidgetItem* number = table->item(row, 0);
            if (!number || number->data(RequestRole).toUInt() != request)
                continue;
            SetCell(table, row, ResultColumn, QString::fromStdString(ResultCellText(er_or_C)));
            TCommandTables::FitRow(table, row);
            table->setFocus();
            return;
        }
}

void TFormDirectControl::StartProgramFromMem() {
    if (const auto command = StartProgramCommand(CbxProgNum->currentIndex()))
        SendToSelected({*command, "0", false}, true);
}

void TFormDirectControl::StopProgramFromMem() {
    SendToSelected({CMD_PowerSTEP01_STOP_PROGRAM_MEM, "0", false}, true);
}

void TFormDirectControl::btnGetStatusAndClearClick() {
    SendToSelected({CMD_PowerSTEP01_GET_STATUS_AND_CLR, "0", false}, true);
}

void TFormDirectControl::ShowFormChangeController() {
    ShowFormControllerParameters(CbxControllers->currentIndex(), false);
}

void TFormDirectControl::GoToLoadProgramForm() {
    // The program editor is not part of this version: say so instead of opening it.
    ShowMessage(Text(TextProgramEditorNotBuilt));
}

void TFormDirectControl::ShowFormSaveProgramDC() {
    if (!FormSaveProgramDC) {
        FormSaveProgramDC = new TFormSaveProgramDC();
        FormSaveProgramDC->setParent(this, FormSaveProgramDC->windowFlags());
    }
    ShowSingleInstance(FormSaveProgramDC, [] { return nullptr; });
}

void TFormDirectControl::ShowMessage(const QString& text) {
    if (Message)
        return;
    Message = new QMessageBox(QMessageBox::Warning, QString::fromUtf8(ApplicationTitle), text,
                              QMessageBox::Ok, this);
    Message->setObjectName(QStringLiteral("Message"));
    Message->setAttribute(Qt::WA_DeleteOnClose);
    Message->open();
}

void TFormDirectControl::WMPowerStepStatus(std::uint16_t status, int row) {
    State->ShowPowerstep_status(row, status);
}

void TFormDirectControl::SetMirrorText(TMirrorField, const std::string&) {
    // The notice may come from any link: show the selected controller's values.
    State->ShowMirror();
    Trend->SampleLinks();
}

void TFormDirectControl::ShowInputsStatus(std::uint8_t, std::uint8_t, std::uint8_t) {
    State->ShowInputsStatus();
}

void ConnectSetModeToDirectControl(TFormCmdMotorParameters* dialog) {
    if (!dialog)
        return;
    QObject::connect(
        dialog, &TFormCmdMotorParameters::SetModeCommand, dialog, [](const QString& parameterText) {
            if (FormDirectControl)
                FormDirectControl->SendToSelected(
                    {CMD_PowerSTEP01_SET_MODE, parameterText.toStdString(), false}, true);
        });
}
