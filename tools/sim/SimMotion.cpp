/*
 * Simulates a motor's position and speed in fixed time steps. The motion commands set the kind of
 * motion, its direction and its target; Tick then ramps the speed, turns it into whole steps and
 * ends the motion. Hard stops act at once, while soft stops leave the ramp to Tick. Position lives
 * on a ring, so distances and movements wrap at its ends. FMotStatus changes only in Tick, so
 * after a command it still describes the last tick.
 */
#include "SimMotion.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double TickSeconds = TSimMotion::TickMs / 1000.0;

// Counts steps going forward round the ring. On a ring of 16 positions from -8 to 7, going from 6
// to -6 gives -12, which becomes 4.
std::int64_t DistanceForward(std::int32_t from, std::int32_t to) {
    std::int64_t d = (std::int64_t{to} - from) % SimPositionModulo;
    return d < 0 ? d + SimPositionModulo : d;
}

} // namespace

// The remainder of a negative number is negative in C++, hence the correction. On a ring from -8
// to 7, 9 wraps to -7.
std::int32_t WrapPosition(std::int64_t position) {
    std::int64_t p = (position - SimPositionMin) % SimPositionModulo;
    if (p < 0)
        p += SimPositionModulo;
    return static_cast<std::int32_t>(p + SimPositionMin);
}

void TSimMotion::Reset() {
    *this = TSimMotion{};
}

void TSimMotion::Energise(bool forward) {
    FHiZ = false;
    FHiZAfterStop = false;
    FStepClock = false;
    FScanHit = false;
    FForward = forward;
}

// At least 1, so a maximum speed of 0 cannot freeze a motion.
double TSimMotion::Limit() const {
    return std::max(1.0, static_cast<double>(FMaxSpeed));
}

void TSimMotion::Run(bool forward, std::uint32_t speed) {
    // A change of direction restarts from standstill, as the driver would
    // have to stop first.
    if (forward != FForward && FKind != TKind::Stopped)
        FSpeed = 0;
    Energise(forward);
    FKind = TKind::Run;
    FTargetSpeed = std::min(static_cast<double>(speed), Limit());
}

void TSimMotion::Move(bool forward, std::uint32_t steps) {
    // The direction is compared before Energise overwrites FForward.
    if (forward != FForward)
        FSpeed = 0;
    Energise(forward);
    // The mask works as a remainder because the modulo is a power of two; a whole turn therefore
    // becomes 0 steps and no motion.
    FRemaining = steps & (SimPositionModulo - 1);
    FKind = FRemaining > 0 ? TKind::Position : TKind::Stopped;
    if (FKind == TKind::Stopped)
        FSpeed = 0;
}

void TSimMotion::GoToDir(bool forward, std::int32_t target) {
    const std::int64_t d =
        forward ? DistanceForward(FPosition, target) : DistanceForward(target, FPosition);
    Move(forward, static_cast<std::uint32_t>(d));
}

void TSimMotion::GoTo(std::int32_t target) {
    const std::int64_t d = DistanceForward(FPosition, target);
    // Takes the shorter way, and forward on a tie: on a ring of 16, a distance of 8 goes forward
    // and 9 becomes 7 steps back.
    if (d <= SimPositionModulo / 2)
        Move(true, static_cast<std::uint32_t>(d));
    else
        Move(false, static_cast<std::uint32_t>(SimPositionModulo - d));
}

void TSimMotion::ScanTo(bool forward, std::uint32_t speed, std::int32_t target) {
    if (forward != FForward)
        FSpeed = 0;
    Energise(forward);
    FRemaining = forward ? DistanceForward(FPosition, target) : DistanceForward(target, FPosition);
    // A scan is capped by SimSpeedLimit, not by the maximum speed that bounds Run.
    FTargetSpeed = std::min(static_cast<double>(speed), static_cast<double>(SimSpeedLimit));
    // Already at the target: the scan counts as a hit without a tick.
    if (FRemaining == 0) {
        FKind = TKind::Stopped;
        FSpeed = 0;
        FScanHit = true;
    } else {
        FKind = TKind::Scan;
    }
}

void TSimMotion::SoftStop() {
    // A later soft stop cancels a release that SoftHiZ had left pending.
    FHiZAfterStop = false;
    if (FKind != TKind::Stopped)
        FKind = TKind::Stopping;
}

void TSimMotion::HardStop() {
    FKind = TKind::Stopped;
    FSpeed = 0;
    FFraction = 0;
    FHiZAfterStop = false;
}

void TSimMotion::SoftHiZ() {
    if (FKind == TKind::Stopped) {
        FHiZ = true;
        return;
    }
    FKind = TKind::Stopping;
    FHiZAfterStop = true;
}

void TSimMotion::HardHiZ() {
    HardStop();
    FHiZ = true;
}

void TSimMotion::EnterStepClock() {
    HardStop();
    FHiZ = false;
    FStepClock = true;
}

void TSimMotion::Advance(std::int64_t steps) {
    FPosition = WrapPosition(FPosition + (FForward ? steps : -steps));
}

void TSimMotion::Tick() {
    const double accStep = FAcc * TickSeconds;
    // At least 1, so a soft stop ends even with a deceleration of 0.
    const double decStep = std::max(1.0, FDec * TickSeconds);
    const double startSpeed = std::min(static_cast<double>(FMinSpeed), Limit());
    const double before = FSpeed;

    switch (FKind) {
    case TKind::Stopped:
        FSpeed = 0;
        FMotStatus = TSimMotStatus::Stopped;
        return;
    case TKind::Run:
    case TKind::Scan: {
        const double target = FKind == TKind::Run ? std::min(FTargetSpeed, Limit()) : FTargetSpeed;
        // With a 1 ms tick, an acceleration of 2000, a minimum speed of 100 and a target of 103,
        // the speed goes from 0 to 102, then to 103.
        if (FSpeed < target)
            FSpeed = std::min(target, std::max(FSpeed, startSpeed) + accStep);
        else if (FSpeed > target)
            FSpeed = std::max(target, FSpeed - decStep);
        break;
    }
    case TKind::Position: {
        // Decelerate when the remaining distance is what braking needs.
        const double braking = FSpeed * FSpeed / (2.0 * std::max<std::uint32_t>(FDec, 1));
        // At speed 1000 and deceleration 10000, braking takes 50 steps and this tick covers 1, so
        // slowing starts at 51 steps left. The speed keeps a floor above 0, so the motor still
        // reaches the target.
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
            // Saved first, because HardStop clears FHiZAfterStop.
            const bool release = FHiZAfterStop;
            HardStop();
            FHiZ = FHiZ || release;
            FMotStatus = TSimMotStatus::Stopped;
            return;
        }
        break;
    }

    if (FSpeed > before)
        FMotStatus = TSimMotStatus::Accelerating;
    else if (FSpeed < before)
        FMotStatus = TSimMotStatus::Decelerating;
    else
        FMotStatus = FSpeed > 0 ? TSimMotStatus::Constant : TSimMotStatus::Stopped;

    // Part steps carry over: at speed 250 and a 1 ms tick each tick adds 0.25, so every fourth
    // tick moves one step.
    const double travel = FFraction + FSpeed * TickSeconds;
    std::int64_t steps = static_cast<std::int64_t>(std::floor(travel));
    FFraction = travel - static_cast<double>(steps);

    if (FKind == TKind::Position || FKind == TKind::Scan) {
        // The last tick moves only what remains, so the motor lands exactly on the target whatever
        // its speed.
        if (steps >= FRemaining) {
            Advance(FRemaining);
            FRemaining = 0;
            // Read before HardStop resets FKind; only a scan reports a hit.
            const bool scan = FKind == TKind::Scan;
            HardStop();
            FMotStatus = TSimMotStatus::Stopped;
            FScanHit = scan;
            return;
        }
        FRemaining -= steps;
    }
    Advance(steps);
}

bool TSimMotion::IsBusy() const {
    switch (FKind) {
    case TKind::Stopped:
        return false;
    case TKind::Run:
        // The exact comparison works because Tick clamps the speed to this same target.
        return FSpeed != std::min(FTargetSpeed, Limit());
    default:
        return true;
    }
}

std::uint32_t TSimMotion::Speed() const {
    return static_cast<std::uint32_t>(std::lround(FSpeed));
}

std::uint32_t TSimMotion::ElectricalPosition() const {
    // The low two bits of the position pick one of four steps: position 5 gives 1, shifted to 128,
    // and -1 gives 3, shifted to 384.
    return static_cast<std::uint32_t>(FPosition & 3) << 7;
}

std::uint16_t TSimMotion::StatusBits() const {
    std::uint16_t word = 0;
    if (FHiZ)
        word |= StatusHIZ;
    // The BUSY bit is active low: it is set when the motor is not busy.
    if (!IsBusy())
        word |= StatusBUSY;
    if (FForward)
        word |= StatusDIR;
    word |= static_cast<std::uint16_t>(static_cast<std::uint16_t>(FMotStatus) << StatusMotShift);
    if (FStepClock)
        word |= StatusSTCK_MOD;
    return word;
}
