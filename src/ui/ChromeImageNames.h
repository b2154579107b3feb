#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The names of the chrome pictures. Names are compared without regard to
// letter case: "red_horiz" and "RED_HORIZ" are one picture.

// Every picture the chrome needs, in upper case, each once.
const std::vector<std::string>& RequiredImageNames();

// The form a name is looked up by.
std::string ImageKey(std::string_view name);

// The logo for a country: the alternative one for "RU", else "LOGO".
std::string_view LogoImageName(std::string_view country);

// The required names that `has` does not supply, in their order.
std::vector<std::string> MissingImages(const std::function<bool(std::string_view key)>& has);

// The nine pieces of a button's picture set.
struct TButtonImageNames {
    std::string Fill, Top, Bottom, Left, Right, LeftBottom, LeftTop, RightBottom, RightTop;
};

// "BTN_" sets for the main buttons, "W_BTN_" sets for white ones; the pressed
// white set has no fill of its own and uses the normal one.
TButtonImageNames MainButtonImages(bool pressed);
TButtonImageNames WhiteButtonImages(bool pressed);
