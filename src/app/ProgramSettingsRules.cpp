#include "app/ProgramSettingsRules.h"

const std::vector<std::string>& TimingChoices() {
    static const std::vector<std::string> choices = {"50", "150", "250", "350", "450", "550"};
    return choices;
}

int AppliedTiming(int selectedIndex, int current) {
    if (selectedIndex < 0 || selectedIndex >= static_cast<int>(TimingChoices().size()))
        return current;
    return selectedIndex * 100 + 50;
}

std::string BreakablePath(std::string_view text) {
    std::string breakable;
    for (const char c : text) {
        breakable += c;
        if (c == '/' || c == '\\')
            breakable += "\u200B";
    }
    return breakable;
}
