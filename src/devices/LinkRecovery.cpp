#include "devices/LinkRecovery.h"

#include "base/Lang.h"
#include "base/TextNumbers.h"
#include "link/LinkManager.h"
#include "link/Log.h"

#include <algorithm>

TLinkRecovery* LinkRecovery = nullptr;

TLinkRecovery::TPauses TLinkRecovery::DefaultPauses() {
    using namespace std::chrono_literals;
    return {1s, 2s, 4s, 8s, 16s, 30s};
}

TLinkRecovery::TLinkRecovery(const TPortNumbering* numbering, TPauses pauses,
                             std::chrono::milliseconds attemptLimit)
    : FPauses(std::move(pauses)), FReattach(numbering, attemptLimit) {
    if (FPauses.empty())
        FPauses = DefaultPauses();
    FReattach.Flow().OnReconnectable = [this](const TControllerId& controller,
                                              const TRecoveryTarget& target) {
        Watch(controller, target);
    };
}

TLinkRecovery::~TLinkRecovery() = default;

std::chrono::milliseconds TLinkRecovery::Pause(int attempt) const {
    const auto index = static_cast<std::size_t>(std::max(attempt, 1) - 1);
    return FPauses[std::min(index, FPauses.size() - 1)];
}

void TLinkRecovery::Watch(const TControllerId& controller, TRecoveryTarget target) {
    FEntries[controller] = TEntry{std::move(target), false, 0, {}};
}

void TLinkRecovery::Disconnected(int row, bool lost, TClock::time_point now) {
    const TControllerId controller = LinkManager().ControllerOfRow(row);
    if (!lost) {
        FEntries.erase(controller);
        if (FAttempt && FAttempt->Controller == controller) {
            FReattach.Cancel();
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
    FReattach.Cancel();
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
        switch (FReattach.Tick(now)) {
        case TReattachAttempt::TResult::Pending:
            break;
        case TReattachAttempt::TResult::Accepted:
            FAttempt.reset(); // registered: the flow watches it again
            break;
        case TReattachAttempt::TResult::Failed:
            Failed(now);
            break;
        }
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
    AddLogText2(ReattachTargetName(entry.Target),
                Lang.GetLangAddF(TextReconnectAttempt) + " " + std::to_string(entry.Attempts),
                LogStatusNormal);
    FReattach.Begin(entry.Target, now);
    FAttempt = TAttempt{controller, std::move(entry)};
}

void TLinkRecovery::Failed(TClock::time_point now) {
    TAttempt attempt = std::move(*FAttempt);
    FAttempt.reset();
    attempt.Entry.Due = now + Pause(attempt.Entry.Attempts + 1);
    FEntries.try_emplace(attempt.Controller, std::move(attempt.Entry));
}
