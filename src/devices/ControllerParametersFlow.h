#pragma once

#include "devices/MotorControls.h"
#include "link/LinkManager.h"
#include "link/LinkRequest.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class TControllerLink;

// The controller parameters window without the window: which controller is
// shown and the polling it takes over from its link, the Apply exchange
// (STATUS_IN_EVENT, then SET_MODE only in high impedance, OK, GET_MODE, the
// confirmed look), the status lamps and their blanking, and the edit marks.
// UI thread only.

// The three per-link switches of the window's check boxes.
struct TLinkSwitches {
    bool ShowCommandData = true;
    bool ShowAllData = false;
    bool GetStatus = true;

    bool operator==(const TLinkSwitches&) const = default;
};

// What Apply takes from the window.
struct TApplyValues {
    std::string Alias;
    std::string ScaleText;
    TLinkSwitches Switches;
    TMotorControls Controls;
};

// The status lamps, in the order of the panel.
enum class TLamp : std::uint8_t {
    HIZ,
    Busy,
    Standby,
    SW_F,
    SW_EVN,
    CMD_ERROR,
    Forward,
    Backward,
    Stopped, // the motion state 0: the motor stands (a stall has bits of its own)
    Accel,
    Decel,
    MotorRun,
};
inline constexpr std::size_t LampCount = 12;
// A lamp's object name and its caption: a language text, or a fixed one.
struct TLampCaption {
    const char* Name;
    int Text;          // language-table number; 0 with a fixed caption
    const char* Fixed; // the caption that is not translated, or null
};
const TLampCaption& LampCaption(TLamp lamp);

enum class TLampState : std::uint8_t { Blank, Off, On };
using TLampStates = std::array<TLampState, LampCount>;

// The lamps for a driver status word.
TLampStates LampStates(std::uint16_t status);

// The lamps stop being current on the fifth one-second tick without a status
// report.
class TLampBlanking {
public:
    static constexpr int TicksToBlank = 5;
    static constexpr int TickMs = 1000;
    // One tick; true when the lamps are to go blank now.
    bool Tick();
    // A status report arrived.
    void Reset() { FTicks = 0; }

private:
    int FTicks = 0;
};

// What the window shows as not yet confirmed or edited.
struct TParameterMarks {
    bool AliasEdited = false;            // EditAlias red and bold
    bool ScaleEdited = false;            // EditScale red and bold
    bool Pending = true;                 // silver frame with a red pen; false: white, green pen
    bool PhasesEnergised = false;        // "phases energized" red and bold
    bool ApplyFailed = false;            // Apply ended without the controller: red pen, no fill
    std::array<bool, 3> SwitchTouched{}; // check box backgrounds silver

    bool operator==(const TParameterMarks&) const = default;
};

// The row the window opens on: the requested row when it is a registry row,
// the first row when the opener had none chosen, nothing (do not open) when
// the registry is empty.
std::optional<int> ParametersWindowRow(int requested);

// A scale text as a positive integer; nothing for anything else.
std::optional<std::int32_t> PositiveScale(const std::string& text);

class TControllerParametersFlow {
public:
    // Suspends the status polls of every link while the window exists.
    TControllerParametersFlow();
    // Leaves the shown controller (if not yet done) and resumes the polls.
    ~TControllerParametersFlow();
    TControllerParametersFlow(const TControllerParametersFlow&) = delete;
    TControllerParametersFlow& operator=(const TControllerParametersFlow&) = delete;

    // Shows the controller of registry row `row`: gives the previous link its
    // polling back, takes the new link's polling over (AskedStatus off,
    // action Wait). The window keeps that controller whatever row it moves to.
    void Choose(int row);
    // The shown controller's row now, -1 when it has none any more.
    int ControllerNumber() const;
    const TControllerId& ControllerId() const { return FController; }
    std::optional<Tcontroller> Controller() const;
    // The link of the shown controller while it is connected, else null.
    std::shared_ptr<TControllerLink> Link() const;
    // The shown row is a kind with a link (0 or 2).
    bool HasLinkKind() const;
    // The switches as the shown link has them; AskedStatus as it was taken over.
    std::optional<TLinkSwitches> LinkSwitches() const;

    // AskMotorParameters: the pending look; GET_MODE for a kind with a link.
    // True when the request went out.
    bool AskMotorParameters();
    // The link decoded a mode reply: the controls to show; confirmed look.
    std::optional<TMotorControls> GetMotorParameters();

    enum class TApplyResult { BadScale, NotConnected, Sent };
    // ApplyParameters: a bad scale changes nothing; otherwise the registry
    // row, the Show/Ask settings, the shown link's three switches and the
    // last applied motor settings take the values at once, and a controller
    // with a link is asked for its status. Without a link (disconnected row,
    // lost link) the motor settings cannot reach the controller: the
    // exchange ends failed at once.
    TApplyResult Apply(const TApplyValues& values);

    // How long an Apply exchange (status, mode, read-back) may take before
    // the window calls it failed: generous beside the link's own timing.
    static int ApplyAllowanceMs();
    // An Apply exchange waits for its read-back.
    bool ApplyOutstanding() const { return FApplyOutstanding; }
    // The window's allowance ran out: true when the exchange was still
    // outstanding, which then ends failed (the controller is gone).
    bool ApplyExpired();

    // Told when Apply has given the controller a new alias or scale.
    std::function<void()> OnRenamed;
    // Told the result code of each of the flow's requests that shows one.
    std::function<void(std::uint8_t code)> OnResult;

    enum class TResultAction { None, PhasesEnergised, SetModeSent, ReadBack };
    // HandleCommandResult for the result code of one of the flow's requests.
    TResultAction HandleCommandResult(std::uint8_t code, const TMotorControls& controls);

    // A status report: the lamps to show, or nothing when it is not for the
    // shown controller.
    std::optional<TLampStates> ShowPowerstep_status(const TControllerId& controller,
                                                    std::uint16_t status);
    // One blanking tick: true when the lamps are no longer current.
    bool BlankingTick() { return FBlanking.Tick(); }
    // How current the lamps are: the shown controller's readout (the polls
    // are paused while the window exists), its age counted from the last
    // status the window showed.
    TReadout StatusReadout(std::chrono::steady_clock::time_point now) const;

    // Closing: the link gets its polling back and a status request restarts it.
    void Leave();

    TParameterMarks Marks;

private:
    void GiveBackPolling();
    // A request's completion: its result code goes to OnResult.
    TRequestCompletion Results() const;
    // The log line of an Apply exchange: the text, the controller, the detail.
    void LogApply(int text, const std::string& detail, std::uint8_t status) const;

    TControllerId FController;
    bool CCNeedGetStatus = false;
    bool FLeft = false;
    bool FApplyOutstanding = false;
    TMotorControls FApplied;
    TLampBlanking FBlanking;
    std::optional<std::chrono::steady_clock::time_point> FStatusAt;
    // Last: answers after the flow has gone reach nobody.
    TCallerLife FLife;
};
