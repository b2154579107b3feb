#pragma once

#include <cstdint>

// The station's windows.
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

// How one window reaches another without knowing it. Every call is made on
// the UI thread; a call for a window that is not open does nothing. The
// application implements it over its window globals; tests with a recorder.
class IWindowDirectory {
public:
    virtual ~IWindowDirectory() = default;

    virtual bool IsOpen(TWindowId window) const = 0;
    // Makes one window rebuild its list of controllers.
    virtual void RenewControllersList(TWindowId window) = 0;
};

// The application's directory; set once at start-up. Without one, no window is open.
IWindowDirectory& WindowDirectory();
void SetWindowDirectory(IWindowDirectory* directory);

// Makes every open window that lists controllers rebuild its list.
void RenewControllerListWindows();
