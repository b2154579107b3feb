#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Where a window was, kept in the settings between runs: its rectangle on
// the desktop, in the desktop's own pixels.
struct TWindowPlace {
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;

    bool operator==(const TWindowPlace&) const = default;
};

// Each window's place is one settings line "<WINDOW_name>=x,y,width,height".
inline constexpr std::string_view WindowPlaceKeyPrefix = "WINDOW_";

std::string WindowPlaceText(const TWindowPlace& place);
// Nothing unless the text is four integers and the size is positive.
std::optional<TWindowPlace> ParseWindowPlace(std::string_view text);

// The places of the settings' lines (line 1 is the header), by window name;
// the last line of a name decides, and a line whose value is not a place is
// left out.
std::map<std::string, TWindowPlace> ReadWindowPlaces(const std::vector<std::string>& lines);

// The place a window takes on the screens there are now (their free areas),
// its size kept: wholly on the screen it overlaps most, or at that screen's
// top-left corner when larger than it; a place that lies on no screen any
// more goes to the first one.
TWindowPlace KeptOnScreens(const TWindowPlace& place, const std::vector<TWindowPlace>& screens);

// Where a tool window of `width` x `height` opens beside its owner, top
// edges level: right of it where the screen has room, else left of it, else
// at the screen's right edge (over the owner's right part, away from its
// bottom-left buttons); wholly on `screen` and no larger than it.
TWindowPlace PlaceBeside(const TWindowPlace& owner, int width, int height,
                         const TWindowPlace& screen);
