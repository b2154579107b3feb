#include "motion/windows/ControllerStateDisplay.h"

#include "base/Lang.h"
#include "link/ControllerLink.h"
#include "link/LinkManager.h"
#include "motion/CurrentSpeedText.h"
#include "motion/windows/CommandPanel.h"
#include "motion/windows/LampShape.h"
#include "ui/LangText.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

namespace {

QColor LampColour(TLampState state) {
    switch (state) {
    case TLampState::On:
        return Qt::yellow;
    case TLampState::Off:
        return TLampShape::Grey;
    case TLampState::Blank:
        break;
    }
    return Qt::white;
}

void ShowByte(const std::array<TLampShape*, 8>& lamps, std::uint8_t byte) {
    for (std::size_t i = 0; i < lamps.size(); ++i)
        lamps[i]->SetColour((byte >> i) & 1u ? QColor(Qt::yellow) : TLampShape::Grey);
}

// The lamps in panel order, two a column.
constexpr TLamp LampOrder[LampCount] = {
    TLamp::HIZ,     TLamp::CMD_ERROR, TLamp::SW_F,    TLamp::SW_EVN,   TLamp::Busy,  TLamp::Standby,
    TLamp::Forward, TLamp::Backward,  TLamp::Stopped, TLamp::MotorRun, TLamp::Accel, TLamp::Decel,
};

QLineEdit* Field(QWidget* owner, const char* name) {
    auto* edit = new QLineEdit(QStringLiteral("0"), owner);
    edit->setObjectName(QString::fromUtf8(name));
    edit->setReadOnly(true);
    edit->setFrame(false);
    edit->setMinimumWidth(90);
    return edit;
}

} // namespace

TControllerStateDisplay::TControllerStateDisplay(QWidget* window, TCommandPanel& panel, bool relay)
    : QObject(window), FPanel(panel) {
    PanelPowerStepStatus = new QFrame(window);
    PanelPowerStepStatus->setObjectName(QStringLiteral("PanelPowerStepStatus"));
    PanelPowerStepStatus->setFrameShape(QFrame::StyledPanel);
    auto* grid = new QGridLayout(PanelPowerStepStatus);
    grid->setContentsMargins(8, 4, 8, 4);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(2);
    // Two lamps a column: phases/error, SW_F/SW_EVN, busy/standby, then
    // "Motion:" over forward/backward, stall/run, acceleration/deceleration.
    FLblMotion = new QLabel(PanelPowerStepStatus);
    FLblMotion->setObjectName(QStringLiteral("lblMotion"));
    FLblMotion->setStyleSheet(QStringLiteral("font-weight: bold;"));
    grid->addWidget(FLblMotion, 0, 6, 1, 6);
    for (std::size_t i = 0; i < LampCount; ++i) {
        const TLamp lampId = LampOrder[i];
        const TLampCaption& caption = LampCaption(lampId);
        const int column = static_cast<int>(i / 2) * 2;
        const int row = 1 + static_cast<int>(i % 2);
        auto* lamp =
            new TLampShape(PanelPowerStepStatus, QString::fromUtf8(caption.Name), Qt::white);
        auto* label = new QLabel(PanelPowerStepStatus);
        if (caption.Fixed)
            label->setText(QString::fromUtf8(caption.Fixed));
        grid->addWidget(lamp, row, column);
        grid->addWidget(label, row, column + 1);
        FLamps[static_cast<std::size_t>(lampId)] = lamp;
        FLampLabels[static_cast<std::size_t>(lampId)] = label;
    }
    FLampStates.fill(TLampState::Blank);

    FLblSpeedText = new QLabel(PanelPowerStepStatus);
    FLblSpeedText->setObjectName(QStringLiteral("LblCurrentSpeedText"));
    LblCurrentSpeed = new QLabel(QStringLiteral("0"), PanelPowerStepStatus);
    LblCurrentSpeed->setObjectName(QStringLiteral("LblCurrentSpeed"));
    LblCurrentSpeed->setStyleSheet(QStringLiteral("font-weight: bold;"));
    FLblPosition = new QLabel(PanelPowerStepStatus);
    FLblPosition->setObjectName(QStringLiteral("lblPositionState"));
    FLblPosition->setStyleSheet(QStringLiteral("font-weight: bold;"));
    FLblTotalSteps = new QLabel(PanelPowerStepStatus);
    FLblTotalSteps->setObjectName(QStringLiteral("lblTotalSteps"));
    EditAbsolutPosition = Field(PanelPowerStepStatus, "EditAbsolutPosition");
    grid->addWidget(FLblSpeedText, 0, 13);
    grid->addWidget(LblCurrentSpeed, 1, 13);
    grid->addWidget(FLblPosition, 0, 14, 1, 2);
    grid->addWidget(FLblTotalSteps, 1, 14);
    grid->addWidget(EditAbsolutPosition, 1, 15);
    // The rotor's electrical position is kept but not shown.
    FLblRotor = new QLabel(PanelPowerStepStatus);
    FLblSteps = new QLabel(PanelPowerStepStatus);
    FLblMicro = new QLabel(PanelPowerStepStatus);
    EditElPositionSteps = Field(PanelPowerStepStatus, "EditElPositionSteps");
    EditElPositionMicrosteps = Field(PanelPowerStepStatus, "EditElPositionMicrosteps");
    for (QWidget* hidden : std::initializer_list<QWidget*>{
             FLblRotor, FLblSteps, FLblMicro, EditElPositionSteps, EditElPositionMicrosteps})
        hidden->hide();
    if (relay) {
        FLblRelay = new QLabel(PanelPowerStepStatus);
        ShpRelayStatus = new TLampShape(PanelPowerStepStatus, QStringLiteral("ShpRelayStatus"));
        grid->addWidget(FLblRelay, 2, 14);
        grid->addWidget(ShpRelayStatus, 2, 15);
    }
    grid->setColumnStretch(12, 1);
    ShowLamps();

    TimerDefaultingState = new QTimer(this);
    TimerDefaultingState->setInterval(TLampBlanking::TickMs);
    connect(TimerDefaultingState, &QTimer::timeout, this, [this] { TimerDefaultingStateTimer(); });
    TimerDefaultingState->start();
    translate();
}

void TControllerStateDisplay::translate() {
    for (const TLamp lamp : LampOrder)
        if (!LampCaption(lamp).Fixed)
            FLampLabels[static_cast<std::size_t>(lamp)]->setText(Text(LampCaption(lamp).Text));
    FLblMotion->setText(Text(118));
    FLblSpeedText->setText(Text(119));
    FLblPosition->setText(Text(126));
    FLblTotalSteps->setText(Text(127));
    FLblRotor->setText(Text(128));
    FLblSteps->setText(Text(129));
    FLblMicro->setText(Text(130));
    if (FLblRelay)
        FLblRelay->setText(Text(94));
}

void TControllerStateDisplay::SetController(const TControllerId& controller) {
    FController = controller;
    const auto entry = LinkManager().EntryOf(controller);
    const bool connected =
        entry && (entry->ConType == ConTypeUSB || entry->ConType == ConTypeEthernet);
    PanelPowerStepStatus->setVisible(connected);
    if (!connected)
        return;
    const auto link = LinkManager().Find(controller);
    if (!link)
        return;
    const TLinkState state = link->State();
    ShowPowerstep_status(state);
    ShowInputsStatus(state);
    ShowMirror(state);
}

void TControllerStateDisplay::Show(const TLinkNotice& notice) {
    if (FController.Empty() || notice.Id != FController)
        return;
    switch (notice.Change) {
    case TLinkChange::Status:
        ShowPowerstep_status(notice.State);
        break;
    case TLinkChange::Inputs:
        ShowInputsStatus(notice.State);
        break;
    case TLinkChange::Position:
    case TLinkChange::Speed:
        ShowMirror(notice.State);
        break;
    case TLinkChange::Relay:
        if (ShpRelayStatus)
            ShpRelayStatus->SetColour(notice.State.Relay ? QColor(Qt::yellow) : TLampShape::Grey);
        break;
    default:
        break;
    }
}

void TControllerStateDisplay::ShowPowerstep_status(const TLinkState& state) {
    if (!state.StatusReceived)
        return;
    FBlanking.Reset();
    FLampStates = LampStates(state.Status);
    ShowLamps();
}

void TControllerStateDisplay::ShowInputsStatus(const TLinkState& state) {
    ShowByte(FPanel.ShpGetMask, state.MaskInputs);
    ShowByte(FPanel.ShpWait, state.WaitInputs);
    ShowByte(FPanel.ShpState, state.StateInputs);
}

void TControllerStateDisplay::ShowMirror(const TLinkState& state) {
    LblCurrentSpeed->setText(QString::fromStdString(
        CurrentSpeedText(state.CurrentSpeed, state.CurrentMinSpeed, state.Status)));
    EditAbsolutPosition->setText(QString::number(state.AbsolutPosition));
    EditElPositionSteps->setText(QString::number(state.ElPositionSteps));
    EditElPositionMicrosteps->setText(QString::number(state.ElPositionMicrosteps));
}

void TControllerStateDisplay::TimerDefaultingStateTimer() {
    if (!FBlanking.Tick())
        return;
    FLampStates.fill(TLampState::Blank);
    ShowLamps();
}

void TControllerStateDisplay::ShowLamps() {
    for (std::size_t i = 0; i < LampCount; ++i)
        FLamps[i]->SetColour(LampColour(FLampStates[i]));
}
