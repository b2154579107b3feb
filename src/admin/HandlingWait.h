#pragma once

#include <functional>

// The time after a window handed a request to a link (LanCommandHandlingTime)
// during which the window stays inert. The station itself goes on meanwhile:
// the window's timer ends the wait. Whatever the request took from its link is
// given back when the wait ends, or when the window goes away first.
class THandlingWait {
public:
    THandlingWait() = default;
    THandlingWait(const THandlingWait&) = delete;
    THandlingWait& operator=(const THandlingWait&) = delete;
    ~THandlingWait() { End(); }

    // Starts a wait; `giveBack` runs once, when it ends.
    void Begin(std::function<void()> giveBack = {});
    void End();
    bool Waiting() const { return FWaiting; }

private:
    bool FWaiting = false;
    std::function<void()> FGiveBack;
};

// How long a window stays inert after handing a request over, in milliseconds.
int HandlingWaitMs();
