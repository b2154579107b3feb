#pragma once

#include "core/ControllerId.h"
#include "motion/CommandPanelValues.h"
#include "motion/PanelCommands.h"

#include <optional>

enum class TJogDirection { Forward, Backward };

// Hold-to-jog: the motor runs at the panel's permanent-motion speed while
// the operator holds a direction, and a soft stop goes out the moment the
// hold ends, however it ends (release, focus lost, window hidden, link lost),
// always with the phases energised.
// It remembers the controller it moves, so the stop reaches that motor even
// when the window has turned to another. UI thread only.
class TJog {
public:
    // A soft stop, for the controller the hold moved.
    struct TStop {
        TControllerId Controller;
        TComposedCommand Command;
    };

    // The run command of a new hold; a hold under way in the other direction
    // (or of another controller) is ended first with its soft stop. A repeated
    // press of the held direction (a key's auto-repeat) gives nothing.
    struct TPress {
        std::optional<TStop> Stop;
        std::optional<TComposedCommand> Run;
    };
    TPress Press(TJogDirection direction, const TControllerId& controller,
                 const TCommandPanelValues& panel);

    // The soft stop of the hold under way; nothing when no hold is under way.
    std::optional<TStop> End(const TCommandPanelValues& panel);

    bool Held() const { return FDirection.has_value(); }
    const TControllerId& Controller() const { return FController; }

private:
    std::optional<TJogDirection> FDirection;
    TControllerId FController;
};
