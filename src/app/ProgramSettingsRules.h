#pragma once

#include <string>
#include <string_view>
#include <vector>

// The rules of the Program Settings window.

// The items of both time drop-downs, and what they show until one is chosen.
const std::vector<std::string>& TimingChoices();
inline constexpr const char* NoTimingChoice = "..";

// The time Apply sets: item index x 100 + 50 for a chosen item; the current
// value when no item is chosen (index < 0; typed text does not count).
int AppliedTiming(int selectedIndex, int current);

// A text with a zero-width space after every path separator, so that a
// word-wrapped line breaks a long path there rather than cutting it.
std::string BreakablePath(std::string_view text);
