#include "devices/ReattachAttempt.h"

#include "base/Lang.h"
#include "base/TextNumbers.h"

#include "link/EthernetConnection.h"
#include "link/LinkFactory.h"
#include "link/USBConnection.h"

std::string ReattachTargetName(const TRecoveryTarget& target) {
    if (target.Kind == ConTypeEthernet)
        return "Ethernet: " + FormatAddressText(target.Lan.ip) + ":" +
               std::to_string(target.Lan.port);
    return "COM" + std::to_string(target.ComNumber) + " RS-232";
}

TReattachAttempt::TReattachAttempt(const TPortNumbering* numbering, std::chrono::milliseconds limit)
    : FLimit(limit), FFlow(numbering) {
    FFlow.OnVerdict = [this](bool accepted) { FVerdict = accepted; };
    FFlow.OnRegistered = [this](const TControllerId& controller, const TRecoveryTarget&) {
        FRegistered = controller;
    };
}

TReattachAttempt::~TReattachAttempt() {
    Cancel();
}

void TReattachAttempt::Begin(const TRecoveryTarget& target, TClock::time_point now) {
    Cancel();
    FVerdict.reset();
    FRegistered = {};
    FFailureText.clear();
    FFlow.ClearList();
    FFlow.Reattach(target);
    FKind = target.Kind;
    if (target.Kind == ConTypeEthernet) {
        if (FFlow.TimerEnabled(TConnectTimer::EthernetConnection))
            FLink = ArrayEthernet
                        .Get(static_cast<std::size_t>(
                            FFlow.TimerTag(TConnectTimer::EthernetConnection)))
                        .value_or(nullptr);
    } else if (FFlow.TimerEnabled(TConnectTimer::USBConnection)) {
        FLink = ArrayUSB.Get(static_cast<std::size_t>(FFlow.TimerTag(TConnectTimer::USBConnection)))
                    .value_or(nullptr);
    }
    FDeadline = now + FLimit;
    FBusy = true;
}

TReattachAttempt::TResult TReattachAttempt::Tick(TClock::time_point now) {
    if (!FBusy)
        return TResult::Failed;
    bool pending = false;
    for (int i = 0; i < ConnectTimerCount; ++i) {
        const auto timer = static_cast<TConnectTimer>(i);
        if (FFlow.TimerEnabled(timer)) {
            FFlow.Tick(timer);
            pending = pending || FFlow.TimerEnabled(timer);
        }
    }
    if (const std::optional<bool> verdict = std::exchange(FVerdict, std::nullopt)) {
        if (*verdict) {
            // Registered: the link belongs to the registry now.
            FLink.reset();
            FBusy = false;
            return TResult::Accepted;
        }
        return Fail(TextAccessNotAllowed);
    }
    if (now >= FDeadline)
        return Fail(TextAccessTimeout);
    if (!pending || !FLink || FLink->Terminated())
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
    FFlow.StopTimers();
    if (!FLink)
        return;
    const std::shared_ptr<TControllerLink> link = std::move(FLink);
    link->DoCloseSocket();
    const auto slot = static_cast<std::size_t>(link->ObjectIndex());
    if (FKind == ConTypeEthernet)
        ArrayEthernet.ClearSlotIf(slot, static_cast<const TEthernetConnection*>(link.get()));
    else
        ArrayUSB.ClearSlotIf(slot, static_cast<const TUSBConnection*>(link.get()));
}
