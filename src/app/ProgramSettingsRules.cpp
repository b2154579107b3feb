/*
 * Turns the text of a time drop-down into a time, no time or a refusal, and gives long paths
 * places to wrap.
 */
#include "app/ProgramSettingsRules.h"

#include "base/KeyValueText.h"

const std::vector<std::string>& TimingChoices() {
    static const std::vector<std::string> choices = {"50", "150", "250", "350", "450", "550"};
    return choices;
}

TTimingEntry TimingEntry(std::string_view text) {
    if (text.empty() || text == NoTimingChoice)
        return {};
    const auto value = DecimalValue(text);
    // Text that is no number and a number out of range end alike: "50" passes, "1000" is refused.
    const auto ms = value ? value->InRange(MinTimingMs, MaxTimingMs) : std::nullopt;
    if (!ms)
        return {std::nullopt, true};
    return {static_cast<int>(*ms), false};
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
