#pragma once

#include "devices/ControllerParametersFlow.h"

#include <QObject>

#include <array>
#include <cstdint>
#include <mutex>

class QFrame;
class QLabel;
class QLineEdit;
class QTimer;
class TCommandPanel;
class TLampShape;

// The live state of the selected controller in a motion window: the driver
// lamps of PanelPowerStepStatus, speed and position, the State/Mask/Wait
// lamps of the command panel and, in the program editor, the relay lamp.
// Every value shown is the selected controller's: the links' notices carry
// no controller, so the display reads the selected controller's link.
class TControllerStateDisplay : public QObject {
    Q_OBJECT
public:
    // `lock`: the window's named lock for repainting the driver lamps.
    TControllerStateDisplay(QWidget* window, TCommandPanel& panel, std::mutex& lock, bool relay);

    // A controller was chosen (-1: none): the panel is shown for a connected
    // one, with its link's last status word and values.
    void SetController(int row);
    int Controller() const { return FController; }

    // $0401: a status word of the controller in registry row `row`.
    void ShowPowerstep_status(int row, std::uint16_t status);
    // Some link's inputs, speed or position changed.
    void ShowInputsStatus();
    void ShowMirror();
    void ShowRelayStatus(int linkIndex, bool on);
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
    void ShowLamps();

    TCommandPanel& FPanel;
    std::mutex& FLock;
    int FController = -1;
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
