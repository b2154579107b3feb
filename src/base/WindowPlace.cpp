/*
 * Turns window rectangles into settings text and back, and fits them to the screens present.
 * Parsing is strict: a malformed value yields no place rather than a partly filled one. The two
 * placement functions work on plain rectangles and return a new one, leaving their arguments
 * untouched.
 */
#include "base/WindowPlace.h"

#include <algorithm>
#include <charconv>

namespace {

std::optional<int> Integer(std::string_view text) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // The whole text must be used up, so "12x" and " 12" are refused, as is a number too large for
    // int.
    if (text.empty() || error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

long long Overlap(const TWindowPlace& a, const TWindowPlace& b) {
    const long long width = std::min<long long>(a.X + a.Width, b.X + b.Width) - std::max(a.X, b.X);
    const long long height =
        std::min<long long>(a.Y + a.Height, b.Y + b.Height) - std::max(a.Y, b.Y);
    // Both sides are checked before multiplying, since two negative ones would give a positive
    // area for rectangles that don't touch.
    return width > 0 && height > 0 ? width * height : 0;
}

} // namespace

std::string WindowPlaceText(const TWindowPlace& place) {
    return std::to_string(place.X) + "," + std::to_string(place.Y) + "," +
           std::to_string(place.Width) + "," + std::to_string(place.Height);
}

std::optional<TWindowPlace> ParseWindowPlace(std::string_view text) {
    std::vector<int> values;
    // Reads up to five values, one more than a place has, so that "1,2,3,4,5" is seen to be too
    // long and refused below. A trailing comma leaves an empty field, which Integer refuses.
    while (values.size() < 5) {
        const std::size_t comma = text.find(',');
        const auto number = Integer(text.substr(0, comma));
        if (!number)
            return std::nullopt;
        values.push_back(*number);
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    if (values.size() != 4 || values[2] <= 0 || values[3] <= 0)
        return std::nullopt;
    return TWindowPlace{values[0], values[1], values[2], values[3]};
}

std::map<std::string, TWindowPlace> ReadWindowPlaces(const std::vector<std::string>& lines) {
    std::map<std::string, TWindowPlace> places;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (!line.starts_with('<') || line.substr(1).rfind(WindowPlaceKeyPrefix, 0) != 0)
            continue;
        const std::size_t close = line.find(">=");
        if (close == std::string_view::npos)
            continue;
        // In "<WINDOW_Log>=1,2,30,40" the ">=" is at 11, and 11 - 1 - 7 leaves the three letters
        // "Log". The prefix holds no ">", so the length can't fall below zero.
        const std::string_view name =
            line.substr(1 + WindowPlaceKeyPrefix.size(), close - 1 - WindowPlaceKeyPrefix.size());
        if (const auto place = ParseWindowPlace(line.substr(close + 2)); place && !name.empty())
            places[std::string(name)] = *place;
    }
    return places;
}

TWindowPlace KeptOnScreens(const TWindowPlace& place, const std::vector<TWindowPlace>& screens) {
    if (screens.empty())
        return place;
    const TWindowPlace* screen = &screens.front();
    long long most = 0;
    for (const TWindowPlace& candidate : screens)
        if (const long long overlap = Overlap(place, candidate); overlap > most) {
            most = overlap;
            screen = &candidate;
        }
    // A window larger than the screen keeps its top-left corner, and so its
    // header, on it.
    TWindowPlace kept = place;
    // The right edge is pulled in first, then the left edge has the last word. On a screen from 0
    // to 1920, a window 800 wide at 1500 moves to 1120; one 2000 wide would get -80 and is set to
    // 0.
    kept.X = std::max(screen->X, std::min(place.X, screen->X + screen->Width - place.Width));
    kept.Y = std::max(screen->Y, std::min(place.Y, screen->Y + screen->Height - place.Height));
    return kept;
}

TWindowPlace PlaceBeside(const TWindowPlace& owner, int width, int height,
                         const TWindowPlace& screen) {
    constexpr int Gap = 8;
    // The size is cut to the screen before any position is computed, which also keeps the upper
    // bound of the clamp below from falling under its lower one.
    TWindowPlace place{0, owner.Y, std::min(width, screen.Width), std::min(height, screen.Height)};
    const int right = owner.X + owner.Width + Gap;
    const int left = owner.X - Gap - place.Width;
    // With a screen 0 to 1920 and a tool 300 wide, an owner at 100 and 600 wide puts it at 708. An
    // owner at 1400 and 500 wide leaves no room on the right, so it goes to 1400 - 8 - 300 = 1092.
    if (right + place.Width <= screen.X + screen.Width)
        place.X = right;
    else if (left >= screen.X)
        place.X = left;
    else
        place.X = screen.X + screen.Width - place.Width;
    place.Y = std::clamp(place.Y, screen.Y, screen.Y + screen.Height - place.Height);
    return place;
}
