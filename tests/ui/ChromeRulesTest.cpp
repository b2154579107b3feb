/*
 * Checks the rules behind the window's look and the program settings as plain functions, without
 * opening a window. The geometry tests feed in sizes and compare hit areas, rectangles and tile
 * positions. The image tests hold the list of required names to its key form and its size. The
 * settings tests cover the reading of a timing entry and the places where a path may break. The
 * tests share no state, so they can run in any order.
 */
#include "app/ProgramSettingsRules.h"
#include "ui/ChromeGeometry.h"
#include "ui/ChromeImageNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <utility>

namespace {

struct THitCase {
    int dx, dy;
    THitArea expected;
};

// A 400 x 438 client area, as the main window's.
TEST(DoFormResize, AnswersEdgesAndCornersWithinFivePixels) {
    // The points lie in pairs on both sides of each border. On the left and top, 0 to 5 count as
    // the edge; on the right it starts at 400 - 5 = 395 and at the bottom at 438 - 5 = 433. Where
    // two edges meet the corner wins: 5,5 is TopLeft, and one pixel lower 5,6 is Left.
    const THitCase cases[] = {
        {0, 0, THitArea::TopLeft},
        {5, 5, THitArea::TopLeft},
        {5, 6, THitArea::Left},
        {5, 432, THitArea::Left},
        {5, 433, THitArea::BottomLeft},
        {0, 437, THitArea::BottomLeft},
        {6, 0, THitArea::Top},
        {394, 5, THitArea::Top},
        {395, 5, THitArea::TopRight},
        {399, 0, THitArea::TopRight},
        {6, 433, THitArea::Bottom},
        {394, 437, THitArea::Bottom},
        {395, 433, THitArea::BottomRight},
        {399, 437, THitArea::BottomRight},
        {395, 6, THitArea::Right},
        {399, 432, THitArea::Right},
        {6, 6, THitArea::Default},
        {394, 432, THitArea::Default},
        {200, 200, THitArea::Default},
    };
    for (const THitCase& c : cases)
        EXPECT_EQ(DoFormResize(c.dx, c.dy, 400, 438, false), c.expected)
            << "at " << c.dx << "," << c.dy;
}

TEST(DoFormResize, NeverResizesAMinimisedWindow) {
    // The same two corners answer TopLeft and BottomRight when the window is not minimised.
    EXPECT_EQ(DoFormResize(0, 0, 400, 438, true), THitArea::Default);
    EXPECT_EQ(DoFormResize(399, 437, 400, 438, true), THitArea::Default);
}

TEST(DoFormResize, UsesTheSystemHitTestCodes) {
    // These are the values of HTLEFT and HTBOTTOMRIGHT in the Windows API, so the enum must keep
    // its numbers.
    EXPECT_EQ(static_cast<int>(THitArea::Left), 10);
    EXPECT_EQ(static_cast<int>(THitArea::BottomRight), 17);
}

TEST(ChromeGeometry, RedBandEndsThreeHundredTenPixelsBeforeTheRightEdge) {
    for (const int width : {385, 400, 640, 1000}) {
        const auto lefts = RedBandTileLefts(width, width);
        ASSERT_FALSE(lefts.empty());
        EXPECT_EQ(lefts.front(), 0);
        // Together with the next check this fixes the last tile: it starts before the band's end
        // and reaches it. At width 400 the end is 90, so the last tile starts below 90 and covers
        // up to 90 or beyond.
        EXPECT_LT(lefts.back(), width - 310);
        EXPECT_GE(lefts.back() + RedBandTileWidth, width - 310) << "the band has no gap";
    }
    // 300 - 310 is negative, which leaves no room for a band and must give no tiles.
    EXPECT_TRUE(RedBandTileLefts(300, 300).empty());
}

TEST(ChromeGeometry, HeaderPiecesFollowTheRightEdge) {
    // Flush with the right edge: 294 + 106 = 400. The close button likewise ends at 486 + 14 =
    // 500.
    EXPECT_EQ(HeaderPartRect(THeaderPart::Top2, 400, 438), (TChromeRect{294, 0, 106, 107}));
    EXPECT_EQ(HeaderPartRect(THeaderPart::Close, 500, 438), (TChromeRect{486, 0, 14, 16}));
    // Ends at 469 + 14 = 483, three pixels before the close button.
    EXPECT_EQ(HeaderPartRect(THeaderPart::Minimize, 500, 438), (TChromeRect{469, 0, 14, 16}));
    // Spans the full width and ends on the bottom edge: 433 + 5 = 438.
    EXPECT_EQ(HeaderPartRect(THeaderPart::BottomRedHoriz, 400, 438), (TChromeRect{0, 433, 400, 5}));
    EXPECT_EQ(HeaderPartRect(THeaderPart::Logo, 400, 438, true), (TChromeRect{15, 8, 64, 65}));
    EXPECT_TRUE(IsRedLine(THeaderPart::MidRedHoriz));
    EXPECT_FALSE(IsRedLine(THeaderPart::Logo));
}

TEST(ChromeGeometry, BackgroundCoversTheClientAreaWithSpare) {
    EXPECT_EQ(BgColumns(400), 7);
    EXPECT_EQ(BgRows(438), 10);
    // Ties the count to the tile size: seven tiles of 57 pixels would cover 399 and leave a strip
    // bare.
    EXPECT_GE(BgColumns(400) * BgTileWidth, 400);
}

TEST(ChromeImageNames, LooksNamesUpWithoutRegardToCase) {
    EXPECT_EQ(ImageKey("red_horiz"), ImageKey("RED_HORIZ"));
    EXPECT_EQ(ImageKey("BTNClOSEMIN"), "BTNCLOSEMIN");
    const auto& names = RequiredImageNames();
    // A set drops duplicates, so equal sizes mean that no name is listed twice.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
    // The listed names must already be in key form, or a lookup by key would miss them.
    for (const std::string& name : names)
        EXPECT_EQ(ImageKey(name), name);
}

TEST(ChromeImageNames, RequiresEveryButtonPieceAndTheHeaderPictures) {
    const auto& names = RequiredImageNames();
    const auto has = [&](const char* name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    for (const char* name :
         {"BG", "RED_PLANE", "LOGO", "LOGO_TARNOVEK", "TOP1", "TOP2", "TOP3", "XQJPROGRAM",
          "BTN_DOWN_B_R_CORNER", "W_BTN_DOWN_T_L_CORNER", "W_BTN_FILL", "BTN_DOWN_FILL"})
        EXPECT_TRUE(has(name)) << name;
    EXPECT_FALSE(has("W_BTN_DOWN_FILL")) << "the pressed white button uses the normal fill";
    // Pins the whole list, so adding or removing a picture means changing this number too.
    EXPECT_EQ(names.size(), 47u);
    // The other half of the missing W_BTN_DOWN_FILL: pressed, the white button names the normal
    // fill.
    EXPECT_EQ(WhiteButtonImages(true).Fill, "W_BTN_FILL");
}

TEST(ChromeImageNames, ReportsTheMissingPicturesInOrder) {
    // The function passed in says whether a picture is there. It names TOP2 first and the result
    // still starts with BG, so the order does not come from it.
    const auto missing =
        MissingImages([](std::string_view key) { return key != "TOP2" && key != "BG"; });
    EXPECT_EQ(missing, (std::vector<std::string>{"BG", "TOP2"}));
    EXPECT_TRUE(MissingImages([](std::string_view) { return true; }).empty());
}

TEST(ChromeImageNames, PicksTheLogoByCountry) {
    EXPECT_EQ(LogoImageName("EU"), "LOGO");
    EXPECT_EQ(LogoImageName("RU"), "LOGO_TARNOVEK");
    EXPECT_EQ(LogoImageName(""), "LOGO");
}

TEST(ProgramSettingsRules, TakesAnItemOrWholeMillisecondsInRangeAndRefusesTheRest) {
    // An entry has three outcomes: a value, no value without complaint (".." and the empty text),
    // or refusal. The limits show in pairs: 11 and 999 pass, 10 and 1000 do not. "2.5" and " 50"
    // are refused although std::stoi would read 2 and 50 from them, and the last number is too
    // large for 64 bits.
    const struct {
        const char* text;
        std::optional<int> ms;
        bool refused;
    } cases[] = {{"..", {}, false}, {"", {}, false},     {"350", 350, false},
                 {"11", 11, false}, {"999", 999, false}, {"abc", {}, true},
                 {"-5", {}, true},  {"10", {}, true},    {"1000", {}, true},
                 {"2.5", {}, true}, {" 50", {}, true},   {"99999999999999999999", {}, true}};
    for (const auto& c : cases) {
        const TTimingEntry entry = TimingEntry(c.text);
        EXPECT_EQ(entry.Ms, c.ms) << c.text;
        EXPECT_EQ(entry.Refused, c.refused) << c.text;
    }
    // An item that does not start with a number would make std::stoi throw and fail the test, so
    // each choice must be a number that the rule accepts.
    for (const std::string& item : TimingChoices())
        EXPECT_EQ(TimingEntry(item).Ms, std::stoi(item));
}

TEST(ProgramSettingsRules, APathMayBreakAfterEverySeparatorAndNowhereElse) {
    // The zero-width space: it shows nothing but allows a line break. It belongs after the
    // separator, so the slash stays at the end of the upper line.
    const std::string space = "\u200B";
    EXPECT_EQ(BreakablePath("Files: /home/op/data"),
              "Files: /" + space + "home/" + space + "op/" + space + "data");
    // A backslash counts as a separator and the colon does not.
    EXPECT_EQ(BreakablePath("C:\\xqj"), "C:\\" + space + "xqj");
    EXPECT_EQ(BreakablePath("no separator"), "no separator");
}

} // namespace

TEST(ChromeGeometry, TheMinimiseBarSitsInTheMiddleOfItsButton) {
    EXPECT_TRUE(IsMinimizeCaption("_"));
    EXPECT_FALSE(IsMinimizeCaption("x"));
    // The button's size, its double, and an odd size that may not divide evenly.
    for (const auto& [w, h] : {std::pair{14, 16}, std::pair{28, 32}, std::pair{15, 17}}) {
        const TChromeRect bar = MinimizeGlyphRect(w, h);
        // The difference between the left and right margins, written without halves. One pixel is
        // allowed for odd remainders: margins of 3 and 4 pass, 3 and 5 do not. The next check does
        // the same for top and bottom.
        EXPECT_LE(std::abs(2 * bar.Left + bar.Width - w), 1) << w << " x " << h;
        EXPECT_LE(std::abs(2 * bar.Top + bar.Height - h), 1) << w << " x " << h;
        // An empty bar could pass the centring checks, so its size is checked as well.
        EXPECT_GT(bar.Width, 0);
        EXPECT_GT(bar.Height, 0);
    }
}
