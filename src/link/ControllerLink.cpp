#include "link/ControllerLink.h"

#include "base/Lang.h"
#include "core/CommonDatas.h"
#include "core/UiThread.h"
#include "core/WindowDirectory.h"
#include "link/Log.h"
#include "link/PowerStepStatus.h"
#include "link/Requests.h"

#include <thread>
#include <utility>

std::atomic<bool> PollsSuspended{false};

namespace {

constexpr std::uint16_t FlagBit(TFlagFormNeedResult flag) {
    return static_cast<std::uint16_t>(1u << flag);
}

// The seven flags a window can wait with (flag_CP2NeedResult is none of them).
constexpr std::uint16_t AllFlags =
    FlagBit(flag_DCNeedResult) | FlagBit(flag_LPNeedResult) | FlagBit(flag_CPNeedResult) |
    FlagBit(flag_SetPasswordNeedResult) | FlagBit(flag_ResetNeedResult) |
    FlagBit(flag_ChangeLANNeedResult) | FlagBit(flag_ConnectNewDeviceNeedResult);

std::atomic<std::uint32_t> LastRequestNumber{0};

// The windows that show the mirror, in the order they are served.
constexpr TWindowId MirrorWindows[] = {TWindowId::ProgramLoad, TWindowId::DirectControl};

} // namespace

std::string CurrentSpeedText(std::int32_t speed, std::int32_t minSpeed, std::uint16_t status) {
    if (GETPowerStep_STATUS(status).MOT_STATUS == 0)
        return "0";
    if (minSpeed < speed)
        return std::to_string(speed);
    return "<=" + std::to_string(minSpeed);
}

TControllerLink::TControllerLink(std::string controllerName, std::string password, bool askedStatus)
    : AskedStatus(askedStatus), FPassword(std::move(password)),
      FControllerName(std::move(controllerName)) {}

void TControllerLink::Start() {
    std::thread([self = shared_from_this()] {
        self->Execute();
        self->Destroy();
        {
            std::lock_guard guard(self->FSleepLock);
            self->FFinished = true;
        }
        self->FSleepWake.notify_all();
    }).detach();
}

bool TControllerLink::WaitFinished(std::chrono::milliseconds limit) {
    std::unique_lock lock(FSleepLock);
    return FSleepWake.wait_for(lock, limit, [this] { return FFinished; });
}

void TControllerLink::ShutThread() {
    SetSocketAction(SocketActionWait);
    Terminate();
}

void TControllerLink::Terminate() {
    FSocketAction = SocketActionWait;
    {
        std::lock_guard guard(FSleepLock);
        FTerminated = true;
    }
    FSleepWake.notify_all();
}

void TControllerLink::SleepFor(int milliseconds) {
    std::unique_lock lock(FSleepLock);
    FSleepWake.wait_for(lock, std::chrono::milliseconds(milliseconds),
                        [this] { return FTerminated.load(); });
}

// --- the thread ---

void TControllerLink::Execute() {
    while (!FTerminated) {
        if (FSocketAction == SocketActionWait) {
            FSocketActionMode = SocketActionModeWait;
            SleepFor(SocketResponseTime);
            if (std::exchange(FResumePolling, false) && AskedStatus && !FTerminated)
                SetSocketAction(SocketActionGetState);
        }
        if (FSocketAction == SocketActionGetState) {
            FSocketActionMode = SocketActionModeGetState;
            PollCycle();
            NoteStoppedPolling();
            SleepFor(SocketResponseTime);
        }
        if (FSocketAction == SocketActionConnect) {
            FSocketActionMode = SocketActionModeConnect;
            FSocketAction = SocketActionWait;
            if (ConnectTransport() == 0) {
                AfterConnect();
            } else if (!FTerminated) {
                PrintMessage(Lang.GetLangAddF(TextConnectionError));
                // The operator must see which controller failed, and that it failed.
                AddLogTextInt(FControllerName, Lang.GetLangAddF(TextConnectionError),
                              LogStatusError);
                Terminate();
            }
        }
        if (FSocketAction == SocketActionWrite) {
            FSocketActionMode = SocketActionModeWrite;
            TLanCommand frame;
            {
                // Taken here, so a frame handed over during this exchange
                // waits for the next pass instead of being lost.
                std::lock_guard guard(FHandOverLock);
                frame = LanCommand;
                FCommandToSend = false;
                FInFlightTag = FHandedOverTag;
                FHandedOverTag = {};
                // Until its reply comes, no earlier reply may pass for it.
                FLastReceivedCMD_Type = 0;
                FLastExecutedCMD_Type = 0;
            }
            SetNeedResult(FInFlightTag.Waiting, true);
            SWrite(frame);
            const bool dumpExchange = AskedCommandsData && !AskedAllData;
            if (dumpExchange)
                DumpBytes("send", SentBytes(), Kind() == TLinkKind::USB);
            const int RCount = SRead(ReadBufCMD);
            if (RCount == -1) {
                // A link the station closes meanwhile has nothing to report.
                if (!FTerminated)
                    AddLogTextInt(FControllerName, ": connection error", LogStatusError);
                Terminate();
                break;
            }
            HandleReply(ReadBufCMD, RCount);
            FInFlightTag = {};
            NoteStoppedPolling();
            if (dumpExchange)
                DumpBytes(
                    "Read",
                    std::vector<std::uint8_t>(ReadBufCMD.begin(), ReadBufCMD.begin() + RCount),
                    false);
        }
        AfterPass();
    }
}

void TControllerLink::PollCycle() {
    // Each step after the first is skipped once the link is terminated, so a
    // closing link never waits out a whole cycle.
    GetStatus(CMD_PowerSTEP01_STATUS_IN_EVENT, 0);
    if (FTerminated)
        return;
    FMinSpeedBool = false;
    GetStatus(CMD_PowerSTEP01_GET_MIN_SPEED, 0);
    if (FTerminated)
        return;
    GetStatus(CMD_PowerSTEP01_GET_SPEED, 0);
    if (FTerminated)
        return;
    FMinSpeedBool = true;
    for (TCOMMANDS_CMD_Type code :
         {CMD_PowerSTEP01_GET_EL_POS, CMD_PowerSTEP01_GET_ABS_POS, CMD_PowerSTEP01_GET_RELE}) {
        if (FTerminated)
            return;
        GetStatus(code, 0);
    }
}

void TControllerLink::NoteStoppedPolling() {
    const std::string why = std::exchange(FRejected, {});
    if (why.empty() || !AskedStatus || FTerminated || FSocketAction != SocketActionWait)
        return;
    AddLogTextInt(FControllerName,
                  std::string(PollingStoppedText) + why + "; it resumes with the next cycle",
                  LogStatusError);
    FResumePolling = true;
}

int TControllerLink::GetStatus(TCOMMANDS_CMD_Type CmdCode, std::uint32_t CmdData) {
    if (PollsSuspended)
        return 0;
    const TLanCommand frame =
        BuildStatusPollRequest(FProtocolVersion, RandomIdentification(), CmdCode, CmdData);
    const int written = SWrite(frame);
    const int RCount = SRead(ReadBufState);
    if (RCount == -1)
        PollUnanswered();
    else if (!FTerminated)
        HandleReply(ReadBufState, RCount);
    return written;
}

void TControllerLink::HandleReply(const std::vector<std::uint8_t>& buffer, int RCount) {
    CheckReadResult(buffer, RCount);
}

void TControllerLink::CheckReadResult(const std::vector<std::uint8_t>& RBuffer, int RCount) {
    SetSocketAction(SocketActionWait);
    const std::size_t count =
        RCount > 0 ? std::min(static_cast<std::size_t>(RCount), RBuffer.size()) : 0;
    const TReplyDescription reply =
        ReadReply(std::span(RBuffer.data(), count), Kind(), FMinSpeedBool);
    // Only the last reply decides whether the polls go on.
    FRejected = reply.Rejected;
    FResumePolling = false;

    if (reply.ReceivedType)
        FLastReceivedCMD_Type = *reply.ReceivedType;
    if (reply.ResultCode) {
        // The version first: whoever acts on the verdict already builds
        // requests with the version the controller granted.
        if (reply.ProtocolVersion)
            FProtocolVersion = *reply.ProtocolVersion;
        SetError_or_command(*reply.ResultCode, reply);
        if (reply.StatusWord) {
            FPowerStep_STATUS = *reply.StatusWord;
            FStatusReceived = true;
        }
        Check_Return_Data(*reply.ResultCode, reply);
    } else {
        if (reply.ConnectWindowMessage >= 0)
            UiThread().invoke([message = reply.ConnectWindowMessage] {
                WindowDirectory().WMAuthorization(message);
            });
        if (reply.Log)
            AddLogTextInt(FControllerName,
                          reply.Log->LangIndex >= 0 ? Lang.GetLangAddF(reply.Log->LangIndex)
                                                    : reply.Log->FixedText,
                          reply.Log->Status);
    }

    if (!reply.ProgramWords.empty()) {
        UiThread().post([words = reply.ProgramWords] {
            IWindowDirectory& windows = WindowDirectory();
            if (!windows.IsOpen(TWindowId::ProgramLoad))
                return;
            for (std::uint32_t word : words)
                windows.ShowReadedCommand(
                    {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
                     static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 24)});
        });
    }
    if (reply.LanBlock)
        UiThread().post([block = *reply.LanBlock] {
            if (WindowDirectory().IsOpen(TWindowId::ChangeLAN))
                WindowDirectory().UpdateLanParameters(block);
        });

    if (reply.ContinuePolling && AskedStatus)
        SetSocketAction(SocketActionGetState);
}

void TControllerLink::SetError_or_command(std::uint8_t code, const TReplyDescription& reply) {
    FLastExecutedCMD_Type = FLastSendCMD_Type.load();
    FERROR_OR_COMMAND = code;
    if (reply.Log)
        AddLogTextInt(FControllerName,
                      reply.Log->LangIndex >= 0 ? Lang.GetLangAddF(reply.Log->LangIndex)
                                                : reply.Log->FixedText,
                      reply.Log->Status);
    if (reply.Authorized)
        FSocketAuthorized = *reply.Authorized;
    if (reply.ConnectWindowMessage >= 0)
        UiThread().invoke(
            [message = reply.ConnectWindowMessage] { WindowDirectory().WMAuthorization(message); });
}

void TControllerLink::Check_Return_Data(std::uint8_t code, const TReplyDescription& reply) {
    const std::uint8_t* data = reply.ReturnData;
    for (const TReplyEffect effect : reply.Effects) {
        switch (effect) {
        case TReplyEffect::PostStatus:
            UpdatePowerStepStatus();
            break;
        case TReplyEffect::ShowResult:
            ShowResultOnForms(code);
            break;
        case TReplyEffect::ShowResultIfCPWaits:
            if (NeedResult(flag_CPNeedResult))
                ShowResultOnForms(code);
            break;
        case TReplyEffect::SetInputs:
            FStateInputs = data[0];
            FMaskInputs = data[1];
            FWaitInputs = data[2];
            UiThread().post([mask = data[1], wait = data[2], state = data[0]] {
                for (TWindowId window : MirrorWindows)
                    if (WindowDirectory().IsOpen(window))
                        WindowDirectory().ShowInputsStatus(window, mask, wait, state);
            });
            break;
        case TReplyEffect::UpdateMotorSettings: {
            std::lock_guard guard(FMotorLock);
            FMotor.UpdateControllerSettings(data[0], data[1], data[2], data[3]);
        }
            UiThread().post([] {
                if (WindowDirectory().IsOpen(TWindowId::ControllerParameters))
                    WindowDirectory().GetMotorParameters();
            });
            break;
        case TReplyEffect::SetAbsolutPosition:
            FAbsolutPosition = reply.ReturnValue;
            ShowMirrorText(TMirrorField::AbsolutPosition, std::to_string(reply.ReturnValue));
            break;
        case TReplyEffect::SetCurrentSpeed:
            FCurrentSpeed = reply.ReturnValue;
            ShowMirrorText(
                TMirrorField::CurrentSpeed,
                CurrentSpeedText(reply.ReturnValue, FCurrentMinSpeed, FPowerStep_STATUS));
            break;
        case TReplyEffect::SetCurrentMinSpeed:
            FCurrentMinSpeed = reply.ReturnValue;
            break;
        case TReplyEffect::SetCurrentMaxSpeed:
            FCurrentMaxSpeed = reply.ReturnValue;
            break;
        case TReplyEffect::SetRelayOn:
        case TReplyEffect::SetRelayOff: {
            const bool on = effect == TReplyEffect::SetRelayOn;
            FRelayStatus = on;
            UiThread().post([index = ObjectIndex(), on] {
                for (TWindowId window : MirrorWindows)
                    if (WindowDirectory().IsOpen(window))
                        WindowDirectory().ShowRelayStatus(window, index, on);
            });
            break;
        }
        }
    }
}

void TControllerLink::ShowMirrorText(TMirrorField field, std::string text) {
    UiThread().post([field, text = std::move(text)] {
        for (TWindowId window : MirrorWindows)
            if (WindowDirectory().IsOpen(window))
                WindowDirectory().SetMirrorText(window, field, text);
    });
}

void TControllerLink::ShowResultOnForms(std::uint8_t code) {
    // Runs on the UI thread, which decides by the windows open right now.
    UiThread().invoke([this, code, number = FInFlightTag.Number] {
        IWindowDirectory& windows = WindowDirectory();
        if (NeedResult(flag_CPNeedResult) && windows.IsOpen(TWindowId::ControllerParameters)) {
            windows.WMHandleCommandResult(TWindowId::ControllerParameters, code, 0);
            if (code == OK)
                SetNeedResult(flag_CPNeedResult, false);
            return;
        }
        const struct {
            TFlagFormNeedResult flag;
            TWindowId window;
        } routes[] = {
            {flag_DCNeedResult, TWindowId::DirectControl},
            {flag_LPNeedResult, TWindowId::ProgramLoad},
            {flag_SetPasswordNeedResult, TWindowId::SetPassword},
            {flag_ResetNeedResult, TWindowId::ResetController},
            {flag_ChangeLANNeedResult, TWindowId::ChangeLAN},
        };
        for (const auto& route : routes) {
            if (!NeedResult(route.flag))
                continue;
            std::uint32_t argument = 0;
            if (route.flag == flag_LPNeedResult)
                argument = FLastSendCMD_Type * 65536u + FLastSendPowerstepCommand;
            else if (route.flag == flag_DCNeedResult)
                argument = number;
            if (windows.IsOpen(route.window))
                windows.WMHandleCommandResult(route.window, code, argument);
            SetNeedResult(route.flag, false);
        }
    });
}

void TControllerLink::UpdatePowerStepStatus() {
    UiThread().post([status = FPowerStep_STATUS.load(), row = ControllersArrayIndex.load()] {
        IWindowDirectory& windows = WindowDirectory();
        if (windows.IsOpen(TWindowId::ControllerParameters)) {
            windows.WMPowerStepStatus(TWindowId::ControllerParameters, status, row);
            return;
        }
        for (TWindowId window : MirrorWindows)
            if (windows.IsOpen(window))
                windows.WMPowerStepStatus(window, status, row);
    });
}

void TControllerLink::Destroy() {
    ReleaseTransport();
    // Decided before the slot is cleared, since the slot is what tells.
    const int row = ControllersArrayIndex;
    const bool ownsRow = OwnsRow(row);
    ClearOwnSlot();
    if (ownsRow)
        ArrayControllers.With([&](std::vector<Tcontroller>& rows) {
            if (static_cast<std::size_t>(row) < rows.size())
                rows[static_cast<std::size_t>(row)].ConType = ConTypeDisconnected;
        });
    UiThread().post([] {
        if (CommonDatas)
            CommonDatas->RenewAllControllerLists();
    });
}

// --- requests ---

void TControllerLink::HandOver(TLanCommand frame, TFlagFormNeedResult waiting,
                               std::uint32_t number) {
    std::lock_guard guard(FHandOverLock);
    wLanCommand = std::move(frame);
    LanCommand = wLanCommand;
    FCommandToSend = true;
    FHandedOverTag = {number, waiting};
    FSocketAction = SocketActionWrite;
}

void TControllerLink::SetSocketAction(std::uint8_t val) {
    std::lock_guard guard(FHandOverLock);
    if (val == SocketActionWrite) {
        LanCommand = wLanCommand;
        FCommandToSend = true;
        FHandedOverTag = {};
    }
    FSocketAction = FCommandToSend ? SocketActionWrite : val;
}

void TControllerLink::HandOverAuthorization() {
    TLanCommand frame = BuildAuthorizeRequest(FPassword, AuthorizeIdentification());
    if (FSocketConnected)
        HandOver(std::move(frame));
    else {
        std::lock_guard guard(FHandOverLock);
        wLanCommand = std::move(frame);
    }
}

std::uint32_t TControllerLink::Send_ZOLT_CMD_Command(TCOMMANDS_CMD_Type Command_Code,
                                                     std::uint32_t CMD_Data,
                                                     TFlagFormNeedResult wNeedResult) {
    TLanCommand frame =
        BuildCommandRequest(FProtocolVersion, RandomIdentification(), Command_Code, CMD_Data);
    FLastSendCMD_Type = CODE_CMD_POWERSTEP01;
    FLastSendPowerstepCommand = Command_Code;
    if (wNeedResult == flag_None)
        ClearNeedResultFlags();
    else if (wNeedResult != flag_CP2NeedResult)
        SetNeedResult(wNeedResult, true);
    std::uint32_t number = ++LastRequestNumber;
    if (number == 0) // after a wrap-around; 0 means no request
        number = ++LastRequestNumber;
    HandOver(std::move(frame), wNeedResult, number);
    return number;
}

bool TControllerLink::WriteProgram(std::uint8_t MemNum,
                                   std::span<const std::uint32_t> ProgramWriteCMDArray) {
    if (MemNum > 3 || ProgramWriteCMDArray.empty() || ProgramWriteCMDArray.size() > MaxProgramWords)
        return false;
    TLanCommand frame = BuildWriteProgramRequest(FProtocolVersion, RandomIdentification(), MemNum,
                                                 ProgramWriteCMDArray);
    FLastSendCMD_Type = frame.CMD_Type;
    SetNeedResult(flag_LPNeedResult, true);
    HandOver(std::move(frame), flag_LPNeedResult);
    return true;
}

void TControllerLink::ReadProgram(std::uint8_t MemNum) {
    if (MemNum > 3)
        return;
    TLanCommand frame = BuildReadProgramRequest(FProtocolVersion, RandomIdentification(), MemNum);
    FLastSendCMD_Type = frame.CMD_Type;
    HandOver(std::move(frame));
}

void TControllerLink::ResetController() {
    Send_ZOLT_CMD_Command(CMD_PowerSTEP01_RESET_POWERSTEP01, 0, flag_ResetNeedResult);
}

void TControllerLink::GetLanParameters() {
    TLanCommand frame = BuildGetLanRequest(FProtocolVersion, RandomIdentification());
    FLastSendCMD_Type = CODE_CMD_CONFIG_GET;
    HandOver(std::move(frame));
}

void TControllerLink::SetLanParameters(const TLanArray& LanArray) {
    TLanCommand frame = BuildSetLanRequest(FProtocolVersion, RandomIdentification(), LanArray);
    FLastSendCMD_Type = CODE_CMD_CONFIG_SET;
    SetNeedResult(flag_ChangeLANNeedResult, true);
    HandOver(std::move(frame), flag_ChangeLANNeedResult);
}

void TControllerLink::SetNewPassword(std::string_view NewPassword) {
    TLanCommand frame =
        BuildSetPasswordRequest(FProtocolVersion, RandomIdentification(), NewPassword);
    FLastSendCMD_Type = CODE_CMD_PASSWORD_SET;
    SetNeedResult(flag_SetPasswordNeedResult, true);
    HandOver(std::move(frame), flag_SetPasswordNeedResult);
}

// --- waiting-window flags ---

void TControllerLink::SetNeedResult(TFlagFormNeedResult flag, bool value) {
    if (!(AllFlags & FlagBit(flag)))
        return;
    // The UI thread and the link thread both change the flags: one atomic step
    // each, so neither undoes the other's change.
    if (value)
        FNeedResult = FlagBit(flag);
    else
        FNeedResult.fetch_and(static_cast<std::uint16_t>(~FlagBit(flag)));
}

bool TControllerLink::NeedResult(TFlagFormNeedResult flag) const {
    return (FNeedResult & FlagBit(flag)) != 0;
}

void TControllerLink::ClearNeedResultFlags() {
    FNeedResult = 0;
}

TZoltState TControllerLink::MotorSettings() const {
    std::lock_guard guard(FMotorLock);
    return FMotor;
}

// --- helpers ---

void TControllerLink::AddLogTextInt(std::string_view sender, std::string message,
                                    std::uint8_t status) {
    AddLogText2(sender, std::move(message), status);
}

void TControllerLink::LogText(int textNumber, std::uint8_t status) {
    AddLogTextInt(FControllerName, Lang.GetLangAddF(textNumber), status);
}

void TControllerLink::DumpBytes(std::string_view direction, const std::vector<std::uint8_t>& bytes,
                                bool wrapped) {
    for (std::string& line : DumpFrameBytes(direction, bytes, wrapped))
        AddLogTextInt(FControllerName, std::move(line), LogStatusNormal);
}

void TControllerLink::PrintMessage(std::string text) {
    UiThread().invoke([text = std::move(text)] { WindowDirectory().PrintMessage(text); });
}

void TControllerLink::RecordSocketError(int error) {
    FLastError = error;
    if (CommonDatas)
        CommonDatas->SocketLastError = error;
}

bool TControllerLink::OwnsRow(int row) const {
    if (row < 0 || !HoldsOwnSlot())
        return false;
    const std::optional<Tcontroller> entry = ArrayControllers.Get(static_cast<std::size_t>(row));
    return entry && entry->ConType == ConType() && entry->ConNum == ObjectIndex();
}

void TControllerLink::DisconnectFromThread(const std::string& message) {
    if (FTerminated)
        return;
    const int row = ControllersArrayIndex;
    if (row < 0)
        return;
    // Decided on the UI thread, where the station disconnects and reuses rows.
    UiThread().invoke([this, row, message] {
        if (CommonDatas && !FTerminated && OwnsRow(row))
            CommonDatas->LinkLost(row, message);
    });
}
