/*
 * Keeps a map of watched controllers and passes those whose link drops to a scheduler, which Tick
 * drives. Watch makes an entry, Disconnected erases it or marks it lost and queues it, and
 * Accepted replaces it once an attempt succeeds, so that a later loss starts the same cycle again.
 * The map and the scheduler share the controller's serial as their link, and the Lost flag must
 * change together with what is queued there.
 */
#include "devices/LinkRecovery.h"

#include "base/Lang.h"
#include "base/TextNumbers.h"
#include "link/LinkManager.h"
#include "link/Log.h"

TLinkRecovery::TLinkRecovery(const TPortNumbering* numbering, TPauses pauses,
                             std::chrono::milliseconds attemptLimit)
    : FScheduler(numbering, std::move(pauses), attemptLimit) {
    FScheduler.OnAttempt = [](TReattachScheduler::TKey, const TRecoveryTarget& target,
                              int attempt) {
        AddLogText2(ReattachTargetName(target),
                    Lang.GetLangAddF(TextReconnectAttempt) + " " + std::to_string(attempt),
                    LogStatusNormal);
    };
    FScheduler.OnAccepted = [this](TReattachScheduler::TKey key, const TControllerId& controller,
                                   const TRecoveryTarget& target) {
        Accepted(key, controller, target);
    };
}

void TLinkRecovery::Watch(const TControllerId& controller, TRecoveryTarget target) {
    // An entry starts with Lost false, so no recovery may stay queued under its serial.
    FScheduler.Remove(controller.Serial);
    FEntries[controller] = TEntry{std::move(target), false};
}

void TLinkRecovery::Disconnected(int row, bool lost, TClock::time_point now) {
    const TControllerId controller = LinkManager().ControllerOfRow(row);
    const auto it = FEntries.find(controller);
    if (it == FEntries.end())
        return;
    if (!lost) {
        FScheduler.Remove(controller.Serial);
        FEntries.erase(it);
        return;
    }
    // A repeated notice for the same loss leaves the recovery already queued as it is.
    if (it->second.Lost)
        return;
    it->second.Lost = true;
    FScheduler.Add(controller.Serial, it->second.Target, TReattachScheduler::TPlan::AfterPause,
                   now);
}

void TLinkRecovery::StopAll() {
    std::erase_if(FEntries, [](const auto& entry) { return entry.second.Lost; });
    FScheduler.StopAll();
}

void TLinkRecovery::Tick(TClock::time_point now) {
    FScheduler.Tick(now);
}

bool TLinkRecovery::Recovering(const TControllerId& controller) const {
    const auto it = FEntries.find(controller);
    return it != FEntries.end() && it->second.Lost;
}

int TLinkRecovery::Attempts(const TControllerId& controller) const {
    return Recovering(controller) ? FScheduler.Attempts(controller.Serial) : 0;
}

void TLinkRecovery::Accepted(TReattachScheduler::TKey key, const TControllerId& controller,
                             const TRecoveryTarget& target) {
    // Registered again: watched under the identity it has now.
    std::erase_if(FEntries, [key](const auto& entry) { return entry.first.Serial == key; });
    // Watching comes before the callback, so OnRegistered finds the controller watched and no
    // longer recovering.
    Watch(controller, target);
    if (OnRegistered)
        OnRegistered(controller, target);
}
