#pragma once

#include "SimMotion.h"

#include "base/LanParameters.h"
#include "link/LanCommand.h"
#include "link/PasswordBlock.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

// One virtual controller: it authorises a session against its password,
// answers every request of the frame table, keeps four program memories and
// runs them, and drives a simulated motor (SimMotion.h).
//
// Time is passed in by the caller as milliseconds of a monotonic clock; the
// model advances in 1 ms ticks up to that time before each request is
// handled, so the same requests at the same times give the same replies.
//
// Not thread-safe: the server that owns it serialises every call.

inline constexpr int SimProgramMemories = 4;
// A read-back reply counts its words in 8 bits on the station's side, so a
// memory holds at most 255 words.
inline constexpr std::size_t SimProgramMaxWords = 255;
inline constexpr std::size_t SimCallStackDepth = 16;
// Words a program may run within one tick without waiting (a loop of jumps
// cannot stall the controller).
inline constexpr int SimWordsPerTick = 1000;
inline constexpr std::int32_t SimDefaultLabelPosition = 1000;

struct TSimControllerSettings {
    TPasswordBlock Password{};
    std::uint8_t ProtocolVersion = CSVersion;
    std::uint8_t Inputs = 0;
    std::int32_t LabelPosition = SimDefaultLabelPosition;
};

// What a test or the status line may look at, as a copy.
struct TSimSnapshot {
    std::int32_t Position = 0;
    std::uint32_t Speed = 0;
    std::uint16_t StatusWord = 0;
    bool Relay = false;
    bool ProgramRunning = false;
    int ProgramMemory = -1;
    int ProgramCounter = 0;
    std::uint8_t Inputs = 0;
    std::uint8_t MaskInputs = 0;
    std::uint8_t WaitInputs = 0;
    std::uint32_t Mode = 0;
    TLanArray Lan{};
    std::uint64_t TimeMs = 0;
};

class TSimController {
public:
    // Authorisation belongs to one connection (one TCP connection, or the
    // pseudo-terminal).
    struct TSession {
        bool Authorized = false;
    };

    explicit TSimController(const TSimControllerSettings& settings);

    // Handles one complete frame as received (checksum byte included) and
    // returns the reply to send.
    TLanCommand Handle(std::span<const std::uint8_t> frame, TSession& session, std::uint64_t nowMs);

    // A reply to a frame whose end arrived before its declared length.
    TLanCommand LengthErrorReply(std::uint8_t identification) const;

    void AdvanceTo(std::uint64_t nowMs);
    void SetInputs(std::uint8_t inputs, std::uint64_t nowMs);
    TSimSnapshot Snapshot() const;
    std::uint16_t StatusWord() const;

private:
    struct TOutcome {
        std::uint8_t Code = OK;
        std::uint32_t Value = 0;
    };
    enum class TWait : std::uint8_t { None, Until, Motion, Input };
    enum class TScan : std::uint8_t { None, Zero, Label };

    TLanCommand HandleCommand(const TLanCommand& request);
    TOutcome Execute(std::uint8_t code, std::uint32_t argument, bool fromProgram);
    TOutcome ExecuteMotion(std::uint8_t code, std::uint32_t argument);
    TOutcome ExecuteFlow(std::uint8_t code, std::uint32_t argument);
    TOutcome StartProgram(int memory);
    void StopProgram();
    void FailProgram();
    void StepProgram();
    bool JumpTo(std::uint32_t argument);
    void Tick();
    void FinishScan();
    void ResetDriver();

    TLanCommand Reply(std::uint8_t type, std::uint8_t id, std::vector<std::uint8_t> data) const;
    TLanCommand ResultReply(std::uint8_t type, std::uint8_t id, TOutcome outcome) const;

    TSimControllerSettings FSettings;
    TLanArray FLan{};
    std::uint64_t FTime = 0;
    TSimMotion FMotion;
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

    std::array<std::vector<std::uint32_t>, SimProgramMemories> FPrograms;
    bool FRunning = false;
    int FMemory = 0;
    int FPc = 0;
    TWait FWait = TWait::None;
    std::uint64_t FWaitUntil = 0;
    int FWaitInput = 0;
    std::vector<std::pair<int, int>> FStack;
    // Remaining repeats of each LOOP_PROGRAM word, -1 while not looping.
    std::array<std::array<std::int32_t, SimProgramMaxWords>, SimProgramMemories> FLoops{};
};
