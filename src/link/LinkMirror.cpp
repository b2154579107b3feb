/*
 * Turns the effects listed in a controller's reply into stored values that other threads can read.
 * The link thread writes through SetStatusWord and Check_Return_Data, which announces most changes
 * through a callback; readers take single values or the whole set from State. Plain values are
 * atomics, while the motor settings share one mutex.
 */
#include "link/LinkMirror.h"

void TLinkMirror::SetStatusWord(std::uint16_t status) {
    // The word is stored before the flag, and State loads them in the opposite order, so a reader
    // that sees the flag set never gets the initial 0 in place of a received word.
    FPowerStep_STATUS = status;
    FStatusReceived = true;
}

void TLinkMirror::Check_Return_Data(const TReplyDescription& reply,
                                    const std::function<void(TLinkChange)>& changed) {
    const std::uint8_t* data = reply.ReturnData;
    for (const TReplyEffect effect : reply.Effects) {
        switch (effect) {
        case TReplyEffect::PostStatus:
            // Only announces: the word itself is stored by SetStatusWord.
            changed(TLinkChange::Status);
            break;
        case TReplyEffect::ShowResult:
        case TReplyEffect::ReportStatus:
            // The request's outcome carries it to its caller.
            break;
        case TReplyEffect::SetInputs:
            FStateInputs = data[0];
            FMaskInputs = data[1];
            FWaitInputs = data[2];
            changed(TLinkChange::Inputs);
            break;
        case TReplyEffect::UpdateMotorSettings: {
            // The braces release the lock before the callback runs, so a listener can call
            // MotorSettings from it without deadlocking on this non-recursive mutex.
            std::lock_guard guard(FMotorLock);
            FMotor.UpdateControllerSettings(data[0], data[1], data[2], data[3]);
        }
            changed(TLinkChange::MotorSettings);
            break;
        case TReplyEffect::SetAbsolutPosition:
            FAbsolutPosition = reply.ReturnValue;
            changed(TLinkChange::Position);
            break;
        case TReplyEffect::SetCurrentSpeed:
            FCurrentSpeed = reply.ReturnValue;
            changed(TLinkChange::Speed);
            break;
        case TReplyEffect::SetCurrentMinSpeed:
            // The speed limits change without a notice; readers find them at their next State
            // call.
            FCurrentMinSpeed = reply.ReturnValue;
            break;
        case TReplyEffect::SetCurrentMaxSpeed:
            FCurrentMaxSpeed = reply.ReturnValue;
            break;
        case TReplyEffect::SetRelayOn:
        case TReplyEffect::SetRelayOff:
            FRelayStatus = effect == TReplyEffect::SetRelayOn;
            changed(TLinkChange::Relay);
            break;
        }
    }
}

TZoltState TLinkMirror::MotorSettings() const {
    std::lock_guard guard(FMotorLock);
    return FMotor;
}

TLinkState TLinkMirror::State() const {
    // Each field is loaded separately, so a reply handled meanwhile can leave old and new values
    // side by side.
    TLinkState state;
    state.StatusReceived = FStatusReceived;
    state.Status = FPowerStep_STATUS;
    state.Relay = FRelayStatus;
    state.AbsolutPosition = FAbsolutPosition;
    state.ElPositionSteps = FElPositionSteps;
    state.ElPositionMicrosteps = FElPositionMicrosteps;
    state.CurrentSpeed = FCurrentSpeed;
    state.CurrentMinSpeed = FCurrentMinSpeed;
    state.CurrentMaxSpeed = FCurrentMaxSpeed;
    state.MaskInputs = FMaskInputs;
    state.WaitInputs = FWaitInputs;
    state.StateInputs = FStateInputs;
    return state;
}
