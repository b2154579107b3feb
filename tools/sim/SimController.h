#pragma once

#include "base/LanParameters.h"
#include "model/ControllerModel.h"
#include "protocol/LanCommand.h"
#include "protocol/PasswordBlock.h"

#include <cstdint>
#include <span>
#include <vector>

// One virtual controller: it authorises a session against its password,
// answers every request of the frame table, and runs its command words,
// programs and motor on the shared controller model (motion/ControllerModel.h).
//
// Time is passed in by the caller as milliseconds of a monotonic clock; the
// model advances in 1 ms ticks up to that time before each request is
// handled, so the same requests at the same times give the same replies.
//
// Not thread-safe: the server that owns it serialises every call.

inline constexpr int SimProgramMemories = ProgramMemories;
inline constexpr std::size_t SimProgramMaxWords = ProgramMaxWords;
inline constexpr std::int32_t SimDefaultLabelPosition = DefaultLabelPosition;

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
    TLanCommand HandleCommand(const TLanCommand& request);
    TLanCommand Reply(std::uint8_t type, std::uint8_t id, std::vector<std::uint8_t> data) const;
    TLanCommand ResultReply(std::uint8_t type, std::uint8_t id, TModelOutcome outcome) const;

    TSimControllerSettings FSettings;
    TLanArray FLan{};
    TControllerModel FModel;
};
