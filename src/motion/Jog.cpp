#include "motion/Jog.h"

#include <utility>

TJog::TPress TJog::Press(TJogDirection direction, const TControllerId& controller,
                         const TCommandPanelValues& panel) {
    TPress press;
    if (FDirection == direction && FController == controller)
        return press;
    press.Stop = End(panel);
    TCommandPanelValues values = panel;
    values.RBtnForward = direction == TJogDirection::Forward;
    press.Run = ComposePanelCommand(TPanelButton::ConstantMove, values, 0, 0);
    FDirection = direction;
    FController = controller;
    return press;
}

std::optional<TJog::TStop> TJog::End(const TCommandPanelValues& panel) {
    if (!FDirection)
        return std::nullopt;
    FDirection.reset();
    // A jog only moves: the end of a hold keeps the phases energised whatever
    // the Stop section shows, so the motor keeps its holding torque.
    TCommandPanelValues values = panel;
    values.rBtnPhasesEnergized = true;
    const auto stop = ComposePanelCommand(TPanelButton::SoftStop, values, 0, 0);
    return TStop{std::exchange(FController, {}), *stop};
}
