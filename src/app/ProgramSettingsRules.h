#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The rules of the Program Settings window.

// The items of both time drop-downs, and what they show until one is chosen.
const std::vector<std::string>& TimingChoices();
inline constexpr const char* NoTimingChoice = "..";

// The times the settings file accepts, in milliseconds.
inline constexpr int MinTimingMs = 11;
inline constexpr int MaxTimingMs = 999;

// What the text of a time drop-down asks for: nothing while it shows
// NoTimingChoice or is empty, a time for an item or for whole milliseconds
// typed within the accepted range; anything else is refused.
struct TTimingEntry {
    std::optional<int> Ms;
    bool Refused = false;
};
TTimingEntry TimingEntry(std::string_view text);

// A text with a zero-width space after every path separator, so that a
// word-wrapped line breaks a long path there rather than cutting it.
std::string BreakablePath(std::string_view text);
