/*
 * Carries out command words on one simulated controller, whether a caller sends them or the
 * running program issues them. Execute checks the code and its data, passes motions and stops to
 * ExecuteMotion, handles settings and queries itself and leaves the rest to ExecuteFlow. AdvanceTo
 * moves the clock, and each Tick lets StepProgram feed program words back through Execute before
 * the motor moves. A program's place is held in FMemory and FPc and its pauses in FWait, which the
 * flow commands change and StepProgram reads before the next word.
 */
#include "model/ControllerModel.h"

#include "protocol/CommandCodes.h"
#include "protocol/CommandWord.h"
#include "protocol/LanCommand.h"

#include <algorithm>

namespace {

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
    // The hard stops are left out because they bring the motor to rest at once, so there is
    // nothing to wait for.
    return (code >= CMD_PowerSTEP01_MOVE_F && code <= CMD_PowerSTEP01_GO_TO) ||
           code == CMD_PowerSTEP01_SOFT_STOP || code == CMD_PowerSTEP01_SOFT_HI_Z;
}

} // namespace

TControllerModel::TControllerModel(std::int32_t labelPosition, std::uint8_t inputs)
    : FLabelPosition(labelPosition), FInputs(inputs) {
    // -1 marks a loop word that has not started. A counter left at 0 would read as the last pass,
    // and the loop would end without repeating.
    for (auto& loops : FLoops)
        loops.fill(-1);
}

// Reading the word clears nothing: the two latches stay set until GET_STATUS_AND_CLR or a driver
// reset.
std::uint16_t TControllerModel::StatusWord() const {
    std::uint16_t word = FMotion.StatusBits() | StatusNoAlarms;
    if (FMotion.Position() == 0)
        word |= StatusSW_F; // the zero switch sits at position 0
    if (FSwitchEvent)
        word |= StatusSW_EVN;
    if (FCommandError)
        word |= StatusCMD_ERROR;
    return word;
}

// `memory` must be 0 to 3. An empty program passes both checks and so clears the memory, which
// StartProgram then refuses to start.
std::uint8_t TControllerModel::WriteProgram(int memory, std::vector<std::uint32_t> words) {
    const bool known = std::all_of(words.begin(), words.end(), [](std::uint32_t w) {
        return SplitCommandWord(w).Command < CommandCount;
    });
    // The running program's memory cannot change under it.
    if (words.size() > ProgramMaxWords || !known || (FRunning && FMemory == memory))
        return ERROR_PROGRAMS;
    // A word whose data its command refuses would stop the program there.
    const bool inRange = std::all_of(words.begin(), words.end(), [](std::uint32_t w) {
        const TCommandWordParts parts = SplitCommandWord(w);
        return CommandDataAccepted(parts.Command, CommandDataValue(parts.Command, parts.Data));
    });
    if (!inRange)
        return ERROR_RANGE;
    // A program running in another memory may still return into this one; StepProgram treats an
    // index past the new end as the end of the program.
    FPrograms[memory] = std::move(words);
    return OK;
}

void TControllerModel::ReleaseInputWait() {
    // The other waits are left alone, as they end by themselves with time or motion. The next word
    // runs on the next tick, not here.
    if (FWait == TProgramWait::Input)
        FWait = TProgramWait::None;
}

TModelOutcome TControllerModel::Execute(std::uint8_t code, std::uint32_t argument,
                                        bool fromProgram) {
    // Neither refusal here latches FCommandError. For a program word StepProgram does so through
    // FailProgram, which also ends the program.
    if (code >= CommandCount)
        return {ERROR_NO_COMMAND, 0};
    if (!CommandDataAccepted(code, CommandDataValue(code, argument)))
        return {ERROR_RANGE, 0};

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
        // The program has to end before the motor is stopped; otherwise it would see the motor at
        // rest and go on to its next motion.
        if (FRunning && IsStopCommand(code))
            StopProgram();
    }

    // A stop issued by the program itself arrives here without ending it, so a program can stop
    // the motor and carry on.
    if (IsMotionCommand(code) || IsStopCommand(code))
        return ExecuteMotion(code, argument);

    switch (code) {
    case CMD_PowerSTEP01_GET_SPEED:
        return {COMMAND_GET_SPEED, FMotion.Speed()};
    case CMD_PowerSTEP01_STATUS_IN_EVENT:
        // Inputs go in bits 0-7, the mask in bits 8-15 and the wait inputs in bits 16-23: inputs
        // 1, mask 2 and wait inputs 4 give 0x040201.
        return {COMMAND_GET_STATUS_IN_EVENT,
                static_cast<std::uint32_t>(FInputs | (FMaskInputs << 8) | (FWaitInputs << 16))};
    case CMD_PowerSTEP01_SET_MODE:
        // Motor settings change only while the bridges are off.
        if (!FMotion.HighImpedance()) {
            // Latched as well as returned, so the refusal still shows in the status word after the
            // reply has gone.
            FCommandError = true;
            return {ERROR_RANGE, 0};
        }
        FMode = argument;
        return {OK, 0};
    case CMD_PowerSTEP01_GET_MODE:
        return {COMMAND_GET_MODE, FMode};
    // Accepted during a motion, unlike SET_MODE. A new maximum also affects a run or positioning
    // motion in progress, because TMotionModel::Tick reads the limit each time.
    case CMD_PowerSTEP01_SET_MIN_SPEED:
    case CMD_PowerSTEP01_SET_MAX_SPEED:
    case CMD_PowerSTEP01_SET_FS_SPEED:
        if (code == CMD_PowerSTEP01_SET_MIN_SPEED)
            FMotion.SetMinSpeed(argument);
        else if (code == CMD_PowerSTEP01_SET_MAX_SPEED)
            FMotion.SetMaxSpeed(argument);
        else
            FMotion.SetFullStepSpeed(argument);
        return {OK, 0};
    case CMD_PowerSTEP01_SET_ACC:
    case CMD_PowerSTEP01_SET_DEC:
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
        // A negative position travels as 32-bit two's complement: -1 is returned as 0xFFFFFFFF.
        return {COMMAND_GET_ABS_POS, static_cast<std::uint32_t>(FMotion.Position())};
    case CMD_PowerSTEP01_GET_EL_POS:
        return {COMMAND_GET_EL_POS, FMotion.ElectricalPosition()};
    case CMD_PowerSTEP01_GET_STATUS_AND_CLR: {
        // Taken before the latches are cleared, so the caller sees a latched event once. The
        // motion bits and the zero switch are computed afresh and can show again in the next
        // reading.
        const std::uint16_t status = StatusWord();
        FSwitchEvent = false;
        FCommandError = false;
        return {OK, status};
    }
    case CMD_PowerSTEP01_RESET_POS:
        // This renumbers the present position without stopping the motor. A positioning motion in
        // progress still travels its remaining steps, so it ends at a different position number.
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
        // The relay state is carried by the result code; the value stays 0.
        return {FRelay ? STATUS_RELE_SET : STATUS_RELE_CLR, 0};
    case CMD_PowerSTEP01_START_PROGRAM_MEM0:
    case CMD_PowerSTEP01_START_PROGRAM_MEM1:
    case CMD_PowerSTEP01_START_PROGRAM_MEM2:
    case CMD_PowerSTEP01_START_PROGRAM_MEM3:
        if (fromProgram)
            return {ERROR_PROGRAMS, 0};
        // The four start codes are taken as consecutive, so the offset from MEM0 is the memory
        // index: MEM2 starts memory 2.
        return StartProgram(code - CMD_PowerSTEP01_START_PROGRAM_MEM0);
    case CMD_PowerSTEP01_STOP_PROGRAM_MEM:
        // Without a running program this does nothing, so a motion started by a direct command
        // goes on.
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
        // Direct flow commands were answered above, so a flow command reaching this point comes
        // from a program word and FPc already points past it. Any other code ends as
        // ERROR_NO_COMMAND.
        return ExecuteFlow(code, argument);
    }
}

TModelOutcome TControllerModel::ExecuteMotion(std::uint8_t code, std::uint32_t argument) {
    const bool forward = (code % 2) == 0; // every _F code is even, every _R code odd
    // A new motion or stop disarms an earlier GO_UNTIL or scan. Otherwise the old input could stop
    // the new motion from Tick.
    FUntilInput = -1;
    FScan = TScan::None;
    switch (code) {
    case CMD_PowerSTEP01_RUN_F:
    case CMD_PowerSTEP01_RUN_R:
        FMotion.Run(forward, argument);
        return {OK, 0};
    case CMD_PowerSTEP01_MOVE_F:
    case CMD_PowerSTEP01_MOVE_R:
        FMotion.Move(forward, argument);
        return {OK, 0};
    case CMD_PowerSTEP01_GO_TO_F:
    case CMD_PowerSTEP01_GO_TO_R:
        FMotion.GoToDir(forward, CommandDataValue(code, argument));
        return {OK, 0};
    case CMD_PowerSTEP01_GO_UNTIL_F:
    case CMD_PowerSTEP01_GO_UNTIL_R:
        // With the input already high no run is started and FUntilInput stays -1, so Tick has
        // nothing to end.
        if ((FInputs >> argument) & 1)
            return {OK, 0};
        FMotion.Run(forward, FMotion.MaxSpeed());
        // Tick watches this input from now on and brings the run to a soft stop once it reads
        // high.
        FUntilInput = static_cast<int>(argument);
        return {OK, 0};
    case CMD_PowerSTEP01_SCAN_ZERO_F:
    case CMD_PowerSTEP01_SCAN_ZERO_R:
    case CMD_PowerSTEP01_SCAN_LABEL_F:
    case CMD_PowerSTEP01_SCAN_LABEL_R: {
        const bool zero = code <= CMD_PowerSTEP01_SCAN_ZERO_R;
        FScan = zero ? TScan::Zero : TScan::Label;
        FMotion.ScanTo(forward, argument, zero ? 0 : FLabelPosition);
        // A scan that starts on its target ends inside ScanTo. It must be finished here, because
        // AdvanceTo skips the ticks of a standing motor with no program, and Tick would not get to
        // do it.
        if (FMotion.ScanFinished())
            FinishScan();
        return {OK, 0};
    }
    case CMD_PowerSTEP01_GO_ZERO:
        FMotion.GoTo(0);
        return {OK, 0};
    case CMD_PowerSTEP01_GO_LABEL:
        // FMark is the position stored by the last finished label scan; it is 0 before one and
        // after a driver reset.
        FMotion.GoTo(FMark);
        return {OK, 0};
    case CMD_PowerSTEP01_GO_TO:
        FMotion.GoTo(CommandDataValue(code, argument));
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

TModelOutcome TControllerModel::ExecuteFlow(std::uint8_t code, std::uint32_t argument) {
    switch (code) {
    case CMD_PowerSTEP01_END:
        StopProgram();
        return {OK, 0};
    case CMD_PowerSTEP01_SET_WAIT:
    case CMD_PowerSTEP01_SET_WAIT_2:
        FWait = TProgramWait::Until;
        // SET_WAIT counts milliseconds and SET_WAIT_2 seconds: 5 waits 5 ms or 5000 ms. The ull
        // factor makes the product 64-bit, so a large argument does not wrap.
        FWaitUntil = FTime + (code == CMD_PowerSTEP01_SET_WAIT ? argument : argument * 1000ull);
        return {OK, 0};
    case CMD_PowerSTEP01_WAIT_IN0:
    case CMD_PowerSTEP01_WAIT_IN1:
        FWait = TProgramWait::Input;
        FWaitInput = code - CMD_PowerSTEP01_WAIT_IN0;
        return {OK, 0};
    case CMD_PowerSTEP01_WAIT_CONTINUE:
        // The wait ends when the motor stands still, which after GO_UNTIL means after its soft
        // stop. If it stands already, the next word still runs one tick later.
        FWait = TProgramWait::Motion;
        return {OK, 0};
    case CMD_PowerSTEP01_GOTO_PROGRAM:
        return JumpTo(argument) ? TModelOutcome{OK, 0} : TModelOutcome{ERROR_PROGRAMS, 0};
    case CMD_PowerSTEP01_GOTO_PROGRAM_IF_IN0:
    case CMD_PowerSTEP01_GOTO_PROGRAM_IF_IN1:
        if ((FInputs >> (code - CMD_PowerSTEP01_GOTO_PROGRAM_IF_IN0)) & 1)
            return JumpTo(argument) ? TModelOutcome{OK, 0} : TModelOutcome{ERROR_PROGRAMS, 0};
        return {OK, 0};
    case CMD_PowerSTEP01_GOTO_PROGRAM_IF_ZERO:
        if (FMotion.Position() == 0)
            return JumpTo(argument) ? TModelOutcome{OK, 0} : TModelOutcome{ERROR_PROGRAMS, 0};
        return {OK, 0};
    case CMD_PowerSTEP01_GOTO_PROGRAM_IF_IN_ZERO:
        // With a mask of 0 no input counts, so the jump is always taken.
        if (((FInputs & FMaskInputs) == 0))
            return JumpTo(argument) ? TModelOutcome{OK, 0} : TModelOutcome{ERROR_PROGRAMS, 0};
        return {OK, 0};
    case CMD_PowerSTEP01_LOOP_PROGRAM: {
        // commands + times * 1024: the `commands` words before this one run
        // `times` times in all.
        const int commands = static_cast<int>(argument & 1023);
        const int times = static_cast<int>((argument >> 10) & 1023);
        // StepProgram has already moved FPc on, so this word's own index is one less.
        const int self = FPc - 1;
        // The loop body must lie wholly before this word in the same memory; word 2 can repeat at
        // most 2 words.
        if (commands > self)
            return {ERROR_PROGRAMS, 0};
        // The words before have run once when this word is first reached, so times - 1 repeats
        // remain. For argument 4099 (3 commands, 4 times) at word 5, the counter starts at 3, the
        // word jumps back to word 2 three times and the fourth visit falls through. A count of 0
        // or 1 gives no repeat.
        std::int32_t& left = FLoops[FMemory][self];
        if (left < 0)
            left = times - 1;
        if (left > 0) {
            --left;
            FPc = self - commands;
        } else {
            // Back to not started, so that an outer loop reaching this word again gets the full
            // count.
            left = -1;
        }
        return {OK, 0};
    }
    case CMD_PowerSTEP01_CALL_PROGRAM:
        if (FStack.size() >= CallStackDepth)
            return {ERROR_PROGRAMS, 0};
        // FPc already points past the call, so RETURN_PROGRAM resumes at the next word. If the
        // jump then fails, the entry goes with the stack when the program is ended.
        FStack.emplace_back(FMemory, FPc);
        return JumpTo(argument) ? TModelOutcome{OK, 0} : TModelOutcome{ERROR_PROGRAMS, 0};
    case CMD_PowerSTEP01_RETURN_PROGRAM:
        // A return without a call ends the program normally and latches no command error.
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

bool TControllerModel::JumpTo(std::uint32_t argument) {
    // The target has its memory in bits 8-15 and its word index in bits 0-7: 0x0205 is word 5 of
    // memory 2. A target outside the stored program leaves FMemory and FPc as they were.
    const int memory = static_cast<int>((argument >> 8) & 0xFF);
    const int command = static_cast<int>(argument & 0xFF);
    if (memory >= ProgramMemories || static_cast<std::size_t>(command) >= FPrograms[memory].size())
        return false;
    FMemory = memory;
    FPc = command;
    return true;
}

TModelOutcome TControllerModel::StartProgram(int memory) {
    if (FRunning || FPrograms[memory].empty())
        return {ERROR_PROGRAMS, 0};
    // This just prepares the start; the first word runs on the next Tick.
    FRunning = true;
    FMemory = memory;
    FPc = 0;
    FWait = TProgramWait::None;
    FStack.clear();
    // StopProgram leaves the loop counters alone, so a program stopped in mid-loop would otherwise
    // resume an old count.
    for (auto& loops : FLoops)
        loops.fill(-1);
    return {OK, 0};
}

// The motor is left as it is, so a run can outlast its program. FMemory and FPc also keep their
// values and show where the program ended.
void TControllerModel::StopProgram() {
    FRunning = false;
    FWait = TProgramWait::None;
    FStack.clear();
}

void TControllerModel::FailProgram() {
    StopProgram();
    FCommandError = true;
}

void TControllerModel::StepProgram() {
    if (!FRunning)
        return;
    switch (FWait) {
    case TProgramWait::None:
        break;
    case TProgramWait::Until:
        if (FTime < FWaitUntil)
            return;
        break;
    case TProgramWait::Motion:
        if (!FMotion.IsStopped())
            return;
        break;
    case TProgramWait::Input:
        if (!((FInputs >> FWaitInput) & 1))
            return;
        break;
    }
    FWait = TProgramWait::None;

    // Words that need no waiting all run within the same tick. A word that jumps to itself uses up
    // the 1000 words, and the program goes on at the next tick.
    for (int n = 0; n < ProgramWordsPerTick && FRunning && FWait == TProgramWait::None; ++n) {
        // Fetched anew for each word, because a jump, call or return may have changed FMemory.
        const auto& program = FPrograms[FMemory];
        if (static_cast<std::size_t>(FPc) >= program.size()) {
            StopProgram(); // running off the end is an END
            return;
        }
        const TCommandWordParts word = SplitCommandWord(program[FPc]);
        if (OnWord)
            OnWord(FMemory, FPc, word.Command, word.Data);
        // Moved on before the word runs, so that a jump can overwrite it, a call can save the
        // return place and a loop can count back from it.
        ++FPc;
        const TModelOutcome outcome = Execute(word.Command, word.Data, true);
        if (outcome.Code != OK) {
            FailProgram();
            return;
        }
        // A motion that is over at once, such as a move of 0 steps, causes no wait, and the next
        // word runs in the same tick.
        if (WaitsForMotion(word.Command) && !FMotion.IsStopped())
            FWait = TProgramWait::Motion;
    }
}

void TControllerModel::FinishScan() {
    if (FScan == TScan::Zero) {
        FSwitchEvent = true;
        FMotion.ResetPosition();
    } else if (FScan == TScan::Label) {
        FMark = FMotion.Position();
    }
    // ScanFinished stays true until the next motion, so this is what keeps Tick from finishing the
    // same scan again.
    FScan = TScan::None;
}

void TControllerModel::Tick() {
    // The order matters: time moves first so that a pause due now ends in this tick, and the
    // program runs before the motor so that a motion it starts makes its first tick at once.
    ++FTime;
    StepProgram();
    if (FUntilInput >= 0 && ((FInputs >> FUntilInput) & 1)) {
        // AdvanceTo skips idle time only while this is -1, so an input left armed would force
        // every later millisecond to be ticked.
        FUntilInput = -1;
        FMotion.SoftStop();
    }
    FMotion.Tick();
    if (FScan != TScan::None && FMotion.ScanFinished())
        FinishScan();
}

void TControllerModel::AdvanceTo(std::uint64_t nowMs) {
    // A time at or before FTime changes nothing; the clock never runs backwards.
    while (FTime < nowMs) {
        // Skip time in which nothing can change.
        if (FMotion.IsStopped() && FUntilInput < 0) {
            // With the motor at rest, a program held by a low input cannot go on by time alone, so
            // the whole remaining span is skipped.
            if (!FRunning || (FWait == TProgramWait::Input && !((FInputs >> FWaitInput) & 1))) {
                FTime = nowMs;
                break;
            }
            // Stops 1 ms short so that the next Tick lands on the deadline: at 100 with a pause
            // until 600, the clock jumps to 599 and Tick makes it 600. The + 1 in the test ensures
            // the jump moves forward, since a jump of 0 ms would loop for ever.
            if (FWait == TProgramWait::Until && FWaitUntil > FTime + 1) {
                FTime = std::min(nowMs, FWaitUntil - 1);
                continue;
            }
        }
        Tick();
    }
}

void TControllerModel::ResetDriver() {
    // The motor settings, relay, LAN block, password and programs survive.
    StopProgram();
    // FTime is not reset, as AdvanceTo compares it with the caller's clock. A program word that
    // resets the driver also ends its own program.
    FMotion.Reset();
    FUntilInput = -1;
    FScan = TScan::None;
    FMaskInputs = 0;
    FWaitInputs = 0;
    FMark = 0;
    FSwitchEvent = false;
    FCommandError = false;
}
