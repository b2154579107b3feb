#include "SimController.h"

#include "core/CommandCodes.h"
#include "link/CommandWord.h"
#include "link/Frame.h"
#include "link/Requests.h"

#include <algorithm>

namespace {

std::int32_t SignExtend22(std::uint32_t argument) {
    return WrapPosition(static_cast<std::int64_t>(argument & (SimPositionModulo - 1)));
}

bool IsMotionCommand(std::uint8_t code) {
    return (code >= CMD_PowerSTEP01_RUN_F && code <= CMD_PowerSTEP01_GO_TO) ||
           code == CMD_PowerSTEP01_STEP_CLOCK;
}

bool IsStopCommand(std::uint8_t code) {
    return code >= CMD_PowerSTEP01_SOFT_STOP && code <= CMD_PowerSTEP01_HARD_HI_Z;
}

bool IsFlowCommand(std::uint8_t code) {
    switch (code) {
    case CMD_PowerSTEP01_END:
    case CMD_PowerSTEP01_SET_WAIT:
    case CMD_PowerSTEP01_WAIT_IN0:
    case CMD_PowerSTEP01_WAIT_IN1:
    case CMD_PowerSTEP01_GOTO_PROGRAM:
    case CMD_PowerSTEP01_GOTO_PROGRAM_IF_IN0:
    case CMD_PowerSTEP01_GOTO_PROGRAM_IF_IN1:
    case CMD_PowerSTEP01_LOOP_PROGRAM:
    case CMD_PowerSTEP01_CALL_PROGRAM:
    case CMD_PowerSTEP01_RETURN_PROGRAM:
    case CMD_PowerSTEP01_GOTO_PROGRAM_IF_ZERO:
    case CMD_PowerSTEP01_GOTO_PROGRAM_IF_IN_ZERO:
    case CMD_PowerSTEP01_WAIT_CONTINUE:
    case CMD_PowerSTEP01_SET_WAIT_2:
        return true;
    default:
        return false;
    }
}

// Motions a program waits for before its next word; a run has no end.
bool WaitsForMotion(std::uint8_t code) {
    return (code >= CMD_PowerSTEP01_MOVE_F && code <= CMD_PowerSTEP01_GO_TO) ||
           code == CMD_PowerSTEP01_SOFT_STOP || code == CMD_PowerSTEP01_SOFT_HI_Z;
}

} // namespace

TSimController::TSimController(const TSimControllerSettings& settings)
    : FSettings(settings), FLan(ToLanArray(DefaultLanParameters())), FInputs(settings.Inputs) {
    for (auto& loops : FLoops)
        loops.fill(-1);
}

TLanCommand TSimController::Reply(std::uint8_t type, std::uint8_t id,
                                  std::vector<std::uint8_t> data) const {
    TLanCommand reply;
    reply.Ver = FSettings.ProtocolVersion;
    reply.CMD_Type = type;
    reply.CMD_Identification = id;
    reply.Length_Data = static_cast<std::uint16_t>(data.size());
    reply.Data = std::move(data);
    return reply;
}

TLanCommand TSimController::ResultReply(std::uint8_t type, std::uint8_t id,
                                        TOutcome outcome) const {
    const std::uint16_t status = StatusWord();
    std::vector<std::uint8_t> data{static_cast<std::uint8_t>(status),
                                   static_cast<std::uint8_t>(status >> 8), outcome.Code};
    AppendWord(data, outcome.Value);
    return Reply(type, id, std::move(data));
}

TLanCommand TSimController::LengthErrorReply(std::uint8_t identification) const {
    return ResultReply(CODE_CMD_RESPONSE, identification, {ERROR_LEN, 0});
}

std::uint16_t TSimController::StatusWord() const {
    std::uint16_t word = FMotion.StatusBits() | StatusNoAlarms;
    if (FMotion.Position() == 0)
        word |= StatusSW_F; // the zero switch sits at position 0
    if (FSwitchEvent)
        word |= StatusSW_EVN;
    if (FCommandError)
        word |= StatusCMD_ERROR;
    return word;
}

TSimSnapshot TSimController::Snapshot() const {
    TSimSnapshot s;
    s.Position = FMotion.Position();
    s.Speed = FMotion.Speed();
    s.StatusWord = StatusWord();
    s.Relay = FRelay;
    s.ProgramRunning = FRunning;
    s.ProgramMemory = FRunning ? FMemory : -1;
    s.ProgramCounter = FPc;
    s.Inputs = FInputs;
    s.MaskInputs = FMaskInputs;
    s.WaitInputs = FWaitInputs;
    s.Mode = FMode;
    s.Lan = FLan;
    s.TimeMs = FTime;
    return s;
}

void TSimController::SetInputs(std::uint8_t inputs, std::uint64_t nowMs) {
    AdvanceTo(nowMs);
    FInputs = inputs;
}

TLanCommand TSimController::Handle(std::span<const std::uint8_t> frame, TSession& session,
                                   std::uint64_t nowMs) {
    AdvanceTo(nowMs);

    TLanCommand request;
    request.Ver = frame[1];
    request.CMD_Type = frame[2];
    request.CMD_Identification = frame[3];
    request.Length_Data = HeaderLengthData(frame);
    request.Data.assign(frame.begin() + HeadLength, frame.end());
    const std::uint8_t id = request.CMD_Identification;

    if (ByteSum(frame) != 0)
        return ResultReply(CODE_CMD_RESPONSE, id, {ERROR_XOR, 0});

    if (request.CMD_Type == CODE_CMD_REQUEST) {
        const bool match =
            request.Data.size() == PasswordBlockSize &&
            std::equal(request.Data.begin(), request.Data.end(), FSettings.Password.begin());
        session.Authorized = match;
        return ResultReply(CODE_CMD_RESPONSE, id, {match ? OK_ACCESS : ERROR_ACCESS, 0});
    }
    if (!session.Authorized)
        return ResultReply(CODE_CMD_RESPONSE, id, {ERROR_ACCESS, 0});

    const std::size_t size = request.Data.size();
    switch (request.CMD_Type) {
    case CODE_CMD_POWERSTEP01:
        return HandleCommand(request);
    case CODE_CMD_POWERSTEP01_W_MEM0:
    case CODE_CMD_POWERSTEP01_W_MEM1:
    case CODE_CMD_POWERSTEP01_W_MEM2:
    case CODE_CMD_POWERSTEP01_W_MEM3: {
        const int memory = request.CMD_Type - CODE_CMD_POWERSTEP01_W_MEM0;
        if (size % 4 != 0)
            return ResultReply(CODE_CMD_RESPONSE, id, {ERROR_LEN, 0});
        std::vector<std::uint32_t> words;
        for (std::size_t i = 0; i < size; i += 4)
            words.push_back(ReadWord(std::span<const std::uint8_t, 4>(request.Data.data() + i, 4)));
        const bool known = std::all_of(words.begin(), words.end(), [](std::uint32_t w) {
            return SplitCommandWord(w).Command < CommandCount;
        });
        // The running program's memory cannot change under it.
        if (words.size() > SimProgramMaxWords || !known || (FRunning && FMemory == memory))
            return ResultReply(CODE_CMD_RESPONSE, id, {ERROR_PROGRAMS, 0});
        FPrograms[memory] = std::move(words);
        return ResultReply(CODE_CMD_RESPONSE, id, {OK, 0});
    }
    case CODE_CMD_POWERSTEP01_R_MEM0:
    case CODE_CMD_POWERSTEP01_R_MEM1:
    case CODE_CMD_POWERSTEP01_R_MEM2:
    case CODE_CMD_POWERSTEP01_R_MEM3: {
        std::vector<std::uint8_t> data;
        for (std::uint32_t word : FPrograms[request.CMD_Type - CODE_CMD_POWERSTEP01_R_MEM0])
            AppendWord(data, word);
        return Reply(request.CMD_Type, id, std::move(data));
    }
    case CODE_CMD_CONFIG_SET:
        if (size != LanBlockSize)
            return ResultReply(CODE_CMD_RESPONSE, id, {ERROR_LEN, 0});
        std::copy(request.Data.begin(), request.Data.end(), FLan.begin());
        return ResultReply(CODE_CMD_RESPONSE, id, {OK, 0});
    case CODE_CMD_CONFIG_GET:
        return Reply(CODE_CMD_CONFIG_GET, id, {FLan.begin(), FLan.end()});
    case CODE_CMD_PASSWORD_SET:
        if (size != PasswordBlockSize)
            return ResultReply(CODE_CMD_RESPONSE, id, {ERROR_LEN, 0});
        // Takes effect at the next authorisation; this session stays open.
        std::copy(request.Data.begin(), request.Data.end(), FSettings.Password.begin());
        return ResultReply(CODE_CMD_RESPONSE, id, {OK, 0});
    default:
        return ResultReply(CODE_CMD_RESPONSE, id, {ERROR_NO_COMMAND, 0});
    }
}

TLanCommand TSimController::HandleCommand(const TLanCommand& request) {
    const std::uint8_t id = request.CMD_Identification;
    if (request.Data.size() != 4)
        return ResultReply(CODE_CMD_POWERSTEP01, id, {ERROR_LEN, 0});
    const TCommandWordParts word =
        SplitCommandWord(ReadWord(std::span<const std::uint8_t, 4>(request.Data.data(), 4)));
    return ResultReply(CODE_CMD_POWERSTEP01, id, Execute(word.Command, word.Data, false));
}

TSimController::TOutcome TSimController::Execute(std::uint8_t code, std::uint32_t argument,
                                                 bool fromProgram) {
    if (code >= CommandCount)
        return {ERROR_NO_COMMAND, 0};

    if (!fromProgram) {
        if (IsFlowCommand(code)) {
            // A pause or a wait means nothing outside a program; jumps do.
            if (code == CMD_PowerSTEP01_END || code == CMD_PowerSTEP01_SET_WAIT ||
                code == CMD_PowerSTEP01_SET_WAIT_2 || code == CMD_PowerSTEP01_WAIT_IN0 ||
                code == CMD_PowerSTEP01_WAIT_IN1 || code == CMD_PowerSTEP01_WAIT_CONTINUE)
                return {OK, 0};
            return {ERROR_PROGRAMS, 0};
        }
        if (FRunning && IsMotionCommand(code))
            return {ERROR_PROGRAMS, 0};
        if (FRunning && IsStopCommand(code))
            StopProgram();
    }

    if (IsMotionCommand(code) || IsStopCommand(code))
        return ExecuteMotion(code, argument);

    switch (code) {
    case CMD_PowerSTEP01_GET_SPEED:
        return {COMMAND_GET_SPEED, FMotion.Speed()};
    case CMD_PowerSTEP01_STATUS_IN_EVENT:
        return {COMMAND_GET_STATUS_IN_EVENT,
                static_cast<std::uint32_t>(FInputs | (FMaskInputs << 8) | (FWaitInputs << 16))};
    case CMD_PowerSTEP01_SET_MODE:
        // Motor settings change only while the bridges are off.
        if (!FMotion.HighImpedance() || argument >= (1u << 19)) {
            FCommandError = true;
            return {ERROR_RANGE, 0};
        }
        FMode = argument;
        return {OK, 0};
    case CMD_PowerSTEP01_GET_MODE:
        return {COMMAND_GET_MODE, FMode};
    case CMD_PowerSTEP01_SET_MIN_SPEED:
    case CMD_PowerSTEP01_SET_MAX_SPEED:
    case CMD_PowerSTEP01_SET_FS_SPEED:
        if (argument > SimSpeedLimit)
            return {ERROR_RANGE, 0};
        if (code == CMD_PowerSTEP01_SET_MIN_SPEED)
            FMotion.SetMinSpeed(argument);
        else if (code == CMD_PowerSTEP01_SET_MAX_SPEED)
            FMotion.SetMaxSpeed(argument);
        else
            FMotion.SetFullStepSpeed(argument);
        return {OK, 0};
    case CMD_PowerSTEP01_SET_ACC:
    case CMD_PowerSTEP01_SET_DEC:
        if (argument == 0 || argument > SimAccelLimit)
            return {ERROR_RANGE, 0};
        if (code == CMD_PowerSTEP01_SET_ACC)
            FMotion.SetAcc(argument);
        else
            FMotion.SetDec(argument);
        return {OK, 0};
    case CMD_PowerSTEP01_SET_MASK_EVENT:
        FMaskInputs = static_cast<std::uint8_t>(argument);
        FWaitInputs = static_cast<std::uint8_t>(argument >> 8);
        return {OK, 0};
    case CMD_PowerSTEP01_GET_ABS_POS:
        return {COMMAND_GET_ABS_POS, static_cast<std::uint32_t>(FMotion.Position())};
    case CMD_PowerSTEP01_GET_EL_POS:
        return {COMMAND_GET_EL_POS, FMotion.ElectricalPosition()};
    case CMD_PowerSTEP01_GET_STATUS_AND_CLR: {
        const std::uint16_t status = StatusWord();
        FSwitchEvent = false;
        FCommandError = false;
        return {OK, status};
    }
    case CMD_PowerSTEP01_RESET_POS:
        FMotion.ResetPosition();
        return {OK, 0};
    case CMD_PowerSTEP01_RESET_POWERSTEP01:
        ResetDriver();
        return {OK, 0};
    case CMD_PowerSTEP01_SET_RELE:
        FRelay = true;
        return {OK, 0};
    case CMD_PowerSTEP01_CLR_RELE:
        FRelay = false;
        return {OK, 0};
    case CMD_PowerSTEP01_GET_RELE:
        return {FRelay ? STATUS_RELE_SET : STATUS_RELE_CLR, 0};
    case CMD_PowerSTEP01_START_PROGRAM_MEM0:
    case CMD_PowerSTEP01_START_PROGRAM_MEM1:
    case CMD_PowerSTEP01_START_PROGRAM_MEM2:
    case CMD_PowerSTEP01_START_PROGRAM_MEM3:
        if (fromProgram)
            return {ERROR_PROGRAMS, 0};
        return StartProgram(code - CMD_PowerSTEP01_START_PROGRAM_MEM0);
    case CMD_PowerSTEP01_STOP_PROGRAM_MEM:
        if (FRunning) {
            StopProgram();
            FMotion.SoftStop();
        }
        return {OK, 0};
    case CMD_PowerSTEP01_STOP_USB:
        return {OK, 0};
    case CMD_PowerSTEP01_GET_MIN_SPEED:
        return {COMMAND_GET_MIN_SPEED, FMotion.MinSpeed()};
    case CMD_PowerSTEP01_GET_MAX_SPEED:
        return {COMMAND_GET_MAX_SPEED, FMotion.MaxSpeed()};
    case CMD_PowerSTEP01_GET_STACK:
        return {COMMAND_GET_STACK, static_cast<std::uint32_t>(FStack.size())};
    default:
        return ExecuteFlow(code, argument);
    }
}

TSimController::TOutcome TSimController::ExecuteMotion(std::uint8_t code, std::uint32_t argument) {
    const bool forward = (code % 2) == 0; // every _F code is even, every _R code odd
    FUntilInput = -1;
    FScan = TScan::None;
    switch (code) {
    case CMD_PowerSTEP01_RUN_F:
    case CMD_PowerSTEP01_RUN_R:
        if (argument > SimSpeedLimit)
            return {ERROR_RANGE, 0};
        FMotion.Run(forward, argument);
        return {OK, 0};
    case CMD_PowerSTEP01_MOVE_F:
    case CMD_PowerSTEP01_MOVE_R:
        FMotion.Move(forward, argument);
        return {OK, 0};
    case CMD_PowerSTEP01_GO_TO_F:
    case CMD_PowerSTEP01_GO_TO_R:
        FMotion.GoToDir(forward, SignExtend22(argument));
        return {OK, 0};
    case CMD_PowerSTEP01_GO_UNTIL_F:
    case CMD_PowerSTEP01_GO_UNTIL_R:
        if (argument > 7)
            return {ERROR_RANGE, 0};
        if ((FInputs >> argument) & 1)
            return {OK, 0};
        FMotion.Run(forward, FMotion.MaxSpeed());
        FUntilInput = static_cast<int>(argument);
        return {OK, 0};
    case CMD_PowerSTEP01_SCAN_ZERO_F:
    case CMD_PowerSTEP01_SCAN_ZERO_R:
    case CMD_PowerSTEP01_SCAN_LABEL_F:
    case CMD_PowerSTEP01_SCAN_LABEL_R: {
        if (argument > SimSpeedLimit)
            return {ERROR_RANGE, 0};
        const bool zero = code <= CMD_PowerSTEP01_SCAN_ZERO_R;
        FScan = zero ? TScan::Zero : TScan::Label;
        FMotion.ScanTo(forward, argument, zero ? 0 : FSettings.LabelPosition);
        if (FMotion.ScanFinished())
            FinishScan();
        return {OK, 0};
    }
    case CMD_PowerSTEP01_GO_ZERO:
        FMotion.GoTo(0);
        return {OK, 0};
    case CMD_PowerSTEP01_GO_LABEL:
        FMotion.GoTo(FMark);
        return {OK, 0};
    case CMD_PowerSTEP01_GO_TO:
        FMotion.GoTo(SignExtend22(argument));
        return {OK, 0};
    case CMD_PowerSTEP01_STEP_CLOCK:
        FMotion.EnterStepClock();
        return {OK, 0};
    case CMD_PowerSTEP01_SOFT_STOP:
        FMotion.SoftStop();
        return {OK, 0};
    case CMD_PowerSTEP01_HARD_STOP:
        FMotion.HardStop();
        return {OK, 0};
    case CMD_PowerSTEP01_SOFT_HI_Z:
        FMotion.SoftHiZ();
        return {OK, 0};
    case CMD_PowerSTEP01_HARD_HI_Z:
        FMotion.HardHiZ();
        return {OK, 0};
    default:
        return {ERROR_NO_COMMAND, 0};
    }
}

TSimController::TOutcome TSimController::ExecuteFlow(std::uint8_t code, std::uint32_t argument) {
    switch (code) {
    case CMD_PowerSTEP01_END:
        StopProgram();
        return {OK, 0};
    case CMD_PowerSTEP01_SET_WAIT:
    case CMD_PowerSTEP01_SET_WAIT_2:
        FWait = TWait::Until;
        FWaitUntil = FTime + (code == CMD_PowerSTEP01_SET_WAIT ? argument : argument * 1000ull);
        return {OK, 0};
    case CMD_PowerSTEP01_WAIT_IN0:
    case CMD_PowerSTEP01_WAIT_IN1:
        FWait = TWait::Input;
        FWaitInput = code - CMD_PowerSTEP01_WAIT_IN0;
        return {OK, 0};
    case CMD_PowerSTEP01_WAIT_CONTINUE:
        FWait = TWait::Motion;
        return {OK, 0};
    case CMD_PowerSTEP01_GOTO_PROGRAM:
        return JumpTo(argument) ? TOutcome{OK, 0} : TOutcome{ERROR_PROGRAMS, 0};
    case CMD_PowerSTEP01_GOTO_PROGRAM_IF_IN0:
    case CMD_PowerSTEP01_GOTO_PROGRAM_IF_IN1:
        if ((FInputs >> (code - CMD_PowerSTEP01_GOTO_PROGRAM_IF_IN0)) & 1)
            return JumpTo(argument) ? TOutcome{OK, 0} : TOutcome{ERROR_PROGRAMS, 0};
        return {OK, 0};
    case CMD_PowerSTEP01_GOTO_PROGRAM_IF_ZERO:
        if (FMotion.Position() == 0)
            return JumpTo(argument) ? TOutcome{OK, 0} : TOutcome{ERROR_PROGRAMS, 0};
        return {OK, 0};
    case CMD_PowerSTEP01_GOTO_PROGRAM_IF_IN_ZERO:
        if (((FInputs & FMaskInputs) == 0))
            return JumpTo(argument) ? TOutcome{OK, 0} : TOutcome{ERROR_PROGRAMS, 0};
        return {OK, 0};
    case CMD_PowerSTEP01_LOOP_PROGRAM: {
        // commands + times * 1024: the `commands` words before this one run
        // `times` times in all.
        const int commands = static_cast<int>(argument & 1023);
        const int times = static_cast<int>((argument >> 10) & 1023);
        const int self = FPc - 1;
        if (commands == 0 || commands > self)
            return {ERROR_PROGRAMS, 0};
        std::int32_t& left = FLoops[FMemory][self];
        if (left < 0)
            left = times - 1;
        if (left > 0) {
            --left;
            FPc = self - commands;
        } else {
            left = -1;
        }
        return {OK, 0};
    }
    case CMD_PowerSTEP01_CALL_PROGRAM:
        if (FStack.size() >= SimCallStackDepth)
            return {ERROR_PROGRAMS, 0};
        FStack.emplace_back(FMemory, FPc);
        return JumpTo(argument) ? TOutcome{OK, 0} : TOutcome{ERROR_PROGRAMS, 0};
    case CMD_PowerSTEP01_RETURN_PROGRAM:
        if (FStack.empty()) {
            StopProgram();
            return {OK, 0};
        }
        FMemory = FStack.back().first;
        FPc = FStack.back().second;
        FStack.pop_back();
        return {OK, 0};
    default:
        return {ERROR_NO_COMMAND, 0};
    }
}

bool TSimController::JumpTo(std::uint32_t argument) {
    const int memory = static_cast<int>((argument >> 8) & 0xFF);
    const int command = static_cast<int>(argument & 0xFF);
    if (memory >= SimProgramMemories ||
        static_cast<std::size_t>(command) >= FPrograms[memory].size())
        return false;
    FMemory = memory;
    FPc = command;
    return true;
}

TSimController::TOutcome TSimController::StartProgram(int memory) {
    if (FRunning || FPrograms[memory].empty())
        return {ERROR_PROGRAMS, 0};
    FRunning = true;
    FMemory = memory;
    FPc = 0;
    FWait = TWait::None;
    FStack.clear();
    for (auto& loops : FLoops)
        loops.fill(-1);
    return {OK, 0};
}

void TSimController::StopProgram() {
    FRunning = false;
    FWait = TWait::None;
    FStack.clear();
}

void TSimController::FailProgram() {
    StopProgram();
    FCommandError = true;
}

void TSimController::StepProgram() {
    if (!FRunning)
        return;
    switch (FWait) {
    case TWait::None:
        break;
    case TWait::Until:
        if (FTime < FWaitUntil)
            return;
        break;
    case TWait::Motion:
        if (!FMotion.IsStopped())
            return;
        break;
    case TWait::Input:
        if (!((FInputs >> FWaitInput) & 1))
            return;
        break;
    }
    FWait = TWait::None;

    for (int n = 0; n < SimWordsPerTick && FRunning && FWait == TWait::None; ++n) {
        const auto& program = FPrograms[FMemory];
        if (static_cast<std::size_t>(FPc) >= program.size()) {
            StopProgram(); // running off the end is an END
            return;
        }
        const TCommandWordParts word = SplitCommandWord(program[FPc]);
        ++FPc;
        const TOutcome outcome = Execute(word.Command, word.Data, true);
        if (outcome.Code != OK) {
            FailProgram();
            return;
        }
        if (WaitsForMotion(word.Command) && !FMotion.IsStopped())
            FWait = TWait::Motion;
    }
}

void TSimController::FinishScan() {
    if (FScan == TScan::Zero) {
        FSwitchEvent = true;
        FMotion.ResetPosition();
    } else if (FScan == TScan::Label) {
        FMark = FMotion.Position();
    }
    FScan = TScan::None;
}

void TSimController::Tick() {
    ++FTime;
    StepProgram();
    if (FUntilInput >= 0 && ((FInputs >> FUntilInput) & 1)) {
        FUntilInput = -1;
        FMotion.SoftStop();
    }
    FMotion.Tick();
    if (FScan != TScan::None && FMotion.ScanFinished())
        FinishScan();
}

void TSimController::AdvanceTo(std::uint64_t nowMs) {
    while (FTime < nowMs) {
        // Skip time in which nothing can change.
        if (FMotion.IsStopped() && FUntilInput < 0) {
            if (!FRunning || (FWait == TWait::Input && !((FInputs >> FWaitInput) & 1))) {
                FTime = nowMs;
                break;
            }
            if (FWait == TWait::Until && FWaitUntil > FTime + 1) {
                FTime = std::min(nowMs, FWaitUntil - 1);
                continue;
            }
        }
        Tick();
    }
}

void TSimController::ResetDriver() {
    // The motor settings, relay, LAN block, password and programs survive.
    StopProgram();
    FMotion.Reset();
    FUntilInput = -1;
    FScan = TScan::None;
    FMaskInputs = 0;
    FWaitInputs = 0;
    FMark = 0;
    FSwitchEvent = false;
    FCommandError = false;
}
