/*
 * Builds the controller parameters window and keeps its widgets in step with a
 * TControllerParametersFlow, which holds the chosen controller, the edit marks and the state of an
 * Apply. User actions go from the widgets through the window's methods into the flow. Answers come
 * back as link notices and flow callbacks, which refill the controls, lamps and marks. A handler
 * that changes FFlow->Marks must then call ShowMarks, because the colours are drawn from the marks
 * only there. Code that fills controls must allow for the change signals this sets off, through
 * FFilling or by resetting the marks afterwards.
 */
#include "devices/windows/ControllerParametersWindow.h"

#include "base/Lang.h"
#include "base/TextNumbers.h"
#include "core/DecimalSeparator.h"
#include "devices/ControllerListTexts.h"
#include "devices/MotorTexts.h"
#include "devices/ProfileFiles.h"
#include "link/ControllerLink.h"
#include "ui/Buttons.h"
#include "ui/LangText.h"
#include "ui/TextFit.h"
#include "ui/WindowDirectory.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <filesystem>
#include <mutex>

// Becomes null by itself when the window is destroyed, so after a close the next
// ShowFormControllerParameters builds a new window instead of raising a dead one.
QPointer<TFormControllerParameters> FormControllerParameters;

namespace {

// Keeps the order of the input, so an index in the combo box equals the index in the source list.
QStringList Items(const std::vector<std::string>& items) {
    QStringList list;
    for (const std::string& item : items)
        list << QString::fromStdString(item);
    return list;
}

// The owner widget becomes the Qt parent and deletes the box. The height is fixed at 24; Arrange
// later changes widths and positions.
QComboBox* Combo(QWidget* owner, const char* name, int x, int y, int w) {
    auto* box = new QComboBox(owner);
    box->setObjectName(QString::fromUtf8(name));
    box->setGeometry(x, y, w, 24);
    return box;
}

// Creates the label without text; translate or a Show method fills it in. The owner deletes it.
QLabel* Label(QWidget* owner, const char* name, int x, int y, int w) {
    auto* label = new QLabel(owner);
    label->setObjectName(QString::fromUtf8(name));
    label->setGeometry(x, y, w, 20);
    return label;
}

// Replaces the items of a combo box and keeps its selection.
void Relabel(QComboBox* box, const QStringList& items) {
    // Must be read before clear(), which drops the selection to -1.
    const int selected = box->currentIndex();
    // Clearing and refilling would otherwise emit index changes that no user made.
    const QSignalBlocker quiet(box);
    box->clear();
    box->addItems(items);
    // Adding items to an empty box makes Qt select item 0. Restoring the index also restores -1,
    // so a box with nothing chosen does not appear to hold the first value.
    box->setCurrentIndex(selected);
}

// An index outside the list leaves the present selection alone. Passing it on, -1 for instance,
// would clear the box instead.
void Select(QComboBox* box, int index) {
    if (index >= 0 && index < box->count())
        box->setCurrentIndex(index);
}

// A lamp's colour, paler when the status it shows is not current.
const char* LampColour(TLampState state, bool greyed) {
    // Only On and Off have a pale variant. Blank falls through to white whether greyed or not, as
    // there is no known status to fade.
    switch (state) {
    case TLampState::On:
        return greyed ? "#DED6A4" : "yellow";
    case TLampState::Off:
        return greyed ? "#E4E4E4" : "#C5C5C5";
    case TLampState::Blank:
        break;
    }
    return "white";
}

// The lamps in the panel, two a row.
constexpr TLamp LampOrder[LampCount] = {
    TLamp::HIZ,     TLamp::CMD_ERROR, TLamp::Busy,    TLamp::Standby,  TLamp::SW_F,  TLamp::SW_EVN,
    TLamp::Forward, TLamp::Backward,  TLamp::Stopped, TLamp::MotorRun, TLamp::Accel, TLamp::Decel,
};

} // namespace

// Returns null only when ParametersWindowRow finds no row to show. The window deletes itself on
// close, so callers must not delete the pointer or keep it as a plain one.
TFormControllerParameters* ShowFormControllerParameters(int ControllerIndex,
                                                        bool OnLinkedConnection) {
    // Both arguments are ignored here: the open window stays on the controller it already shows.
    if (FormControllerParameters) {
        FormControllerParameters->raise();
        FormControllerParameters->activateWindow();
        return FormControllerParameters;
    }
    const std::optional<int> row = ParametersWindowRow(ControllerIndex);
    if (!row)
        return nullptr;
    FormControllerParameters = new TFormControllerParameters(*row, OnLinkedConnection);
    FormControllerParameters->setWindowModality(Qt::ApplicationModal);
    FormControllerParameters->show();
    return FormControllerParameters;
}

// The order of the steps matters: widgets first, then timers and connections, then the
// controller's data, and last the reset of the marks. The flow is created in the initialiser list
// because the handlers connected below use it.
TFormControllerParameters::TFormControllerParameters(int ControllerIndex, bool OnLinkedConnection)
    : TChromeWindow(QStringLiteral("Controller Parameters"), QSize(407, 687), false),
      FFlow(std::make_unique<TControllerParametersFlow>()) {
    setObjectName(QStringLiteral("FormControllerParameters"));
    SetTitleText(TextTitleControllerParameters);
    setAttribute(Qt::WA_DeleteOnClose);
    // Closing this window must not end the application, even if it is the last one visible.
    setAttribute(Qt::WA_QuitOnClose, false);
    setMinimumSize(385, 469);

    CbxControllers = Combo(this, "CbxControllers", 16, 128, 375);
    LblConnectionType = Label(this, "LblConnectionType", 16, 156, 375);
    LblConnectionParameters = Label(this, "LblConnectionParameters", 16, 176, 375);
    QFont bold = LblConnectionType->font();
    bold.setBold(true);
    LblAlias = Label(this, "LblAlias", 16, 200, 60);
    EditAlias = new QLineEdit(this);
    EditAlias->setObjectName(QStringLiteral("EditAlias"));
    EditAlias->setFrame(false);
    EditAlias->setFont(bold);
    EditAlias->setGeometry(80, 198, 300, 22);
    LblScale = Label(this, "LblScale", 16, 226, 170);
    EditScale = new QLineEdit(this);
    EditScale->setObjectName(QStringLiteral("EditScale"));
    EditScale->setFrame(false);
    EditScale->setFont(bold);
    EditScale->setGeometry(190, 224, 80, 22);
    LblSteps = Label(this, "LblSteps", 276, 226, 80);

    ShapeGotParameters = new QFrame(this);
    ShapeGotParameters->setObjectName(QStringLiteral("ShapeGotParameters"));
    ShapeGotParameters->setGeometry(8, 254, 391, 132);
    // The frame is a sibling of the controls drawn on it, not their parent, so it has to lie at
    // the bottom of the stacking order or it would cover them.
    ShapeGotParameters->lower();
    CbxMicrostepping = Combo(this, "CbxMicrostepping", 16, 262, 180);
    CbxMotorType = Combo(this, "CbxMotorType", 200, 262, 190);
    CbxMotorType->addItems(Items(MotorTypeItems()));
    // Matches the initial current-control mode set below. That first setChecked comes before the
    // toggled signal is connected, so FollowControlMode does not run for it and the state is set
    // by hand.
    CbxMotorType->setEnabled(false);
    CbxRatedCurrent = Combo(this, "CbxRatedCurrent", 16, 292, 180);
    CbxStopCurrent = Combo(this, "CbxStopCurrent", 200, 292, 190);
    PanelVoltageCurrentControl = new QFrame(this);
    PanelVoltageCurrentControl->setObjectName(QStringLiteral("PanelVoltageCurrentControl"));
    PanelVoltageCurrentControl->setGeometry(16, 324, 375, 54);
    lblPhasesControl = Label(PanelVoltageCurrentControl, "lblPhasesControl", 4, 4, 150);
    // Both radio buttons have the panel as parent, and Qt makes radio buttons with the same parent
    // exclude each other.
    rBtnCurrentControl = new QRadioButton(PanelVoltageCurrentControl);
    rBtnCurrentControl->setObjectName(QStringLiteral("rBtnCurrentControl"));
    rBtnCurrentControl->setGeometry(4, 26, 120, 22);
    rBtnVoltageControl = new QRadioButton(PanelVoltageCurrentControl);
    rBtnVoltageControl->setObjectName(QStringLiteral("rBtnVoltageControl"));
    rBtnVoltageControl->setGeometry(130, 26, 180, 22);
    rBtnCurrentControl->setChecked(true);

    const auto check = [this](const char* name, int y) {
        auto* box = new QCheckBox(this);
        box->setObjectName(QString::fromUtf8(name));
        box->setGeometry(16, y, 375, 22);
        return box;
    };
    ChbxShowCommandData = check("ChbxShowCommandData", 392);
    ChbxShowAllData = check("ChbxShowAllData", 416);
    ChbxGetStatus = check("ChbxGetStatus", 440);

    lblSelectMotor = Label(this, "lblSelectMotor", 16, 470, 160);
    cbxMotorsList = Combo(this, "cbxMotorsList", 180, 468, 130);
    const auto tool = [this](const char* name, int x, const QString& caption) {
        auto* button = new QToolButton(this);
        button->setObjectName(QString::fromUtf8(name));
        button->setGeometry(x, 468, 24, 24);
        button->setText(caption);
        return button;
    };
    btnOpenLastParameters = tool("btnOpenLastParameters", 316, QStringLiteral("L"));
    btnOpenAssociatedParameters = tool("btnOpenAssociatedParameters", 342, QStringLiteral("A"));
    // Shown only if the opener passed OnLinkedConnection. Choosing another controller or applying
    // hides it, and nothing shows it again in this window.
    btnOpenAssociatedParameters->setVisible(OnLinkedConnection);
    btnRenewState = tool("btnRenewState", 368, QStringLiteral("R"));

    btnApplyParameters = new TWhiteButton(this, 125, 30, 40, 513);
    btnApplyParameters->setObjectName(QStringLiteral("btnApplyParameters"));
    btnApplyParameters->BtnProc = [this] { ApplyParameters(); };
    btnDisconnect = new TWhiteButton(this, 125, 30, 200, 513);
    btnDisconnect->setObjectName(QStringLiteral("btnDisconnect"));
    btnDisconnect->BtnProc = [this] { DisconnectController(); };

    PanelPowerStepStatus = new QFrame(this);
    PanelPowerStepStatus->setObjectName(QStringLiteral("PanelPowerStepStatus"));
    PanelPowerStepStatus->setGeometry(8, 576, 391, 174);
    lblMotion = new QLabel(PanelPowerStepStatus);
    lblMotion->setObjectName(QStringLiteral("lblMotion"));
    lblMotion->setFont(bold);
    for (std::size_t i = 0; i < LampCount; ++i) {
        // LampOrder gives the place in the panel, while FLamps and FLampLabels are indexed by the
        // TLamp value. Keep the two apart: i is a position, lampId is the storage index.
        const TLamp lampId = LampOrder[i];
        const TLampCaption& caption = LampCaption(lampId);
        auto* lamp = new QFrame(PanelPowerStepStatus);
        lamp->setObjectName(QString::fromUtf8(caption.Name));
        auto* label = new QLabel(PanelPowerStepStatus);
        // Fixed captions are the same in every language, so they are set once here and translate
        // skips them.
        if (caption.Fixed)
            label->setText(QString::fromUtf8(caption.Fixed));
        FLamps[static_cast<std::size_t>(lampId)] = lamp;
        FLampLabels[static_cast<std::size_t>(lampId)] = label;
    }
    LblReadout = new QLabel(PanelPowerStepStatus);
    LblReadout->setObjectName(QStringLiteral("LblReadout"));
    LblReadout->setStyleSheet(QStringLiteral("color: #A00000; font-weight: bold;"));
    // A first layout with the minimum column width; Arrange repeats it once the texts are known.
    PlaceLamps(192);

    LblApplyResult = new QLabel(this);
    LblApplyResult->setObjectName(QStringLiteral("LblApplyResult"));
    LblApplyResult->setGeometry(16, 546, 375, 28);
    LblApplyResult->setWordWrap(true);
    LblApplyResult->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    LblApplyResult->hide();
    // A second pointer to the HIZ lamp's label, not a new widget, so it can only be taken after
    // the loop above. ShowMarks colours it through this pointer.
    LblPhasesEnergized = FLampLabels[static_cast<std::size_t>(TLamp::HIZ)];
    LblPhasesEnergized->setObjectName(QStringLiteral("LblPhasesEnergized"));
    FLampStates.fill(TLampState::Blank);
    ShowLamps();

    Timer1 = new QTimer(this);
    // One read for each start. Starting it again while it runs restarts the delay, so quick
    // changes of controller end in a single read.
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, [this] { AskMotorParameters(); });
    TimerDefaultingState = new QTimer(this);
    TimerDefaultingState->setInterval(TLampBlanking::TickMs);
    connect(TimerDefaultingState, &QTimer::timeout, this, [this] { DefaultingStateTick(); });
    TimerDefaultingState->start();
    ApplyTimer = new QTimer(this);
    ApplyTimer->setSingleShot(true);
    // Runs when an Apply got no answer within its allowance. The flow decides whether the Apply
    // was still waiting; only then does the failure line appear.
    connect(ApplyTimer, &QTimer::timeout, this, [this] {
        if (FFlow->ApplyExpired())
            ShowApplyFailure(TextNoAnswerNotConnected);
        ShowMarks();
    });

    // The edit marks.
    connect(EditAlias, &QLineEdit::textChanged, this, [this] {
        FFlow->Marks.AliasEdited = true;
        ShowMarks();
    });
    connect(EditScale, &QLineEdit::textChanged, this, [this] {
        FFlow->Marks.ScaleEdited = true;
        ShowMarks();
    });
    // activated fires only for a choice by the user, so ShowControls can set these boxes without
    // marking them as pending.
    for (QComboBox* box : {CbxMicrostepping, CbxMotorType, CbxRatedCurrent, CbxStopCurrent})
        connect(box, &QComboBox::activated, this, [this] {
            FFlow->Marks.Pending = true;
            ShowMarks();
        });
    // toggled fires for user and code alike, and for both buttons at each change. The enabled
    // boxes must follow in every case, but the pending mark is set once, by the button switched
    // on, and not while FFilling is set.
    for (QRadioButton* radio : {rBtnCurrentControl, rBtnVoltageControl})
        connect(radio, &QRadioButton::toggled, this, [this](bool on) {
            FollowControlMode();
            if (on && !FFilling) {
                FFlow->Marks.Pending = true;
                ShowMarks();
            }
        });
    // The position in this array is the index into SwitchTouched, so the order must match the
    // array in ShowMarks. clicked does not fire on setChecked, so ShowSwitches marks nothing.
    const std::array<QCheckBox*, 3> switches{ChbxShowCommandData, ChbxShowAllData, ChbxGetStatus};
    for (std::size_t i = 0; i < switches.size(); ++i)
        connect(switches[i], &QCheckBox::clicked, this, [this, i] {
            FFlow->Marks.SwitchTouched[i] = true;
            ShowMarks();
        });
    connect(CbxControllers, &QComboBox::activated, this,
            [this](int index) { CbxControllersChange(index); });
    connect(cbxMotorsList, &QComboBox::activated, this,
            [this](int index) { cbxMotorsListChange(index); });
    connect(btnOpenLastParameters, &QToolButton::clicked, this,
            [this] { btnOpenLastParametersClick(); });
    connect(btnOpenAssociatedParameters, &QToolButton::clicked, this,
            [this] { btnOpenAssociatedParametersClick(); });
    connect(btnRenewState, &QToolButton::clicked, this, [this] { AskMotorParameters(); });
    FFlow->OnResult = [this](std::uint8_t code) { WMHandleCommandResult(code); };
    // Has the other windows that list controllers renew their lists. Those not open are skipped.
    FFlow->OnRenamed = [] {
        for (const TWindowId window : {TWindowId::ConnectNewDevice, TWindowId::ControllersList,
                                       TWindowId::DirectControl, TWindowId::ProgramLoad})
            if (WindowDirectory().IsOpen(window))
                WindowDirectory().RenewControllersList(window);
    };
    // Status notices of every controller are passed on, and the flow decides by the id whether
    // they concern this window. Motor settings are compared with the chosen controller here,
    // because GetMotorParameters takes no id.
    FNotices = TNoticeSubscription([this](const TLinkNotice& notice) {
        if (notice.Change == TLinkChange::Status)
            WMPowerStepStatus(notice.State.Status, notice.Id);
        else if (notice.Change == TLinkChange::MotorSettings && notice.Id == FFlow->ControllerId())
            GetMotorParameters();
    });

    // Creation: the list, the chosen controller and its polling, the first read.
    FillControllers();
    // The choice must come before the calls below, which all ask the flow about the chosen
    // controller.
    FFlow->Choose(ControllerIndex);
    // Setting the index from code does not emit activated, so CbxControllersChange does not run
    // and its steps are carried out here one by one.
    CbxControllers->setCurrentIndex(ControllerIndex);
    SetLanParametersEnabled(FFlow->HasLinkKind());
    ShowSwitches();
    ReadMotorsList();
    // Also gives the translated combo boxes their first items; until then they are empty.
    translate();
    // The window opens unmarked, whatever the filling above did to the marks.
    FFlow->Marks = TParameterMarks{};
    ShowMarks();
    // The delay is read anew at each start, here and in CbxControllersChange, so a changed
    // LanCommandHandlingTime takes effect with the next choice.
    Timer1->setInterval(LanCommandHandlingTime.load());
    Timer1->start();
}

TFormControllerParameters::~TFormControllerParameters() = default;

// Can run at any time, not just at creation: Relabel keeps the selections, and the layout is done
// again because text widths differ between languages.
void TFormControllerParameters::translate() {
    TChromeWindow::translate();
    LblAlias->setText(Text(138));
    LblScale->setText(Text(139));
    LblSteps->setText(Text(129));
    Relabel(CbxMicrostepping, Items(MicrosteppingItems(Lang.GetLangAddF(140))));
    Relabel(CbxRatedCurrent,
            Items(RatedCurrentItems(Lang.GetLangAddF(142), LocaleDecimalSeparator())));
    Relabel(CbxStopCurrent, Items(StopCurrentItems(Lang.GetLangAddF(143))));
    rBtnCurrentControl->setText(Text(144));
    rBtnVoltageControl->setText(Text(145));
    lblPhasesControl->setText(Text(152));
    ChbxShowCommandData->setText(Text(146));
    ChbxShowAllData->setText(Text(147));
    ChbxGetStatus->setText(Text(148));
    lblSelectMotor->setText(Text(277));
    btnOpenLastParameters->setToolTip(Text(TextApplyLastMotorParameters));
    btnOpenAssociatedParameters->setToolTip(Text(278));
    btnApplyParameters->SetCaption(Text(149));
    btnDisconnect->SetCaption(Text(150));
    for (const TLamp lamp : LampOrder)
        if (!LampCaption(lamp).Fixed)
            FLampLabels[static_cast<std::size_t>(lamp)]->setText(Text(LampCaption(lamp).Text));
    lblMotion->setText(Text(118));
    // The failure is kept as a table number rather than as text, so a line already on screen can
    // change language too.
    if (FApplyFailure)
        LblApplyResult->setText(Text(FApplyFailure));
    // Lays the window out only if a controller is chosen, hence the separate Arrange that follows.
    ShowControllerTexts();
    Arrange();
    // Comes after Arrange, since the text is shortened to the width the label has just been given.
    ShowReadout();
}

// Lamps from row 4 on move down one row to leave room for the heading. With columnWidth 192, lamp
// 7 is in row 3 at y = 6 + 3 * 24 = 78, the heading is at 102, and lamp 9 is in row 4 at x = 8 +
// 192 = 200, y = 6 + 5 * 24 = 126.
void TFormControllerParameters::PlaceLamps(int columnWidth) {
    // Two lamps a row; the motion lamps under their heading.
    constexpr std::size_t motionRow = 4;
    for (std::size_t i = 0; i < LampCount; ++i) {
        const int x = 8 + static_cast<int>(i % 2) * columnWidth;
        const std::size_t row = i / 2;
        const int y = 6 + static_cast<int>(row + (row >= motionRow ? 1 : 0)) * 24;
        const auto lamp = static_cast<std::size_t>(LampOrder[i]);
        FLamps[lamp]->setGeometry(x, y + 3, 14, 14);
        // The caption starts 20 to the right of its lamp and ends 7 before the next column.
        // Arrange adds the same 27 when it turns a text width into a column width.
        FLampLabels[lamp]->setGeometry(x + 20, y, columnWidth - 27, 20);
    }
    const int motionY = 6 + static_cast<int>(motionRow) * 24;
    lblMotion->setGeometry(8, motionY, 2 * columnWidth - 16, 20);
    // The rest of the heading's row: the motion lamps keep their places.
    const int readoutX = 8 + TextWidth(lblMotion) + 12;
    // The heading's label spans the whole row; the readout, created after it, lies over the part
    // its text leaves free.
    LblReadout->setGeometry(readoutX, motionY, 2 * columnWidth - readoutX, 20);
}

// Works from the inside out: each control gets its width first, then the rows are placed, then the
// panels and finally the window grow around them. A size taken earlier would still belong to the
// previous texts.
void TFormControllerParameters::Arrange() {
    for (QLabel* label : {LblConnectionType, LblConnectionParameters})
        WidenToText(label, 375);
    // The edits follow their labels, as wide as the labels need.
    WidenToText(LblAlias, 0);
    PlaceRow(16, {LblAlias, EditAlias}, 4);
    WidenToText(LblScale, 0);
    WidenToText(LblSteps, 0);
    PlaceRow(16, {LblScale, EditScale, LblSteps}, 4);

    // Two columns of lists in the frame.
    WidenToText(CbxMicrostepping, 180);
    WidenToText(CbxRatedCurrent, 180);
    // The boxes of a column share the width of the widest, so the second column starts at one x in
    // both rows.
    const int left = std::max(CbxMicrostepping->width(), CbxRatedCurrent->width());
    WidenToText(CbxMotorType, 190);
    WidenToText(CbxStopCurrent, 190);
    const int right = std::max(CbxMotorType->width(), CbxStopCurrent->width());
    for (QComboBox* box : {CbxMicrostepping, CbxRatedCurrent})
        box->setGeometry(16, box->y(), left, box->height());
    for (QComboBox* box : {CbxMotorType, CbxStopCurrent})
        box->setGeometry(16 + left + 4, box->y(), right, box->height());
    WidenToText(lblPhasesControl, 150);
    WidenToText(rBtnCurrentControl, 120);
    WidenToText(rBtnVoltageControl, 180);
    PlaceRow(4, {rBtnCurrentControl, rBtnVoltageControl}, 6);
    // With left 180 and right 190 the panel becomes 374 wide. If its children need no more, the
    // frame below stays at its minimum of 391, because 374 + 16 is only 390.
    PanelVoltageCurrentControl->resize(left + 4 + right, PanelVoltageCurrentControl->height());
    GrowToChildren(PanelVoltageCurrentControl, 4);
    ShapeGotParameters->resize(std::max(391, PanelVoltageCurrentControl->width() + 16),
                               ShapeGotParameters->height());

    for (QCheckBox* box : {ChbxShowCommandData, ChbxShowAllData, ChbxGetStatus})
        WidenToText(box, 375);
    WidenToText(lblSelectMotor, 160);
    PlaceRow(16,
             {lblSelectMotor, cbxMotorsList, btnOpenLastParameters, btnOpenAssociatedParameters,
              btnRenewState},
             4);
    WidenToText(btnApplyParameters, 125);
    WidenToText(btnDisconnect, 125);
    PlaceRow(40, {btnApplyParameters, btnDisconnect}, 35);

    // 165 is the text width that fits the minimum column of 192. A caption 180 wide gives columns
    // of 207.
    int labels = 165;
    for (QLabel* label : FLampLabels)
        labels = std::max(labels, TextWidth(label));
    PlaceLamps(std::max(192, labels + 27));
    GrowToChildren(PanelPowerStepStatus, 6);
    // Has to follow the resizing of the panels inside; the failure line then takes its width from
    // the final window.
    GrowToChildren(this, 8);
    LblApplyResult->resize(width() - 32, LblApplyResult->height());
}

// 0 clears the stored failure and hides the line. The number is kept so that translate can write
// the text again.
void TFormControllerParameters::ShowApplyFailure(int text) {
    FApplyFailure = text;
    LblApplyResult->setText(Text(text));
    LblApplyResult->setVisible(text != 0);
}

void TFormControllerParameters::FillControllers() {
    // Refilling leaves the box on its first item or on none, not on the chosen controller, so
    // every caller sets the index afterwards.
    const QSignalBlocker quiet(CbxControllers);
    CbxControllers->clear();
    CbxControllers->addItems(Items(ParametersWindowControllerItems(LinkManager().Rows())));
}

// Without a chosen controller the previous texts stay. Otherwise the layout is redone, as the
// connection texts can be wider than those before.
void TFormControllerParameters::ShowControllerTexts() {
    const auto row = FFlow->Controller();
    if (!row)
        return;
    LblConnectionType->setText(QString::fromStdString(ConnectionTypeLabel(row->ConType)));
    LblConnectionParameters->setText(QString::fromStdString(ConnectionParametersLabel(*row)));
    Arrange();
}

// If the flow has no switches to give, the check boxes keep their state.
void TFormControllerParameters::ShowSwitches() {
    if (const auto switches = FFlow->LinkSwitches()) {
        ChbxShowCommandData->setChecked(switches->ShowCommandData);
        ChbxShowAllData->setChecked(switches->ShowAllData);
        ChbxGetStatus->setChecked(switches->GetStatus);
    }
}

// The values are list positions, and -1 stands for a box with nothing selected. Disabled boxes are
// reported too. The order must follow the members of TMotorControls.
TMotorControls TFormControllerParameters::Controls() const {
    return {rBtnCurrentControl->isChecked(), CbxMicrostepping->currentIndex(),
            CbxMotorType->currentIndex(), CbxRatedCurrent->currentIndex(),
            CbxStopCurrent->currentIndex()};
}

TLinkSwitches TFormControllerParameters::Switches() const {
    return {ChbxShowCommandData->isChecked(), ChbxShowAllData->isChecked(),
            ChbxGetStatus->isChecked()};
}

// FFilling stops the toggled handler from treating a mode set here as an edit. A caller that wants
// the values to count as pending sets that mark itself, as ShowSavedMotor does.
void TFormControllerParameters::ShowControls(const TMotorControls& controls, bool mode) {
    FFilling = true;
    Select(CbxMicrostepping, controls.Microstepping);
    Select(CbxMotorType, controls.MotorType);
    Select(CbxRatedCurrent, controls.RatedCurrent);
    Select(CbxStopCurrent, controls.StopCurrent);
    // Checking one button unchecks the other, and the toggled handler then adjusts which boxes are
    // enabled.
    if (mode)
        (controls.CurrentControl ? rBtnCurrentControl : rBtnVoltageControl)->setChecked(true);
    FFilling = false;
}

// The motor type can be chosen only under voltage control and the rated current only under current
// control. The stop current stays available in both modes.
void TFormControllerParameters::FollowControlMode() {
    const bool voltage = rBtnVoltageControl->isChecked();
    CbxMotorType->setEnabled(voltage);
    CbxRatedCurrent->setEnabled(!voltage);
}

// Draws the marks and changes none, so it can be called at any time and as often as needed.
void TFormControllerParameters::ShowMarks() {
    const TParameterMarks& marks = FFlow->Marks;
    const auto edited = [](QLineEdit* edit, bool on) {
        edit->setStyleSheet(on ? QStringLiteral("color: red; font-weight: bold;")
                               : QStringLiteral("color: black; font-weight: bold;"));
    };
    edited(EditAlias, marks.AliasEdited);
    edited(EditScale, marks.ScaleEdited);
    // Fill and border tell different things: the fill turns silver only for pending edits, while
    // the border turns red for pending edits, energised phases or a failed Apply. With
    // PhasesEnergised alone the frame is white with a red border.
    const bool pending = marks.Pending || marks.PhasesEnergised;
    ShapeGotParameters->setStyleSheet(
        QStringLiteral("#ShapeGotParameters { background: %1; border: 2px solid %2; }")
            .arg(marks.Pending ? QStringLiteral("silver") : QStringLiteral("white"),
                 pending || marks.ApplyFailed ? QStringLiteral("red") : QStringLiteral("#009D12")));
    // Unlike the frame's style above, this one names no widget, so it also reaches the label and
    // radio buttons inside the panel.
    PanelVoltageCurrentControl->setStyleSheet(marks.Pending ? QStringLiteral("background: silver;")
                                                            : QStringLiteral("background: white;"));
    const std::array<QCheckBox*, 3> switches{ChbxShowCommandData, ChbxShowAllData, ChbxGetStatus};
    for (std::size_t i = 0; i < switches.size(); ++i)
        switches[i]->setStyleSheet(marks.SwitchTouched[i] ? QStringLiteral("background: silver;")
                                                          : QStringLiteral("background: white;"));
    LblPhasesEnergized->setStyleSheet(marks.PhasesEnergised
                                          ? QStringLiteral("color: red; font-weight: bold;")
                                          : QStringLiteral("color: black;"));
}

// States and frames are both indexed by TLamp value, so the display order plays no part here.
void TFormControllerParameters::ShowLamps() {
    for (std::size_t i = 0; i < LampCount; ++i)
        FLamps[i]->setStyleSheet(
            QStringLiteral("background: %1; border: 1px solid gray;")
                .arg(QString::fromUtf8(LampColour(FLampStates[i], FLampsGreyed))));
}

// Shows or hides the motor controls rather than enabling them. Hiding the panel hides the radio
// buttons inside it as well.
void TFormControllerParameters::SetLanParametersEnabled(bool val) {
    for (QWidget* widget : std::initializer_list<QWidget*>{
             CbxMicrostepping, CbxMotorType, CbxRatedCurrent, CbxStopCurrent,
             PanelVoltageCurrentControl, ShapeGotParameters})
        widget->setVisible(val);
    // Without this the lamps would stay as they were until the next status notice.
    if (val) {
        // The link's last driver status, if it has one, is what the lamps show.
        if (auto link = FFlow->Link(); link && link->PowerStep_Status_Received())
            WMPowerStepStatus(link->powerStep_Status_Structure(), FFlow->ControllerId());
    }
}

// Serves both a choice by the user and RenewControllersList. The settings are not read at once but
// when Timer1 fires.
void TFormControllerParameters::CbxControllersChange(int index) {
    btnOpenAssociatedParameters->hide();
    FFlow->Choose(index);
    // Needed for callers other than the box itself. It does not emit activated, so it cannot call
    // this method again.
    CbxControllers->setCurrentIndex(index);
    ShowControllerTexts();
    ShowSwitches();
    Timer1->setInterval(LanCommandHandlingTime.load());
    Timer1->start();
}

// Started by Timer1 and by the renew button. It fills in the alias and scale from the controller's
// row, replacing text typed there; the motor settings come later, with the notice that calls
// GetMotorParameters.
void TFormControllerParameters::AskMotorParameters() {
    // On false the motor controls keep their present visibility.
    if (FFlow->AskMotorParameters())
        SetLanParametersEnabled(true);
    ShowControllerTexts();
    if (const auto row = FFlow->Controller()) {
        EditAlias->setText(QString::fromStdString(row->alias));
        EditScale->setText(QString::number(row->scale));
    }
    // The two setText calls above have just set these marks through textChanged, so they must be
    // cleared after the filling, not before.
    FFlow->Marks.AliasEdited = false;
    FFlow->Marks.ScaleEdited = false;
    ShowMarks();
}

// Runs when motor settings of the chosen controller arrive. The flow takes them in first, and only
// then is it asked whether an Apply is still waiting or has failed.
void TFormControllerParameters::GetMotorParameters() {
    if (const auto controls = FFlow->GetMotorParameters())
        ShowControls(*controls);
    // Once no Apply is outstanding the allowance has to stop, or it would run out later for an
    // exchange that is over.
    if (!FFlow->ApplyOutstanding())
        ApplyTimer->stop();
    if (!FFlow->Marks.ApplyFailed)
        ShowApplyFailure(0);
    ShowMarks();
}

// Gathers the values from the widgets and leaves the checks to the flow. A bad scale ends the
// method with a message, before the list entry is renamed or the allowance starts.
void TFormControllerParameters::ApplyParameters() {
    btnOpenAssociatedParameters->hide();
    TApplyValues values;
    values.Alias = EditAlias->text().toStdString();
    values.ScaleText = EditScale->text().toStdString();
    values.Switches = Switches();
    values.Controls = Controls();
    ShowApplyFailure(0);
    const TControllerParametersFlow::TApplyResult result = FFlow->Apply(values);
    if (result == TControllerParametersFlow::TApplyResult::BadScale) {
        // ScaleMessage is null again once the box has closed and deleted itself, so repeated
        // attempts show one message at a time. open() returns at once, so the method does not wait
        // for an answer.
        if (!ScaleMessage) {
            ScaleMessage = new QMessageBox(QMessageBox::Warning, windowTitle(),
                                           Text(TextInsertCorrectScale), QMessageBox::Ok, this);
            ScaleMessage->setObjectName(QStringLiteral("ScaleMessage"));
            ScaleMessage->setAttribute(Qt::WA_DeleteOnClose);
            ScaleMessage->open();
        }
        return;
    }
    const int row = FFlow->ControllerNumber();
    // The entry takes the new alias even when the controller is not connected, because only a bad
    // scale returned earlier. The range check covers a row that is no longer in the list, or none
    // at all.
    if (row >= 0 && row < CbxControllers->count()) {
        CbxControllers->setItemText(row, EditAlias->text());
        CbxControllers->setCurrentIndex(row);
    }
    if (result == TControllerParametersFlow::TApplyResult::NotConnected)
        ShowApplyFailure(TextNotConnectedSettingsKept);
    else
        ApplyTimer->start(TControllerParametersFlow::ApplyAllowanceMs());
    ShowMarks();
}

// The flow gets the result code together with the controls as they stand when the result arrives.
void TFormControllerParameters::WMHandleCommandResult(std::uint8_t code) {
    FFlow->HandleCommandResult(code, Controls());
    ShowMarks();
}

void TFormControllerParameters::WMPowerStepStatus(std::uint16_t status,
                                                  const TControllerId& controller) {
    // No lamps come back for a status the flow does not take for this window; everything then
    // stays as it was.
    const auto lamps = FFlow->ShowPowerstep_status(controller, status);
    if (!lamps)
        return;
    FLampStates = *lamps;
    // A fresh status ends the greying that DefaultingStateTick began.
    FLampsGreyed = false;
    ShowLamps();
    ShowReadout();
    // Reads FLampStates, so it must follow the assignment above. While the HIZ lamp is on, the
    // Apply button is hidden, which also keeps ApplyAtOnceIfAsked from applying.
    btnApplyParameters->setVisible(Lamp(TLamp::HIZ) != TLampState::On);
    ShowMarks();
}

void TFormControllerParameters::DefaultingStateTick() {
    // The lamps keep their last states and only turn pale. The readout below is renewed on each
    // tick, because the age it shows grows even when the lamps do not change.
    if (FFlow->BlankingTick()) {
        FLampsGreyed = true;
        ShowLamps();
    }
    ShowReadout();
}

// A steady clock is used so that setting the system time does not distort the age. The label may
// show a shortened text; the tooltip has all of it.
void TFormControllerParameters::ShowReadout() {
    const QString text =
        QString::fromStdString(ReadoutText(FFlow->StatusReadout(std::chrono::steady_clock::now())));
    LblReadout->setText(
        QFontMetrics(LblReadout->font()).elidedText(text, Qt::ElideRight, LblReadout->width()));
    LblReadout->setToolTip(text);
}

void TFormControllerParameters::DisconnectController() {
    if (CommonDatas)
        LinkManager().DisconnectController2(FFlow->ControllerNumber(), "by user");
}

// Refilling loses the selection, so it is restored from the flow's row. If any controllers are
// left, the choice is then made again in full, including the delayed read.
void TFormControllerParameters::RenewControllersList() {
    FillControllers();
    const int row = FFlow->ControllerNumber();
    CbxControllers->setCurrentIndex(row);
    if (LinkManager().RowCount() != 0)
        CbxControllersChange(CbxControllers->currentIndex());
}

// Lists the .mtr profiles in the process's current directory, the same place cbxMotorsListChange
// reads them from.
void TFormControllerParameters::ReadMotorsList() {
    cbxMotorsList->clear();
    for (const std::string& name : ListProfiles(std::filesystem::current_path(), ".mtr"))
        cbxMotorsList->addItem(QString::fromStdString(name));
    // Qt selects the first item added, which would look like a profile already loaded.
    cbxMotorsList->setCurrentIndex(-1);
}

// Only fills the controls; nothing is sent unless ApplyAtOnceIfAsked decides so. A value missing
// from the profile leaves its control unchanged, and a profile that cannot be read changes
// nothing.
void TFormControllerParameters::cbxMotorsListChange(int index) {
    if (index < 0)
        return;
    const auto profile = ReadMotorProfileControls(std::filesystem::current_path(),
                                                  cbxMotorsList->itemText(index).toStdString());
    if (!profile)
        return;
    FFilling = true;
    if (profile->EditAlias)
        EditAlias->setText(QString::fromStdString(*profile->EditAlias));
    if (profile->EditScale)
        EditScale->setText(QString::fromStdString(*profile->EditScale));
    if (profile->CbxMicrostepping)
        Select(CbxMicrostepping, *profile->CbxMicrostepping);
    if (profile->CbxRatedCurrent)
        Select(CbxRatedCurrent, *profile->CbxRatedCurrent);
    if (profile->CbxStopCurrent)
        Select(CbxStopCurrent, *profile->CbxStopCurrent);
    if (profile->CbxMotorType)
        Select(CbxMotorType, *profile->CbxMotorType);
    if (profile->CurrentControl)
        (*profile->CurrentControl ? rBtnCurrentControl : rBtnVoltageControl)->setChecked(true);
    FFilling = false;
    // Set by hand, because neither the combo boxes nor the radio buttons report changes made by
    // code while FFilling is set.
    FFlow->Marks.Pending = true;
    ShowMarks();
    ApplyAtOnceIfAsked();
}

// Here an empty saved alias keeps the text in the field, whereas the associated motor below may
// clear it.
void TFormControllerParameters::btnOpenLastParametersClick() {
    if (CommonDatas)
        ShowSavedMotor(CommonDatas->MotorProp, false);
}

void TFormControllerParameters::btnOpenAssociatedParametersClick() {
    if (CommonDatas)
        ShowSavedMotor(CommonDatas->ConnectionProp.Motor, true);
}

void TFormControllerParameters::ShowSavedMotor(const TMotor& motor, bool emptyAlias) {
    if (emptyAlias || !motor.alias.empty())
        EditAlias->setText(QString::fromStdString(motor.alias));
    EditScale->setText(QString::number(motor.scale));
    // A ControlType above 1 leaves the radio buttons as they are; 0 and 1 select a mode.
    ShowControls(MotorControlsOf(motor), motor.ControlType <= 1);
    FFlow->Marks.Pending = true;
    ShowMarks();
    ApplyAtOnceIfAsked();
}

// Called after a profile or saved motor has been loaded. The button's visibility counts as
// permission: it is false while the HIZ lamp is on and also while the window is not shown.
void TFormControllerParameters::ApplyAtOnceIfAsked() {
    if (CommonDatas && CommonDatas->ApplyMotorParametersAsConnected &&
        btnApplyParameters->isVisible())
        ApplyParameters();
}

// The timers stop first, so that no read or expiry reaches the flow after Leave. The other windows
// renew their lists after that, and the base class handles the event last.
void TFormControllerParameters::closeEvent(QCloseEvent* event) {
    Timer1->stop();
    ApplyTimer->stop();
    FFlow->Leave();
    IWindowDirectory& windows = WindowDirectory();
    for (TWindowId window :
         {TWindowId::ProgramLoad, TWindowId::DirectControl, TWindowId::ControllersList})
        if (windows.IsOpen(window))
            windows.RenewControllersList(window);
    TChromeWindow::closeEvent(event);
}
