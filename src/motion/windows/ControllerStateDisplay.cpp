/*
 * Shows one controller's state as lamps, speed and position, and paints its input bytes on the
 * lamps of the command panel. SetController loads the whole state from the link manager, after
 * which Show applies notices piece by piece. Both record what they paint in FShown and
 * FLampStates. A timer asks the link manager how current the values are, and when that answer
 * flips, the lamps are repainted from the recorded values in normal or paler colours.
 */
#include "motion/windows/ControllerStateDisplay.h"

#include "base/Lang.h"
#include "core/CommonDatas.h"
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

#include <algorithm>

namespace {

// A lamp's colour, paler when what it shows is not current.
QColor LampColour(TLampState state, bool live) {
    switch (state) {
    case TLampState::On:
        return live ? QColor(Qt::yellow) : QColor(222, 214, 164);
    case TLampState::Off:
        return live ? TLampShape::Grey : QColor(228, 228, 228);
    case TLampState::Blank:
        break;
    }
    // Blank is white whether or not the values are current, so a lamp with nothing to show does
    // not look like one that is off.
    return Qt::white;
}

// Bit 0 is the lowest: for byte 5, bits 0 and 2 give On and the others Off.
TLampState BitLamp(std::uint8_t byte, std::size_t bit) {
    return (byte >> bit) & 1u ? TLampState::On : TLampState::Off;
}

// Lamp i stands for bit i, so byte 0x81 lights the first and the last of the eight.
void ShowByte(const std::array<TLampShape*, 8>& lamps, std::uint8_t byte, bool live) {
    for (std::size_t i = 0; i < lamps.size(); ++i)
        lamps[i]->SetColour(LampColour(BitLamp(byte, i), live));
}

// Within one read delay of a change, and no busier than needed.
int ReadoutTickMs() {
    // Half the read delay, held between 10 and 250: a delay of 100 gives 50, 10 gives 10 rather
    // than 5, and 1000 gives 250.
    return std::clamp(SocketReadDelay.load() / 2, 10, 250);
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

// The window is the QObject parent and owns this display and its frame. The panel is only referred
// to, and since timer ticks can repaint its lamps, it has to exist as long as this object does.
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
        // Each pair of entries shares a column pair, lamp first and label beside it. Entry 5 lands
        // in column 4, row 2, and entry 6 starts the motion group in column 6, under its heading.
        // The twelve lamps thus fill columns 0 to 11.
        const int column = static_cast<int>(i / 2) * 2;
        const int row = 1 + static_cast<int>(i % 2);
        auto* lamp =
            new TLampShape(PanelPowerStepStatus, QString::fromUtf8(caption.Name), Qt::white);
        auto* label = new QLabel(PanelPowerStepStatus);
        // Fixed captions are set once here; the others stay empty until translate fills them.
        if (caption.Fixed)
            label->setText(QString::fromUtf8(caption.Fixed));
        grid->addWidget(lamp, row, column);
        grid->addWidget(label, row, column + 1);
        // Stored under the lamp's enum value and not its place in the layout, because ShowLamps
        // pairs FLamps and FLampStates by the same index.
        FLamps[static_cast<std::size_t>(lampId)] = lamp;
        FLampLabels[static_cast<std::size_t>(lampId)] = label;
    }
    // Until a status arrives there is nothing to claim about any lamp.
    FLampStates.fill(TLampState::Blank);
    // Over the first lamp columns, which are free there: the words never
    // widen a column, so the lamps stay where they are when they come.
    LblReadout = new QLabel(PanelPowerStepStatus);
    LblReadout->setObjectName(QStringLiteral("LblReadout"));
    LblReadout->setStyleSheet(QStringLiteral("color: #A00000; font-weight: bold;"));
    // Ignored makes the layout disregard the width of the words, which ShowReadout cuts to the
    // space available. The fixed height keeps the row from jumping when the text comes and goes.
    LblReadout->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    LblReadout->setFixedHeight(QFontMetrics(LblReadout->font()).height());
    grid->addWidget(LblReadout, 0, 0, 1, 6);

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
    // These are in no layout, but translate and ShowMirror still write to them, so they have to
    // exist.
    for (QWidget* hidden : std::initializer_list<QWidget*>{
             FLblRotor, FLblSteps, FLblMicro, EditElPositionSteps, EditElPositionMicrosteps})
        hidden->hide();
    // Without a relay both pointers stay null, which translate and ShowRelay test for.
    if (relay) {
        FLblRelay = new QLabel(PanelPowerStepStatus);
        ShpRelayStatus = new TLampShape(PanelPowerStepStatus, QStringLiteral("ShpRelayStatus"));
        grid->addWidget(FLblRelay, 2, 14);
        grid->addWidget(ShpRelayStatus, 2, 15);
    }
    // The empty column between the lamps and the readings takes up the spare width.
    grid->setColumnStretch(12, 1);
    ShowLamps();

    TimerDefaultingState = new QTimer(this);
    TimerDefaultingState->setInterval(ReadoutTickMs());
    connect(TimerDefaultingState, &QTimer::timeout, this, [this] { TimerDefaultingStateTimer(); });
    TimerDefaultingState->start();
    // Comes last because it writes to labels created throughout the constructor.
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

// Paints everything afresh, in an order that matters: the recorded values are replaced first, then
// the readout is fetched, and only then are the lamps coloured.
void TControllerStateDisplay::SetController(const TControllerId& controller) {
    FController = controller;
    // Another controller's values never stay: none shown until its link has some.
    const auto state = controller.Empty() ? std::nullopt : LinkManager().StateOf(controller);
    // An empty id or a link without a state gives default values, which wipes what the previous
    // controller left in FShown, its relay included.
    FShown = state.value_or(TLinkState{});
    // A state can exist before its first status; its Status field then says nothing, so the lamps
    // are blanked.
    if (FShown.StatusReceived) {
        FLampStates = LampStates(FShown.Status);
    } else {
        FLampStates.fill(TLampState::Blank);
    }
    ShowMirror(FShown);
    // Fetches the readout for the new controller, so the calls below colour by its currency and
    // not by that of the previous one. They are still needed: the tick repaints lamps only when
    // liveness flips, and both controllers may be live.
    TimerDefaultingStateTimer();
    ShowLamps();
    ShowRelay();
    ShowInputsStatus(FShown);
}

void TControllerStateDisplay::Show(const TLinkNotice& notice) {
    // Notices about other controllers are dropped, as are all notices while none is chosen.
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
        // Only the relay is taken over from this notice; the other recorded values wait for
        // notices of their own.
        FShown.Relay = notice.State.Relay;
        ShowRelay();
        break;
    default:
        break;
    }
}

void TControllerStateDisplay::ShowPowerstep_status(const TLinkState& state) {
    // A state without a status leaves the lamps as they are.
    if (!state.StatusReceived)
        return;
    FShown.StatusReceived = true;
    FShown.Status = state.Status;
    FLampStates = LampStates(state.Status);
    ShowLamps();
}

// Recording the bytes lets the timer repaint them later without a new notice. SetController and
// the timer pass FShown itself; each field is then assigned to itself and the call is a plain
// repaint.
void TControllerStateDisplay::ShowInputsStatus(const TLinkState& state) {
    FShown.MaskInputs = state.MaskInputs;
    FShown.WaitInputs = state.WaitInputs;
    FShown.StateInputs = state.StateInputs;
    ShowByte(FPanel.ShpGetMask, state.MaskInputs, FReadout.Live());
    ShowByte(FPanel.ShpWait, state.WaitInputs, FReadout.Live());
    ShowByte(FPanel.ShpState, state.StateInputs, FReadout.Live());
}

void TControllerStateDisplay::ShowMirror(const TLinkState& state) {
    FShown.CurrentSpeed = state.CurrentSpeed;
    FShown.CurrentMinSpeed = state.CurrentMinSpeed;
    FShown.AbsolutPosition = state.AbsolutPosition;
    FShown.ElPositionSteps = state.ElPositionSteps;
    FShown.ElPositionMicrosteps = state.ElPositionMicrosteps;
    // The speed text depends on the status as well, so the state passed in has to carry it along
    // with the speeds.
    LblCurrentSpeed->setText(QString::fromStdString(
        CurrentSpeedText(state.CurrentSpeed, state.CurrentMinSpeed, state.Status)));
    EditAbsolutPosition->setText(QString::number(state.AbsolutPosition));
    EditElPositionSteps->setText(QString::number(state.ElPositionSteps));
    EditElPositionMicrosteps->setText(QString::number(state.ElPositionMicrosteps));
}

void TControllerStateDisplay::TimerDefaultingStateTimer() {
    // The read delay can change while the program runs, and setting the interval on each tick
    // follows it.
    TimerDefaultingState->setInterval(ReadoutTickMs());
    // With no controller the default readout stands, and no link is asked.
    TReadout readout;
    if (!FController.Empty())
        readout = LinkManager().Readout(FController, std::chrono::steady_clock::now());
    // Compared before FReadout is overwritten, since the painting methods below read the new value
    // from it.
    const bool coloursChange = readout.Live() != FReadout.Live();
    FReadout = readout;
    if (coloursChange) {
        ShowLamps();
        ShowRelay();
        ShowInputsStatus(FShown);
    }
    // Runs on every tick, not just on a flip, so the words are also cut anew to the label's
    // present width.
    ShowReadout();
}

void TControllerStateDisplay::ShowReadout() {
    // No controller: nothing to be current about.
    FReadoutText = FController.Empty() ? QString() : QString::fromStdString(ReadoutText(FReadout));
    const QFontMetrics metrics(LblReadout->font());
    // Before the label has a width there is nothing to cut to, so the full text is set. The
    // tooltip carries the uncut words in either case.
    LblReadout->setText(LblReadout->width() > 0
                            ? metrics.elidedText(FReadoutText, Qt::ElideRight, LblReadout->width())
                            : FReadoutText);
    LblReadout->setToolTip(FReadoutText);
    const QString grey = FReadout.Live() ? QString() : QStringLiteral(" color: gray;");
    LblCurrentSpeed->setStyleSheet(QStringLiteral("font-weight: bold;") + grey);
    // The palette, not a style sheet: a styled field takes another height.
    QPalette palette = EditAbsolutPosition->palette();
    // The live colour is read back from the frame, because the field's own palette may still hold
    // the gray of an earlier tick.
    palette.setColor(QPalette::Text, FReadout.Live()
                                         ? PanelPowerStepStatus->palette().color(QPalette::Text)
                                         : QColor(Qt::gray));
    EditAbsolutPosition->setPalette(palette);
}

void TControllerStateDisplay::ShowRelay() {
    if (ShpRelayStatus)
        ShpRelayStatus->SetColour(
            LampColour(FShown.Relay ? TLampState::On : TLampState::Off, FReadout.Live()));
}

// Repaints from the recorded states, so it serves a new status and a change of liveness alike.
void TControllerStateDisplay::ShowLamps() {
    for (std::size_t i = 0; i < LampCount; ++i)
        FLamps[i]->SetColour(LampColour(FLampStates[i], FReadout.Live()));
}
