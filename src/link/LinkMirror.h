#pragma once

#include "link/LinkNotices.h"
#include "protocol/LanCommand.h"
#include "protocol/Reply.h"
#include "protocol/StateWord.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

// What the replies of one controller said about it: the protocol version it
// granted, its driver status word, relay, positions, speeds, inputs and motor
// settings. A link owns one and hands it every reply it takes; the mirror
// knows neither the link nor who listens.
//
// Threads: the link thread alone changes it; the getters may be called from
// any thread (every value is atomic, the motor settings are under their lock).
class TLinkMirror {
public:
    // The version the controller granted; requests are built with it.
    void SetProtocolVersion(std::uint8_t version) { FProtocolVersion = version; }
    void SetStatusWord(std::uint16_t status);
    // Cleared while the poll cycle reads the speeds, so their OK replies go
    // unlogged (ReadReply's minSpeedFlag).
    void SetMinSpeedBool(bool value) { FMinSpeedBool = value; }
    // Carries out a reply's effects in their order; `changed` hears each
    // change as soon as the mirror holds it.
    void Check_Return_Data(const TReplyDescription& reply,
                           const std::function<void(TLinkChange)>& changed);

    std::uint8_t ProtocolVersion() const { return FProtocolVersion; }
    bool PowerStep_Status_Received() const { return FStatusReceived; }
    std::uint16_t powerStep_Status_Structure() const { return FPowerStep_STATUS; }
    std::int32_t AbsolutPosition() const { return FAbsolutPosition; }
    std::int32_t CurrentSpeed() const { return FCurrentSpeed; }
    bool MinSpeedBool() const { return FMinSpeedBool; }
    TZoltState MotorSettings() const;
    // The mirror as one value; the connection's fields are the link's to fill.
    TLinkState State() const;

private:
    std::atomic<std::uint8_t> FProtocolVersion{CSVersion};
    std::atomic<bool> FStatusReceived{false};
    std::atomic<std::uint16_t> FPowerStep_STATUS{0};
    std::atomic<bool> FRelayStatus{false};
    std::atomic<std::int32_t> FAbsolutPosition{0};
    std::atomic<std::int32_t> FElPositionSteps{0};
    std::atomic<std::int32_t> FElPositionMicrosteps{0};
    std::atomic<std::int32_t> FCurrentSpeed{0};
    std::atomic<std::int32_t> FCurrentMaxSpeed{0};
    std::atomic<std::int32_t> FCurrentMinSpeed{0};
    std::atomic<bool> FMinSpeedBool{true};
    std::atomic<std::uint8_t> FMaskInputs{0};
    std::atomic<std::uint8_t> FWaitInputs{0};
    std::atomic<std::uint8_t> FStateInputs{0};
    mutable std::mutex FMotorLock;
    TZoltState FMotor;
};
