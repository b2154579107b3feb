#pragma once

#include "base/LanParameters.h"

#include <array>
#include <cstdint>
#include <string>

// The station's windows. The links and the registries talk to the first nine.
enum class TWindowId : std::uint8_t {
    ConnectNewDevice,
    ControllerParameters,
    ProgramLoad,
    DirectControl,
    ControllersList,
    ChangeLAN,
    ResetController,
    SetPassword,
    Log,
    Main,
    Lang,
    ProgramSettings,
    CmdMotorParameters,
};

// Display fields the links fill from their mirror of the controller.
enum class TMirrorField : std::uint8_t {
    AbsolutPosition,
    ElPositionSteps,
    ElPositionMicrosteps,
    CurrentSpeed,
};

// How the core reaches the windows without knowing them. Every call is made
// on the UI thread; a call for a window that is not open does nothing. The
// application implements it over its window globals; tests with a recorder.
class IWindowDirectory {
public:
    virtual ~IWindowDirectory() = default;

    virtual bool IsOpen(TWindowId window) const = 0;

    // $0400 to the connect window: an authorisation verdict as a text number.
    virtual void WMAuthorization(int textNumber) = 0;
    // A new line in the connect window's message box.
    virtual void PrintMessage(const std::string& text) = 0;
    // $0401: a driver status word of the controller in `row`.
    virtual void WMPowerStepStatus(TWindowId window, std::uint16_t status, int row) = 0;
    // $0402: a result code, with the window's argument: for the program window
    // the request's type x 65536 + command, for direct control the number of the
    // request answered (0: none known), else 0.
    virtual void WMHandleCommandResult(TWindowId window, std::uint8_t code,
                                       std::uint32_t argument) = 0;

    virtual void SetMirrorText(TWindowId window, TMirrorField field, const std::string& text) = 0;
    virtual void ShowInputsStatus(TWindowId window, std::uint8_t mask, std::uint8_t wait,
                                  std::uint8_t state) = 0;
    virtual void ShowRelayStatus(TWindowId window, int linkIndex, bool on) = 0;
    // One command word read back from a program memory, least significant byte first.
    virtual void ShowReadedCommand(const std::array<std::uint8_t, 4>& word) = 0;
    virtual void UpdateLanParameters(const TLanArray& block) = 0;
    // Tells the controller parameters window to re-read the motor settings.
    virtual void GetMotorParameters() = 0;
    // Makes one window rebuild its list of controllers.
    virtual void RenewControllersList(TWindowId window) = 0;
};

// The application's directory; set once at start-up. Without one, no window is open.
IWindowDirectory& WindowDirectory();
void SetWindowDirectory(IWindowDirectory* directory);
