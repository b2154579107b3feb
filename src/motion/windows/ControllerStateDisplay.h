#pragma once

#include "core/ControllerId.h"
#include "devices/ControllerParametersFlow.h"
#include "link/LinkNotices.h"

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
class TControllerStateDisplay : public QObject {
    Q_OBJECT
public:
    TControllerStateDisplay(QWidget* window, TCommandPanel& panel, bool relay);

    // The controller to watch (empty: none): the panel is shown while it is
    // connected, with its link's last status word and values.
    void SetController(const TControllerId& controller);
    const TControllerId& Controller() const { return FController; }

    // A notice of any link: the watched controller's are shown.
    void Show(const TLinkNotice& notice);
    void TimerDefaultingStateTimer();
    void translate();

    TLampState Lamp(TLamp lamp) const { return FLampStates[static_cast<std::size_t>(lamp)]; }

    QFrame* PanelPowerStepStatus;
    QLabel* LblCurrentSpeed;
    QLineEdit* EditAbsolutPosition;
    QLineEdit* EditElPositionSteps;
    QLineEdit* EditElPositionMicrosteps;
    TLampShape* ShpRelayStatus = nullptr;
    QTimer* TimerDefaultingState;

private:
    void ShowPowerstep_status(const TLinkState& state);
    void ShowInputsStatus(const TLinkState& state);
    void ShowMirror(const TLinkState& state);
    void ShowLamps();

    TCommandPanel& FPanel;
    TControllerId FController;
    TLampBlanking FBlanking;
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
