#pragma once

#include "model/MotionModel.h"
#include "protocol/CommandData.h"

#include <array>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

// What a controller does with its command words: the motor settings, the
// relay, the inputs and their mask, the four program memories and the running
// of them (pauses, waits, jumps, loops, calls), on top of the driver's motion
// (MotionModel.h). The simulator answers requests with it; the program
// preview runs a program on it to predict the motion.
//
// Time advances in 1 ms ticks up to the time the caller passes, so the same
// words at the same times give the same motion.
//
// Not thread-safe: its owner serialises every call.

inline constexpr int ProgramMemories = 4;
inline constexpr std::size_t CallStackDepth = 16;
// Words a program may run within one tick without waiting (a loop of jumps
// cannot stall the controller).
inline constexpr int ProgramWordsPerTick = 1000;
inline constexpr std::int32_t DefaultLabelPosition = 1000;

// The result code of a command and the value it returns.
struct TModelOutcome {
    std::uint8_t Code = 0; // OK
    std::uint32_t Value = 0;
};

// What a program is waiting for before its next word.
enum class TProgramWait : std::uint8_t { None, Until, Motion, Input };

class TControllerModel {
public:
    TControllerModel(std::int32_t labelPosition, std::uint8_t inputs);

    // Runs one command word; `fromProgram` when a running program issues it.
    // Data outside the command's range (CommandData.h) gives ERROR_RANGE.
    TModelOutcome Execute(std::uint8_t code, std::uint32_t argument, bool fromProgram);
    // OK, ERROR_PROGRAMS for a program the controller refuses (too long, an
    // unknown command, or the memory of the program that runs), or
    // ERROR_RANGE for a word whose data its command does not accept.
    std::uint8_t WriteProgram(int memory, std::vector<std::uint32_t> words);
    const std::vector<std::uint32_t>& Program(int memory) const { return FPrograms[memory]; }

    void AdvanceTo(std::uint64_t nowMs);
    void SetInputs(std::uint8_t inputs) { FInputs = inputs; }
    // The driver status word: the motion bits, the zero switch at position
    // 0, the latched switch event and command error.
    std::uint16_t StatusWord() const;

    const TMotionModel& Motion() const { return FMotion; }
    std::uint64_t TimeMs() const { return FTime; }
    bool Relay() const { return FRelay; }
    bool Running() const { return FRunning; }
    int Memory() const { return FMemory; }
    int Counter() const { return FPc; }
    TProgramWait Wait() const { return FWait; }
    int WaitInput() const { return FWaitInput; }
    bool CommandError() const { return FCommandError; }
    std::uint8_t Inputs() const { return FInputs; }
    std::uint8_t MaskInputs() const { return FMaskInputs; }
    std::uint8_t WaitInputs() const { return FWaitInputs; }
    std::uint32_t Mode() const { return FMode; }
    std::size_t StackDepth() const { return FStack.size(); }

    // Ends a wait on an input as if the input had risen, without changing
    // the inputs: the preview's stand-in for a signal it cannot know.
    void ReleaseInputWait();

    // Called before a program word runs, with its memory and index.
    std::function<void(int memory, int index, std::uint8_t code, std::uint32_t argument)> OnWord;

private:
    enum class TScan : std::uint8_t { None, Zero, Label };

    TModelOutcome ExecuteMotion(std::uint8_t code, std::uint32_t argument);
    TModelOutcome ExecuteFlow(std::uint8_t code, std::uint32_t argument);
    TModelOutcome StartProgram(int memory);
    void StopProgram();
    void FailProgram();
    void StepProgram();
    bool JumpTo(std::uint32_t argument);
    void Tick();
    void FinishScan();
    void ResetDriver();

    std::int32_t FLabelPosition;
    std::uint64_t FTime = 0;
    TMotionModel FMotion;
    std::uint32_t FMode = 0;
    bool FRelay = false;
    std::uint8_t FInputs = 0;
    std::uint8_t FMaskInputs = 0;
    std::uint8_t FWaitInputs = 0;
    std::int32_t FMark = 0;
    bool FSwitchEvent = false;
    bool FCommandError = false;
    int FUntilInput = -1; // GO_UNTIL: the input that ends the run
    TScan FScan = TScan::None;

    std::array<std::vector<std::uint32_t>, ProgramMemories> FPrograms;
    bool FRunning = false;
    int FMemory = 0;
    int FPc = 0;
    TProgramWait FWait = TProgramWait::None;
    std::uint64_t FWaitUntil = 0;
    int FWaitInput = 0;
    std::vector<std::pair<int, int>> FStack;
    // Remaining repeats of each LOOP_PROGRAM word, -1 while not looping.
    std::array<std::array<std::int32_t, ProgramMaxWords>, ProgramMemories> FLoops{};
};
