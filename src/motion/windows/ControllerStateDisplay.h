#pragma once

#include "core/ControllerId.h"
#include "devices/ControllerParametersFlow.h"
#include "link/LinkNotices.h"
#include "link/Readout.h"

#include <QObject>

#include <array>
#include <cstdint>

class QFrame;
class QLabel;
class QLineEdit;
class QTimer;
class TCommandPanel;
class TLampShape;

// The live state of the watched controller in a motion window: the driver
// lamps of PanelPowerStepStatus, speed and position, the State/Mask/Wait
// lamps of the command panel and, in the program editor, the relay lamp.
// Every value shown is the watched controller's, from its link's notices.
// Values that are not current (the link lost or stopped, its polling paused)
// stay as last known, greyed, with why and their age in LblReadout; the
// panel keeps its place whatever the link does, so no control moves.
class TControllerStateDisplay : public QObject {
    Q_OBJECT
public:
    TControllerStateDisplay(QWidget* window, TCommandPanel& panel, bool relay);

    // The controller to watch (empty: none), with the values its link has
    // now or, once it has gone, left.
    void SetController(const TControllerId& controller);
    const TControllerId& Controller() const { return FController; }

    // A notice of any link: the watched controller's are shown.
    void Show(const TLinkNotice& notice);
    // Asks how current the values are; a tick of TimerDefaultingState, at
    // least twice per SocketReadDelay.
    void TimerDefaultingStateTimer();
    void translate();

    TLampState Lamp(TLamp lamp) const { return FLampStates[static_cast<std::size_t>(lamp)]; }
    const TReadout& Readout() const { return FReadout; }
    // The readout's words, whole (LblReadout may elide them).
    const QString& ReadoutCaption() const { return FReadoutText; }

    QFrame* PanelPowerStepStatus;
    QLabel* LblCurrentSpeed;
    QLineEdit* EditAbsolutPosition;
    QLineEdit* EditElPositionSteps;
    QLineEdit* EditElPositionMicrosteps;
    TLampShape* ShpRelayStatus = nullptr;
    QLabel* LblReadout;
    QTimer* TimerDefaultingState;

private:
    void ShowPowerstep_status(const TLinkState& state);
    void ShowInputsStatus(const TLinkState& state);
    void ShowMirror(const TLinkState& state);
    void ShowLamps();
    void ShowRelay();
    // Greys the values or gives them their colours back, and says why.
    void ShowReadout();

    TCommandPanel& FPanel;
    TControllerId FController;
    // The values shown, and how current they are.
    TLinkState FShown;
    TReadout FReadout;
    QString FReadoutText;
    TLampStates FLampStates{};
    std::array<TLampShape*, LampCount> FLamps{};
    std::array<QLabel*, LampCount> FLampLabels{};
    QLabel* FLblMotion;
    QLabel* FLblSpeedText;
    QLabel* FLblPosition;
    QLabel* FLblTotalSteps;
    QLabel* FLblRotor;
    QLabel* FLblSteps;
    QLabel* FLblMicro;
    QLabel* FLblRelay = nullptr;
};
