#pragma once

#include <string>
#include <vector>

// The rules of the Program Settings window.

// The items of both time drop-downs, and what they show until one is chosen.
const std::vector<std::string>& TimingChoices();
inline constexpr const char* NoTimingChoice = "..";

// The time Apply sets: item index x 100 + 50 for a chosen item; the current
// value when no item is chosen (index < 0; typed text does not count).
int AppliedTiming(int selectedIndex, int current);
