/*
 * Simulates the motor by turning a changing speed into whole steps, one tick at a time. The motion
 * calls choose a kind of motion, a direction and a distance or target speed; Tick then adjusts
 * FSpeed, carries the part step in FFraction and ends the motion. Positioning and scans count down
 * FRemaining instead of comparing positions, so wrapping past the end of the range does not
 * disturb them.
 */
#include "model/MotionModel.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double TickSeconds = TMotionModel::TickMs / 1000.0;

// The result is 0 to MotionPositionModulo - 1, also across the wrap: from 2097151 to -2097152 is 1
// step. Swapping the arguments gives the backward distance.
std::int64_t DistanceForward(std::int32_t from, std::int32_t to) {
    std::int64_t d = (std::int64_t{to} - from) % MotionPositionModulo;
    return d < 0 ? d + MotionPositionModulo : d;
}

} // namespace

std::int32_t WrapPosition(std::int64_t position) {
    // Shifting by the minimum puts the range at 0 before the remainder is taken: 2097152, one past
    // the maximum, becomes -2097152.
    std::int64_t p = (position - MotionPositionMin) % MotionPositionModulo;
    if (p < 0)
        p += MotionPositionModulo;
    return static_cast<std::int32_t>(p + MotionPositionMin);
}

void TMotionModel::Reset() {
    *this = TMotionModel{};
}

void TMotionModel::Energise(bool forward) {
    FHiZ = false;
    // A new motion cancels a release still pending from SoftHiZ; otherwise the bridges would
    // switch off after a later stop.
    FHiZAfterStop = false;
    FStepClock = false;
    FScanHit = false;
    FForward = forward;
}

double TMotionModel::Limit() const {
    // A maximum of 0 counts as 1 step/s, so a positioning motion is not held at speed 0.
    return std::max(1.0, static_cast<double>(FMaxSpeed));
}

void TMotionModel::Run(bool forward, std::uint32_t speed) {
    // A change of direction restarts from standstill, as the driver would
    // have to stop first.
    if (forward != FForward && FKind != TKind::Stopped)
        FSpeed = 0;
    Energise(forward);
    FKind = TKind::Run;
    FTargetSpeed = std::min(static_cast<double>(speed), Limit());
}

void TMotionModel::Move(bool forward, std::uint32_t steps) {
    if (forward != FForward)
        FSpeed = 0;
    Energise(forward);
    // The modulo is a power of two, so the mask is a remainder: 4194305 steps become 1, and a full
    // turn becomes 0 and halts with the bridges on.
    FRemaining = steps & (MotionPositionModulo - 1);
    if (FRemaining > 0)
        FKind = TKind::Position;
    else
        Halt();
}

void TMotionModel::GoToDir(bool forward, std::int32_t target) {
    const std::int64_t d =
        forward ? DistanceForward(FPosition, target) : DistanceForward(target, FPosition);
    Move(forward, static_cast<std::uint32_t>(d));
}

void TMotionModel::GoTo(std::int32_t target) {
    const std::int64_t d = DistanceForward(FPosition, target);
    // From 0 to -1 is 4194303 steps forward, so the motor goes 1 step back. At exactly half the
    // range it goes forward.
    if (d <= MotionPositionModulo / 2)
        Move(true, static_cast<std::uint32_t>(d));
    else
        Move(false, static_cast<std::uint32_t>(MotionPositionModulo - d));
}

void TMotionModel::ScanTo(bool forward, std::uint32_t speed, std::int32_t target) {
    if (forward != FForward)
        FSpeed = 0;
    Energise(forward);
    FRemaining = forward ? DistanceForward(FPosition, target) : DistanceForward(target, FPosition);
    // A scan is held to the driver's top speed, not to the maximum speed set for runs.
    FTargetSpeed = std::min(static_cast<double>(speed), static_cast<double>(MotionSpeedLimit));
    if (FRemaining == 0) {
        Halt();
        FScanHit = true;
    } else {
        FKind = TKind::Scan;
    }
}

void TMotionModel::SoftStop() {
    FHiZAfterStop = false;
    if (FKind == TKind::Stopped)
        return;
    if (FSpeed <= 0) {
        Halt();
        return;
    }
    // Decelerating from this moment on, as the driver reports it.
    FKind = TKind::Stopping;
    FMotStatus = TMotStatus::Decelerating;
}

void TMotionModel::Halt() {
    // The status says so at once: a standing model is not ticked until
    // something moves it again.
    FKind = TKind::Stopped;
    FSpeed = 0;
    FFraction = 0;
    FMotStatus = TMotStatus::Stopped;
}

void TMotionModel::HardStop() {
    Halt();
    FHiZAfterStop = false;
}

void TMotionModel::SoftHiZ() {
    // SoftStop clears FHiZAfterStop, so it has to come first. A standing motor is released here
    // because Tick returns early for it.
    SoftStop();
    if (FKind == TKind::Stopped)
        FHiZ = true;
    else
        FHiZAfterStop = true;
}

void TMotionModel::HardHiZ() {
    HardStop();
    FHiZ = true;
}

void TMotionModel::EnterStepClock() {
    HardStop();
    FHiZ = false;
    FStepClock = true;
}

void TMotionModel::Advance(std::int64_t steps) {
    FPosition = WrapPosition(FPosition + (FForward ? steps : -steps));
}

void TMotionModel::Tick() {
    const double accStep = FAcc * TickSeconds;
    // At least 1 step/s is taken off per tick, so a stop ends even with a deceleration of 0.
    const double decStep = std::max(1.0, FDec * TickSeconds);
    const double startSpeed = std::min(static_cast<double>(FMinSpeed), Limit());
    const double before = FSpeed;

    switch (FKind) {
    case TKind::Stopped:
        return;
    case TKind::Run:
    case TKind::Scan: {
        const double target = FKind == TKind::Run ? std::min(FTargetSpeed, Limit()) : FTargetSpeed;
        if (FSpeed < target)
            FSpeed = std::min(target, std::max(FSpeed, startSpeed) + accStep);
        else if (FSpeed > target)
            FSpeed = std::max(target, FSpeed - decStep);
        break;
    }
    case TKind::Position: {
        // Decelerate when the remaining distance is what braking needs.
        const double braking = FSpeed * FSpeed / (2.0 * std::max<std::uint32_t>(FDec, 1));
        if (static_cast<double>(FRemaining) <= braking + FSpeed * TickSeconds)
            FSpeed = std::max(FSpeed - decStep, std::max(startSpeed, decStep));
        else if (FSpeed < Limit())
            FSpeed = std::min(Limit(), std::max(FSpeed, startSpeed) + accStep);
        else if (FSpeed > Limit())
            FSpeed = std::max(Limit(), FSpeed - decStep);
        break;
    }
    case TKind::Stopping:
        FSpeed -= decStep;
        if (FSpeed <= 0) {
            // Read first, because HardStop clears the flag.
            const bool release = FHiZAfterStop;
            HardStop();
            FHiZ = FHiZ || release;
            return;
        }
        break;
    }

    if (FSpeed > before)
        FMotStatus = TMotStatus::Accelerating;
    else if (FSpeed < before)
        FMotStatus = TMotStatus::Decelerating;
    else
        FMotStatus = FSpeed > 0 ? TMotStatus::Constant : TMotStatus::Stopped;

    // At 992 steps/s a tick covers 0.992 step: the first gives 0 steps and carries 0.992, the
    // second gives 1 and carries 0.984.
    const double travel = FFraction + FSpeed * TickSeconds;
    std::int64_t steps = static_cast<std::int64_t>(std::floor(travel));
    FFraction = travel - static_cast<double>(steps);

    if (FKind == TKind::Position || FKind == TKind::Scan) {
        // Cutting the last tick to the steps left lands the motor exactly on its target.
        if (steps >= FRemaining) {
            Advance(FRemaining);
            FRemaining = 0;
            // Read before HardStop changes FKind.
            const bool scan = FKind == TKind::Scan;
            HardStop();
            FScanHit = scan;
            return;
        }
        FRemaining -= steps;
    }
    Advance(steps);
}

bool TMotionModel::IsBusy() const {
    switch (FKind) {
    case TKind::Stopped:
        return false;
    case TKind::Run:
        // The exact comparison works because Tick sets FSpeed to the target itself on the last
        // step of the ramp.
        return FSpeed != std::min(FTargetSpeed, Limit());
    default:
        return true;
    }
}

std::uint32_t TMotionModel::Speed() const {
    return static_cast<std::uint32_t>(std::lround(FSpeed));
}

std::uint32_t TMotionModel::ElectricalPosition() const {
    // The two lowest position bits give the step in the cycle: position 6 gives 2, returned as
    // 256, and -1 gives 3, returned as 384.
    return static_cast<std::uint32_t>(FPosition & 3) << 7;
}

std::uint16_t TMotionModel::StatusBits() const {
    std::uint16_t word = 0;
    if (FHiZ)
        word |= StatusHIZ;
    if (!IsBusy())
        word |= StatusBUSY;
    if (FForward)
        word |= StatusDIR;
    // The enum values are the driver's two-bit codes, so Constant (3) sets bits 5 and 6.
    word |= static_cast<std::uint16_t>(static_cast<std::uint16_t>(FMotStatus) << StatusMotShift);
    if (FStepClock)
        word |= StatusSTCK_MOD;
    return word;
}
