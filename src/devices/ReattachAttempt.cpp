/*
 * Runs one timed try at reconnecting a controller through the connect flow. Begin starts the flow
 * and sets the deadline, the flow's callbacks store what they are told, and repeated calls of Tick
 * turn that into pending, accepted or failed. A failure leaves its text behind and stops the flow.
 */
#include "devices/ReattachAttempt.h"

#include "base/Lang.h"
#include "base/TextNumbers.h"

#include <utility>

std::string ReattachTargetName(const TRecoveryTarget& target) {
    if (target.Kind == ConTypeEthernet)
        return "Ethernet: " + FormatAddressText(target.Lan.ip) + ":" +
               std::to_string(target.Lan.port);
    return "COM" + std::to_string(target.ComNumber) + " RS-232";
}

TReattachAttempt::TReattachAttempt(const TPortNumbering* numbering, std::chrono::milliseconds limit)
    : FLimit(limit), FFlow(numbering) {
    // The outcome is only stored; Tick acts on it later, so the flow isn't aborted from inside its
    // own callback.
    FFlow.OnEnded = [this](const TConnectOutcome& outcome) { FOutcome = outcome; };
    FFlow.OnRegistered = [this](const TControllerId& controller, const TRecoveryTarget&) {
        FRegistered = controller;
    };
}

TReattachAttempt::~TReattachAttempt() {
    Cancel();
}

void TReattachAttempt::Begin(const TRecoveryTarget& target, TClock::time_point now) {
    // Stopping comes before clearing, so anything the old flow reports while aborting is wiped as
    // well.
    Cancel();
    FOutcome.reset();
    FRegistered = {};
    FFailureText.clear();
    FFlow.ClearList();
    FFlow.Reattach(target);
    FDeadline = now + FLimit;
    FBusy = true;
}

TReattachAttempt::TResult TReattachAttempt::Tick(TClock::time_point now) {
    if (!FBusy)
        return TResult::Failed;
    // Taking the outcome out makes it count once. It is looked at before the deadline, so a
    // success found on a late Tick is still accepted.
    if (const std::optional<TConnectOutcome> outcome = std::exchange(FOutcome, std::nullopt)) {
        switch (outcome->End) {
        case TConnectEnd::Authorized:
            // Cancel isn't called here, as it could abort the flow that has just succeeded.
            FBusy = false;
            return TResult::Accepted;
        case TConnectEnd::AccessNotAllowed:
            return Fail(TextAccessNotAllowed);
        case TConnectEnd::NoAnswer:
            return Fail(outcome->TextNumber == TextAccessTimeout ? TextAccessTimeout
                                                                 : TextConnectionError);
        default:
            return Fail(TextConnectionError);
        }
    }
    if (now >= FDeadline)
        return Fail(TextAccessTimeout);
    // Nothing under way and nothing told: a controller already connected.
    if (!FFlow.Busy())
        return Fail(TextConnectionError);
    return TResult::Pending;
}

TReattachAttempt::TResult TReattachAttempt::Fail(int text) {
    FFailureText = Lang.GetLangAddF(text);
    Cancel();
    return TResult::Failed;
}

void TReattachAttempt::Cancel() {
    FBusy = false;
    if (FFlow.Busy())
        FFlow.Abort();
}
