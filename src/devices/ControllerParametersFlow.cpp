/*
 * Follows one controller by its id and looks up its row and link again at each use, so a moved row
 * or a lost link is noticed at the next call. Apply stores the values and asks for the status; the
 * result code leaves through OnResult, and HandleCommandResult takes it to choose the next step:
 * set the mode, read it back, or end the exchange. GetMotorParameters closes a successful
 * exchange. FApplyOutstanding ties these steps together and decides which of them write a log
 * line. Choose borrows the link's polling, which has to be given back by the next Choose or by
 * Leave.
 */
#include "devices/ControllerParametersFlow.h"

#include "base/Lang.h"
#include "base/TextNumbers.h"
#include "devices/CmdMotorParameters.h"
#include "devices/MotorTexts.h"
#include "link/ControllerLink.h"
#include "link/LinkManager.h"
#include "link/Log.h"
#include "protocol/PowerStepStatus.h"

#include <charconv>

namespace {

TLampState Lamp(bool on) {
    return on ? TLampState::On : TLampState::Off;
}

void Set(TLampStates& lamps, TLamp lamp, TLampState state) {
    lamps[static_cast<std::size_t>(lamp)] = state;
}

// An index outside the list, such as -1 for no selection, gives "?" so that a log line can still
// be put together.
std::string Item(const std::vector<std::string>& items, int index) {
    return index >= 0 && static_cast<std::size_t>(index) < items.size()
               ? items[static_cast<std::size_t>(index)]
               : "?";
}

// The motor settings as the lists of the window name them, on one line.
std::string MotorSettingsText(const TMotorControls& controls) {
    std::string text = Item(MotorTypeItems(), controls.MotorType);
    text += ", " + Item(MicrosteppingItems(Lang.GetLangAddF(140)), controls.Microstepping);
    text += ", " + Item(RatedCurrentItems(Lang.GetLangAddF(142), '.'), controls.RatedCurrent);
    text += ", " + Item(StopCurrentItems(Lang.GetLangAddF(143)), controls.StopCurrent);
    if (!controls.CurrentControl)
        text += ", " + Lang.GetLangAddF(145);
    return text;
}

} // namespace

// The table has to follow the order of TLamp, because the enum value is the index. A missing entry
// at the end would still compile and leave a caption with a null name. The returned reference
// stays valid, as the table is static.
const TLampCaption& LampCaption(TLamp lamp) {
    // Indexed by TLamp.
    static constexpr TLampCaption captions[LampCount] = {
        {"ledHIZ", 114, nullptr},
        {"ledBusy", 116, nullptr},
        {"ledBusyStandby", 117, nullptr},
        {"LED_SWF", 0, "SW_F"},
        {"LED_SW_EVN", 0, "SW_EVN"},
        {"led_CMD_ERROR", 115, nullptr},
        {"LED_Forward", 120, nullptr},
        {"LED_Backward", 121, nullptr},
        {"Led_MotorStall", TextStopped, nullptr},
        {"LED_Accel", 124, nullptr},
        {"LED_Decel", 125, nullptr},
        {"LED_MotorRun", 123, nullptr},
    };
    return captions[static_cast<std::size_t>(lamp)];
}

// HIZ and BUSY are active low: the HIZ lamp lights on bit value 0, when the phases are energised,
// and Busy likewise. Each lamp is set to On or Off here, so none stays Blank. For example HIZ 0,
// DIR 1 and MOT_STATUS 3 light HIZ, Forward and MotorRun, while Backward, Stopped, Accel and Decel
// are off.
TLampStates LampStates(std::uint16_t status) {
    const TpowerSTEP_STATUS_Byte s = GETPowerStep_STATUS(status);
    TLampStates lamps{};
    Set(lamps, TLamp::HIZ, Lamp(s.HIZ == 0));
    Set(lamps, TLamp::Standby, Lamp(s.BUSY == 1));
    Set(lamps, TLamp::Busy, Lamp(s.BUSY == 0));
    Set(lamps, TLamp::SW_F, Lamp(s.SW_F == 1));
    Set(lamps, TLamp::SW_EVN, Lamp(s.SW_EVN == 1));
    Set(lamps, TLamp::CMD_ERROR, Lamp(s.CMD_ERROR == 1));
    Set(lamps, TLamp::Forward, Lamp(s.DIR == 1));
    Set(lamps, TLamp::Backward, Lamp(s.DIR == 0));
    Set(lamps, TLamp::Stopped, Lamp(s.MOT_STATUS == 0));
    Set(lamps, TLamp::Accel, Lamp(s.MOT_STATUS == 1));
    Set(lamps, TLamp::Decel, Lamp(s.MOT_STATUS == 2));
    Set(lamps, TLamp::MotorRun, Lamp(s.MOT_STATUS == 3));
    return lamps;
}

// Calls one to four return false and the fifth returns true. The count then starts again, so
// without a Reset the tenth call returns true as well.
bool TLampBlanking::Tick() {
    if (++FTicks < TicksToBlank)
        return false;
    FTicks = 0;
    return true;
}

// With three rows, a request for 2 stays 2, while -1 and 3 both fall back to row 0.
std::optional<int> ParametersWindowRow(int requested) {
    const std::size_t count = LinkManager().RowCount();
    if (count == 0)
        return std::nullopt;
    if (requested >= 0 && static_cast<std::size_t>(requested) < count)
        return requested;
    return 0;
}

// The number has to fill the whole text: "12" gives 12, but "12a", " 12" and "+12" give nothing,
// since from_chars skips no blanks and takes no plus sign. Zero, negative numbers and values above
// 2147483647 are refused too.
std::optional<std::int32_t> PositiveScale(const std::string& text) {
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value <= 0)
        return std::nullopt;
    return value;
}

TControllerParametersFlow::TControllerParametersFlow() {
    PollsSuspended = true;
}

TControllerParametersFlow::~TControllerParametersFlow() {
    Leave();
}

void TControllerParametersFlow::LogApply(int text, const std::string& detail,
                                         std::uint8_t status) const {
    // If the controller is no longer listed, the line is still written, with an empty alias.
    const auto row = Controller();
    const std::string alias = row ? row->alias : std::string();
    AddLogText2(alias, Lang.GetLangAddF(text) + " " + alias + (detail.empty() ? "" : ": " + detail),
                status);
}

int TControllerParametersFlow::ControllerNumber() const {
    return LinkManager().RowOf(FController);
}

std::optional<Tcontroller> TControllerParametersFlow::Controller() const {
    const int row = ControllerNumber();
    if (row < 0)
        return std::nullopt;
    return LinkManager().Row(row);
}

// False for ConTypeComPort as well as for a disconnected or vanished row; AskMotorParameters and
// Apply send nothing in those cases.
bool TControllerParametersFlow::HasLinkKind() const {
    const auto row = Controller();
    return row && (row->ConType == ConTypeUSB || row->ConType == ConTypeEthernet);
}

std::shared_ptr<TControllerLink> TControllerParametersFlow::Link() const {
    return LinkManager().Find(FController);
}

TRequestCompletion TControllerParametersFlow::Results() const {
    // The guard makes the captured `this` usable, as it drops outcomes that arrive after the flow
    // is gone. An outcome without a code is not passed on, so an Apply exchange that meets one
    // stays outstanding until ApplyExpired ends it.
    return FLife.Guard([this](const TRequestOutcome& outcome) {
        if (outcome.Code && outcome.ShowsResult && OnResult)
            OnResult(*outcome.Code);
    });
}

std::optional<TLinkSwitches> TControllerParametersFlow::LinkSwitches() const {
    const auto link = Link();
    if (!link)
        return std::nullopt;
    // The polling switch comes from CCNeedGetStatus, because Choose has turned the link's own
    // AskedStatus off.
    return TLinkSwitches{link->AskedCommandsData, link->AskedAllData, CCNeedGetStatus};
}

void TControllerParametersFlow::GiveBackPolling() {
    if (auto link = Link())
        link->AskedStatus = CCNeedGetStatus;
}

void TControllerParametersFlow::Choose(int row) {
    // Has to come before FController changes, since Link() finds the old link through it. It also
    // makes choosing the same controller twice work: otherwise the second call would read the
    // AskedStatus that the first had switched off, and the polling choice would be lost.
    GiveBackPolling();
    FController = LinkManager().ControllerOfRow(row);
    // The age of the previous controller's status must not be shown for the new one; StatusReadout
    // reports unknown until a report arrives.
    FStatusAt.reset();
    if (auto link = Link()) {
        CCNeedGetStatus = link->AskedStatus;
        link->AskedStatus = false;
        link->SetSocketAction(SocketActionWait);
    }
}

bool TControllerParametersFlow::AskMotorParameters() {
    // The marks change before the link is checked, so the pending look is set even when nothing
    // can be sent and the result is false.
    Marks.Pending = true;
    Marks.AliasEdited = false;
    Marks.ScaleEdited = false;
    if (!HasLinkKind())
        return false;
    auto link = Link();
    if (!link)
        return false;
    link->SendCommand(CMD_PowerSTEP01_GET_MODE, 0, Results());
    return true;
}

std::optional<TMotorControls> TControllerParametersFlow::GetMotorParameters() {
    auto link = Link();
    if (!link)
        return std::nullopt;
    const TZoltState motor = link->MotorSettings();
    const TMotorControls controls{motor.Current_or_Voltage() == 1, motor.Microstepping(),
                                  motor.TypeMotor(), motor.RatedCurrent(), motor.StopCurrent()};
    // One readable line for the whole exchange, from what the controller reports it holds.
    if (FApplyOutstanding)
        LogApply(TextMotorSettingsApplied, MotorSettingsText(controls), LogStatusGood);
    Marks.Pending = false;
    Marks.ApplyFailed = false;
    FApplyOutstanding = false;
    Marks.SwitchTouched[2] = false;
    return controls;
}

TControllerParametersFlow::TApplyResult
TControllerParametersFlow::Apply(const TApplyValues& values) {
    const std::optional<std::int32_t> scale = PositiveScale(values.ScaleText);
    if (!scale)
        return TApplyResult::BadScale;
    // A controller that has left the registry gives -1 and is not renamed, but the rest of Apply
    // still runs.
    if (const int shown = ControllerNumber(); shown >= 0)
        LinkManager().Rename(shown, values.Alias, *scale);
    Marks.AliasEdited = false;
    Marks.ScaleEdited = false;
    // The other windows list the controller under its alias.
    if (OnRenamed)
        OnRenamed();
    if (CommonDatas) {
        CommonDatas->ShowCommandData = values.Switches.ShowCommandData;
        CommonDatas->AskMotorStatus = values.Switches.GetStatus;
        CommonDatas->ShowAllData = values.Switches.ShowAllData;
        TMotor& motor = CommonDatas->MotorProp;
        PutMotorControls(values.Controls, motor);
        motor.alias = values.Alias;
        motor.scale = *scale;
        CommonDatas->MotorPropApplied = true;
    }
    // The switch for polling takes effect when the window gives the link back;
    // the two dump switches at once, whatever becomes of the mode.
    CCNeedGetStatus = values.Switches.GetStatus;
    Marks.SwitchTouched = {};
    auto link = HasLinkKind() ? Link() : nullptr;
    if (link) {
        link->AskedCommandsData = values.Switches.ShowCommandData;
        link->AskedAllData = values.Switches.ShowAllData;
    }
    // Kept for the log lines of HandleCommandResult, which name the values given to this Apply and
    // not its own `controls` argument.
    FApplied = values.Controls;
    // A link can still be found while its socket is down, so both are tested. The registry row,
    // the common settings and the switches have already taken the new values by now and keep them.
    if (!link || !link->SocketConnected()) {
        LogApply(TextNotConnectedSettingsKept, {}, LogStatusError);
        FApplyOutstanding = false;
        Marks.Pending = false;
        Marks.ApplyFailed = true;
        return TApplyResult::NotConnected;
    }
    Marks.ApplyFailed = false;
    // Set before sending, so that a result finds the exchange open however soon it arrives.
    FApplyOutstanding = true;
    link->SendCommand(CMD_PowerSTEP01_STATUS_IN_EVENT, 0, Results());
    return TApplyResult::Sent;
}

// The timings are read at each call, so a changed delay counts from the next exchange on. With 10,
// 20 and 70 ms the allowance is 3000 + 4 * 100 = 3400 ms.
int TControllerParametersFlow::ApplyAllowanceMs() {
    // Four exchanges, each a read delay and a handling time, with room for a
    // poll cycle in progress and a loaded machine.
    return 3000 +
           4 * (SocketReadDelay.load() + LanCommandHandlingTime.load() + SocketResponseTime.load());
}

bool TControllerParametersFlow::ApplyExpired() {
    // An exchange that was confirmed, refused or stopped earlier has cleared the flag, so a timer
    // that fires late changes nothing.
    if (!FApplyOutstanding)
        return false;
    FApplyOutstanding = false;
    Marks.Pending = false;
    Marks.ApplyFailed = true;
    LogApply(TextNoAnswerNotConnected, {}, LogStatusError);
    return true;
}

TControllerParametersFlow::TResultAction
TControllerParametersFlow::HandleCommandResult(std::uint8_t code, const TMotorControls& controls) {
    auto link = Link();
    if (!link)
        return TResultAction::None;
    if (code == COMMAND_GET_STATUS_IN_EVENT) {
        Marks.Pending = true;
        const TpowerSTEP_STATUS_Byte status =
            GETPowerStep_STATUS(link->powerStep_Status_Structure());
        // HIZ 0 counts only once the link has received a status. Without one, neither branch is
        // taken and the exchange stays open until ApplyExpired.
        if (status.HIZ == 0 && link->PowerStep_Status_Received()) {
            Marks.PhasesEnergised = true;
            if (FApplyOutstanding)
                LogApply(TextMotorSettingsPhasesOn, MotorSettingsText(FApplied), LogStatusError);
            FApplyOutstanding = false;
            return TResultAction::PhasesEnergised;
        }
        if (status.HIZ == 1) {
            // The mode word starts from a copy of the settings the link holds, and the controls
            // are then written into that copy.
            TZoltState state = link->MotorSettings();
            SetModeParameterText(controls, state);
            link->SendCommand(CMD_PowerSTEP01_SET_MODE, SetModeArgument(state.ZOLT_STATE()),
                              Results());
            return TResultAction::SetModeSent;
        }
        return TResultAction::None;
    }
    // The controller accepted the command, but the exchange stays outstanding: only the mode read
    // back through GetMotorParameters confirms it.
    if (code == OK) {
        AskMotorParameters();
        return TResultAction::ReadBack;
    }
    // Codes below COMMAND_GET_STATUS_IN_EVENT, apart from the OK handled above, count as a
    // refusal. Higher codes leave the exchange waiting.
    if (FApplyOutstanding && code < COMMAND_GET_STATUS_IN_EVENT) {
        // Refused: the exchange ends failed now, not when the allowance runs out.
        LogApply(TextMotorSettingsRefused, MotorSettingsText(FApplied), LogStatusError);
        FApplyOutstanding = false;
        Marks.Pending = false;
        Marks.ApplyFailed = true;
    }
    return TResultAction::None;
}

std::optional<TLampStates>
TControllerParametersFlow::ShowPowerstep_status(const TControllerId& controller,
                                                std::uint16_t status) {
    if (FController.Empty() || controller != FController)
        return std::nullopt;
    FStatusAt = std::chrono::steady_clock::now();
    // Only kinds with a link need a received status here; for other kinds the word passed in is
    // shown directly.
    if (HasLinkKind()) {
        auto link = Link();
        if (!link || !link->PowerStep_Status_Received())
            return std::nullopt;
    }
    // Reached only by a report whose lamps are shown, so reports for other controllers do not put
    // off the blanking.
    FBlanking.Reset();
    const TLampStates lamps = LampStates(status);
    Marks.PhasesEnergised = lamps[static_cast<std::size_t>(TLamp::HIZ)] == TLampState::On;
    return lamps;
}

TReadout TControllerParametersFlow::StatusReadout(std::chrono::steady_clock::time_point now) const {
    TReadout readout = LinkManager().Readout(FController, now);
    // Known and Age from the manager's readout are replaced by the flow's own. Age 0 together with
    // Known false means that no status has come yet, not that one has just arrived.
    readout.Known = FStatusAt.has_value();
    readout.Age = readout.Known
                      ? std::chrono::duration_cast<std::chrono::milliseconds>(now - *FStatusAt)
                      : std::chrono::milliseconds(0);
    return readout;
}

void TControllerParametersFlow::Leave() {
    // The window may call Leave on closing and the destructor calls it again; the flag keeps the
    // second call from sending another request.
    if (FLeft)
        return;
    FLeft = true;
    PollsSuspended = false;
    if (auto link = Link()) {
        link->AskedStatus = CCNeedGetStatus;
        // Sent without a completion, as the flow may already be going away when the answer comes.
        // AskedStatus is restored first, so the polling that this request restarts follows the
        // chosen switch.
        link->SendCommand(CMD_PowerSTEP01_STATUS_IN_EVENT, 0);
    }
}
