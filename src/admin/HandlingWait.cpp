/*
 * Keeps a wait as a flag and one callback.
 */
#include "admin/HandlingWait.h"

#include "core/CommonDatas.h"

#include <algorithm>
#include <utility>

void THandlingWait::Begin(std::function<void()> giveBack) {
    // A wait still running gives back before its callback is replaced.
    End();
    FWaiting = true;
    FGiveBack = std::move(giveBack);
}

void THandlingWait::End() {
    if (!FWaiting)
        return;
    // Cleared before the callback runs, so an End from inside it returns at once.
    FWaiting = false;
    if (auto giveBack = std::exchange(FGiveBack, nullptr))
        giveBack();
}

int HandlingWaitMs() {
    return std::max(0, LanCommandHandlingTime.load());
}
