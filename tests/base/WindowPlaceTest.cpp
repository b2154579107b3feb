#include "base/WindowPlace.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

const TWindowPlace Laptop{0, 0, 1366, 768};
const TWindowPlace RightMonitor{1366, 0, 1920, 1080};

TEST(WindowPlace, ReadsBackWhatItWritesAndRefusesAnythingElse) {
    const TWindowPlace place{-20, 35, 430, 500};
    EXPECT_EQ(WindowPlaceText(place), "-20,35,430,500");
    EXPECT_EQ(ParseWindowPlace(WindowPlaceText(place)), place);
    for (const char* text : {"", "1,2,3", "1,2,3,4,5", "1,2,0,4", "1,2,3,-4", "a,2,3,4", "1,2,3,4 ",
                             "1,,3,4", "99999999999,2,3,4"})
        EXPECT_EQ(ParseWindowPlace(text), std::nullopt) << text;
}

TEST(WindowPlace, TheSettingsLinesGiveEachWindowItsLastPlace) {
    const std::vector<std::string> lines = {
        "<WINDOW_TFormLog>=1,2,3,4", // line 1 is the header: never read
        "<WINDOW_TFormLog>=10,20,300,400", "<LANG>=EN",
        "<WINDOW_TFormLang>=5,6,385,222",  "<WINDOW_TFormLang>=7,8,385,222",
        "<WINDOW_TFormBroken>=nothing",    "<WINDOW_>=1,2,3,4",
        "<XWINDOW_TFormOther>=1,2,3,4"};
    const auto places = ReadWindowPlaces(lines);
    ASSERT_EQ(places.size(), 2u);
    EXPECT_EQ(places.at("TFormLog"), (TWindowPlace{10, 20, 300, 400}));
    EXPECT_EQ(places.at("TFormLang"), (TWindowPlace{7, 8, 385, 222}));
}

TEST(WindowPlace, AWindowStaysOnAScreenThereIs) {
    const std::vector<TWindowPlace> both = {Laptop, RightMonitor};
    const struct {
        TWindowPlace Saved;
        std::vector<TWindowPlace> Screens;
        TWindowPlace Expected;
    } cases[] = {
        // Wholly on a screen: where it was.
        {{100, 50, 400, 300}, both, {100, 50, 400, 300}},
        {{2000, 100, 400, 300}, both, {2000, 100, 400, 300}},
        // Half off the right monitor's edge: pulled onto it.
        {{3100, 900, 400, 300}, both, {2886, 780, 400, 300}},
        // The monitor is gone: onto the laptop, size kept.
        {{2000, 100, 400, 300}, {Laptop}, {966, 100, 400, 300}},
        // Above and left of every screen.
        {{-900, -50, 400, 300}, both, {0, 0, 400, 300}},
        // Larger than the screen: its top-left corner, and so its header, on it.
        {{200, 100, 1500, 900}, {Laptop}, {0, 0, 1500, 900}},
        // No screen known: as it was.
        {{-5, -5, 10, 10}, {}, {-5, -5, 10, 10}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeptOnScreens(c.Saved, c.Screens), c.Expected) << WindowPlaceText(c.Saved);
}

TEST(WindowPlace, AToolWindowOpensBesideItsOwnerOnTheScreen) {
    const struct {
        TWindowPlace Owner;
        TWindowPlace Expected;
    } cases[] = {
        // Room on the right.
        {{100, 40, 600, 500}, {708, 40, 520, 380}},
        // Room on the left only.
        {{700, 40, 600, 500}, {172, 40, 520, 380}},
        // No room beside: at the screen's right edge, over the owner's right part.
        {{50, 4, 1250, 760}, {846, 4, 520, 380}},
        // An owner low on the screen: the tool window's bottom stays on it.
        {{100, 600, 300, 160}, {408, 388, 520, 380}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlaceBeside(c.Owner, 520, 380, Laptop), c.Expected) << WindowPlaceText(c.Owner);
    // Never larger than the screen.
    EXPECT_EQ(PlaceBeside({0, 0, 100, 100}, 2000, 1000, Laptop), (TWindowPlace{0, 0, 1366, 768}));
}

} // namespace
