#include "devices/LinkRecovery.h"

#include "base/Lang.h"
#include "base/TextNumbers.h"
#include "link/EthernetConnection.h"
#include "link/LinkFactory.h"
#include "link/Log.h"
#include "link/USBConnection.h"

#include <algorithm>

TLinkRecovery* LinkRecovery = nullptr;

namespace {

using namespace std::chrono_literals;

std::string TargetName(const TRecoveryTarget& target) {
    if (target.Kind == ConTypeEthernet)
        return "Ethernet: " + FormatAddressText(target.Lan.ip) + ":" +
               std::to_string(target.Lan.port);
    return "COM" + std::to_string(target.ComNumber) + " RS-232";
}

} // namespace

TLinkRecovery::TPauses TLinkRecovery::DefaultPauses() {
    return {1s, 2s, 4s, 8s, 16s, 30s};
}

TLinkRecovery::TLinkRecovery(const TPortNumbering* numbering, TPauses pauses,
                             std::chrono::milliseconds attemptLimit)
    : FPauses(std::move(pauses)), FAttemptLimit(attemptLimit), FFlow(numbering) {
    if (FPauses.empty())
        FPauses = DefaultPauses();
    FFlow.OnVerdict = [this](bool accepted) { FVerdict = accepted; };
    FFlow.OnReconnectable = [this](const TControllerId& controller, const TRecoveryTarget& target) {
        Watch(controller, target);
    };
}

TLinkRecovery::~TLinkRecovery() {
    CloseAttemptLink();
}

std::chrono::milliseconds TLinkRecovery::Pause(int attempt) const {
    const auto index = static_cast<std::size_t>(std::max(attempt, 1) - 1);
    return FPauses[std::min(index, FPauses.size() - 1)];
}

void TLinkRecovery::Watch(const TControllerId& controller, TRecoveryTarget target) {
    FEntries[controller] = TEntry{std::move(target), false, 0, {}};
}

void TLinkRecovery::Disconnected(int row, bool lost, TClock::time_point now) {
    const TControllerId controller = ControllerOfRow(row);
    if (!lost) {
        FEntries.erase(controller);
        if (FAttempt && FAttempt->Controller == controller) {
            CloseAttemptLink();
            FAttempt.reset();
        }
        return;
    }
    const auto it = FEntries.find(controller);
    if (it == FEntries.end() || it->second.Lost)
        return;
    it->second.Lost = true;
    it->second.Attempts = 0;
    it->second.Due = now + Pause(1);
}

void TLinkRecovery::StopAll() {
    std::erase_if(FEntries, [](const auto& entry) { return entry.second.Lost; });
    CloseAttemptLink();
    FAttempt.reset();
}

bool TLinkRecovery::Recovering(const TControllerId& controller) const {
    if (FAttempt && FAttempt->Controller == controller)
        return true;
    const auto it = FEntries.find(controller);
    return it != FEntries.end() && it->second.Lost;
}

int TLinkRecovery::Attempts(const TControllerId& controller) const {
    if (FAttempt && FAttempt->Controller == controller)
        return FAttempt->Entry.Attempts;
    const auto it = FEntries.find(controller);
    return it == FEntries.end() ? 0 : it->second.Attempts;
}

void TLinkRecovery::Tick(TClock::time_point now) {
    if (FAttempt) {
        bool pending = false;
        for (int i = 0; i < ConnectTimerCount; ++i) {
            const auto timer = static_cast<TConnectTimer>(i);
            if (FFlow.TimerEnabled(timer)) {
                FFlow.Tick(timer);
                pending = pending || FFlow.TimerEnabled(timer);
            }
        }
        if (const std::optional<bool> verdict = std::exchange(FVerdict, std::nullopt)) {
            if (*verdict)
                FAttempt.reset(); // registered: the flow watches it again
            else
                Failed(now);
            return;
        }
        const bool ended = !FAttempt->Link || FAttempt->Link->Terminated();
        if (!pending || ended || now >= FAttempt->Deadline)
            Failed(now);
        return;
    }
    for (auto it = FEntries.begin(); it != FEntries.end(); ++it) {
        if (it->second.Lost && now >= it->second.Due) {
            const TControllerId controller = it->first;
            TEntry entry = std::move(it->second);
            FEntries.erase(it);
            Begin(controller, std::move(entry), now);
            return;
        }
    }
}

void TLinkRecovery::Begin(const TControllerId& controller, TEntry entry, TClock::time_point now) {
    ++entry.Attempts;
    AddLogText2(TargetName(entry.Target),
                Lang.GetLangAddF(TextReconnectAttempt) + " " + std::to_string(entry.Attempts),
                LogStatusNormal);
    FVerdict.reset();
    FFlow.ClearList();
    FFlow.Reattach(entry.Target);

    std::shared_ptr<TControllerLink> link;
    if (entry.Target.Kind == ConTypeEthernet) {
        if (FFlow.TimerEnabled(TConnectTimer::EthernetConnection))
            link = ArrayEthernet
                       .Get(static_cast<std::size_t>(
                           FFlow.TimerTag(TConnectTimer::EthernetConnection)))
                       .value_or(nullptr);
    } else if (FFlow.TimerEnabled(TConnectTimer::USBConnection)) {
        link = ArrayUSB.Get(static_cast<std::size_t>(FFlow.TimerTag(TConnectTimer::USBConnection)))
                   .value_or(nullptr);
    }
    FAttempt = TAttempt{controller, std::move(entry), std::move(link), now + FAttemptLimit};
}

void TLinkRecovery::Failed(TClock::time_point now) {
    CloseAttemptLink();
    FFlow.StopTimers();
    TAttempt attempt = std::move(*FAttempt);
    FAttempt.reset();
    attempt.Entry.Due = now + Pause(attempt.Entry.Attempts + 1);
    FEntries.try_emplace(attempt.Controller, std::move(attempt.Entry));
}

void TLinkRecovery::CloseAttemptLink() {
    if (!FAttempt || !FAttempt->Link)
        return;
    const std::shared_ptr<TControllerLink> link = std::move(FAttempt->Link);
    link->DoCloseSocket();
    const auto slot = static_cast<std::size_t>(link->ObjectIndex());
    if (FAttempt->Entry.Target.Kind == ConTypeEthernet)
        ArrayEthernet.ClearSlotIf(slot, static_cast<const TEthernetConnection*>(link.get()));
    else
        ArrayUSB.ClearSlotIf(slot, static_cast<const TUSBConnection*>(link.get()));
}
