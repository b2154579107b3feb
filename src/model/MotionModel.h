#pragma once

#include "protocol/CommandData.h"

#include <cstdint>

// The motor and driver of one controller as the simulator runs it and the
// program preview predicts it, advanced in fixed ticks of one millisecond so
// that a run is the same on every machine.
//
// Units: positions in steps, as a 22-bit signed number that wraps like the
// driver's ABS_POS register; speeds in steps per second; acceleration and
// deceleration in steps per second squared. A positioning motion starts at the
// minimum speed, accelerates up to the maximum speed and decelerates so that
// it lands exactly on its target.
//
// Not thread-safe: its owner serialises every call.

inline constexpr std::int32_t MotionPositionBits = 22;
inline constexpr std::int32_t MotionPositionModulo = 1 << MotionPositionBits;
inline constexpr std::int32_t MotionPositionMin = -(1 << (MotionPositionBits - 1));
inline constexpr std::int32_t MotionPositionMax = (1 << (MotionPositionBits - 1)) - 1;

// The driver's top speed (the command data table refuses more).
inline constexpr std::uint32_t MotionSpeedLimit = DataSpeedMax; // steps/s
inline constexpr std::uint32_t MotionDefaultMaxSpeed = 992;
inline constexpr std::uint32_t MotionDefaultMinSpeed = 0;
inline constexpr std::uint32_t MotionDefaultAccel = 2008;
inline constexpr std::uint32_t MotionDefaultFullStepSpeed = 602;

// Bits of the driver status word, in the driver's own order and sense.
inline constexpr std::uint16_t StatusHIZ = 1 << 0;
inline constexpr std::uint16_t StatusBUSY = 1 << 1; // 1 = idle, 0 = busy
inline constexpr std::uint16_t StatusSW_F = 1 << 2;
inline constexpr std::uint16_t StatusSW_EVN = 1 << 3;
inline constexpr std::uint16_t StatusDIR = 1 << 4; // 1 = forward
inline constexpr int StatusMotShift = 5;
inline constexpr std::uint16_t StatusCMD_ERROR = 1 << 7;
// High byte: no under-voltage, no over-current, no stall (those flags are
// active low), normal temperature.
inline constexpr std::uint16_t StatusNoAlarms = 0x7300;
inline constexpr std::uint16_t StatusSTCK_MOD = 1 << 15;

enum class TMotStatus : std::uint8_t {
    Stopped = 0,
    Accelerating = 1,
    Decelerating = 2,
    Constant = 3
};

// Wraps any integer into the 22-bit signed range.
std::int32_t WrapPosition(std::int64_t position);

class TMotionModel {
public:
    // Back to the state after power-up: stopped, bridges in high impedance,
    // position 0, default speeds.
    void Reset();

    void SetMinSpeed(std::uint32_t value) { FMinSpeed = value; }
    void SetMaxSpeed(std::uint32_t value) { FMaxSpeed = value; }
    void SetAcc(std::uint32_t value) { FAcc = value; }
    void SetDec(std::uint32_t value) { FDec = value; }
    void SetFullStepSpeed(std::uint32_t value) { FFullStepSpeed = value; }

    // Motions. Each energises the bridges and replaces the motion in progress.
    void Run(bool forward, std::uint32_t speed);
    void Move(bool forward, std::uint32_t steps);
    void GoToDir(bool forward, std::int32_t target);
    void GoTo(std::int32_t target); // the shorter way round
    // Runs at `speed` until the position reaches `target`, then stops at once
    // there, as a switch would stop it.
    void ScanTo(bool forward, std::uint32_t speed, std::int32_t target);
    void SoftStop();
    void HardStop();
    void SoftHiZ();
    void HardHiZ();
    void ResetPosition() { FPosition = 0; }
    void EnterStepClock();

    // One tick of `TickMs` milliseconds.
    void Tick();

    bool IsStopped() const { return FKind == TKind::Stopped; }
    // The driver's BUSY: a positioning motion, a stop in progress, or a run
    // that has not yet reached its speed.
    bool IsBusy() const;
    bool ScanFinished() const { return FScanHit; }

    std::int32_t Position() const { return FPosition; }
    std::uint32_t Speed() const;
    std::uint32_t MinSpeed() const { return FMinSpeed; }
    std::uint32_t MaxSpeed() const { return FMaxSpeed; }
    std::uint32_t FullStepSpeed() const { return FFullStepSpeed; }
    bool HighImpedance() const { return FHiZ; }
    bool Forward() const { return FForward; }
    TMotStatus MotStatus() const { return FMotStatus; }
    // EL_POS: the step within the electrical cycle in bits 7-8, microstep 0.
    std::uint32_t ElectricalPosition() const;
    // The motion bits of the status word (HIZ, BUSY, DIR, MOT_STATUS, STCK_MOD).
    std::uint16_t StatusBits() const;

    static constexpr int TickMs = 1;

private:
    enum class TKind : std::uint8_t { Stopped, Run, Position, Scan, Stopping };

    void Energise(bool forward);
    // Stands still: no motion, speed 0, motion state stopped.
    void Halt();
    void Advance(std::int64_t steps);
    double Limit() const;

    TKind FKind = TKind::Stopped;
    bool FHiZ = true;
    bool FHiZAfterStop = false;
    bool FForward = true;
    bool FStepClock = false;
    bool FScanHit = false;
    std::int32_t FPosition = 0;
    std::int64_t FRemaining = 0; // steps left of a positioning motion or scan
    double FSpeed = 0;           // current speed, steps/s
    double FFraction = 0;        // part of a step already travelled
    double FTargetSpeed = 0;     // of a run or a scan
    TMotStatus FMotStatus = TMotStatus::Stopped;
    std::uint32_t FMinSpeed = MotionDefaultMinSpeed;
    std::uint32_t FMaxSpeed = MotionDefaultMaxSpeed;
    std::uint32_t FAcc = MotionDefaultAccel;
    std::uint32_t FDec = MotionDefaultAccel;
    std::uint32_t FFullStepSpeed = MotionDefaultFullStepSpeed;
};
