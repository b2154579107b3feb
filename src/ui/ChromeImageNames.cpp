/*
 * Composes the names of the chrome pictures and reports which ones a picture source lacks. The
 * required list is assembled from the same functions the buttons use, so a changed button set is
 * checked without a second edit.
 */
#include "ui/ChromeImageNames.h"

#include <algorithm>

namespace {

// The values fill TButtonImageNames by position and all are strings, so a swapped pair would
// compile and show the wrong piece. Keep them in the order of the struct's fields.
TButtonImageNames SetNames(const std::string& prefix, const std::string& fill) {
    return {fill,
            prefix + "TOP",
            prefix + "BOTTOM",
            prefix + "LEFT",
            prefix + "RIGHT",
            prefix + "B_L_CORNER",
            prefix + "T_L_CORNER",
            prefix + "B_R_CORNER",
            prefix + "T_R_CORNER"};
}

void AddSet(std::vector<std::string>& names, const TButtonImageNames& set) {
    // A name already in the list is skipped: W_BTN_FILL serves both white states and must appear
    // once.
    for (const std::string* name : {&set.Fill, &set.Top, &set.Bottom, &set.Left, &set.Right,
                                    &set.LeftBottom, &set.LeftTop, &set.RightBottom, &set.RightTop})
        if (std::find(names.begin(), names.end(), *name) == names.end())
            names.push_back(*name);
}

} // namespace

TButtonImageNames MainButtonImages(bool pressed) {
    return pressed ? SetNames("BTN_DOWN_", "BTN_DOWN_FILL") : SetNames("BTN_", "BTN_FILL");
}

TButtonImageNames WhiteButtonImages(bool pressed) {
    return pressed ? SetNames("W_BTN_DOWN_", "W_BTN_FILL") : SetNames("W_BTN_", "W_BTN_FILL");
}

const std::vector<std::string>& RequiredImageNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list = {
            "BG",   "RED_HORIZ",     "RED_PLANE", "BTNCLOSEMIN", "RED_VERT_RIGHT", "RED_VERT_LEFT",
            "LOGO", "LOGO_TARNOVEK", "TOP1",      "TOP2",        "TOP3",           "XQJPROGRAM"};
        // The 12 fixed names, 18 for the main buttons and 17 for the white ones make 47.
        for (const bool pressed : {false, true}) {
            AddSet(list, MainButtonImages(pressed));
            AddSet(list, WhiteButtonImages(pressed));
        }
        return list;
    }();
    return names;
}

// Raises ASCII letters alone, whatever the locale: "BTNClOSEMIN" becomes "BTNCLOSEMIN". Other
// bytes pass unchanged.
std::string ImageKey(std::string_view name) {
    std::string key(name);
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    });
    return key;
}

// The comparison is exact, so "ru" or an empty country gets the standard logo.
std::string_view LogoImageName(std::string_view country) {
    return country == "RU" ? "LOGO_TARNOVEK" : "LOGO";
}

std::vector<std::string> MissingImages(const std::function<bool(std::string_view)>& has) {
    std::vector<std::string> missing;
    for (const std::string& name : RequiredImageNames())
        if (!has(name))
            missing.push_back(name);
    return missing;
}
