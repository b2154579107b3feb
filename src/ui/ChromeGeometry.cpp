/*
 * Integer arithmetic that places the chrome: it classifies a mouse point against the window's
 * border, gives each header piece its rectangle and counts the tiles that cover the band and the
 * background. Nothing here keeps state, so callers pass the current sizes each time.
 */
#include "ui/ChromeGeometry.h"

THitArea DoFormResize(int dx, int dy, int clientWidth, int clientHeight, bool minimised) {
    if (minimised)
        return THitArea::Default;
    const int cw = clientWidth;
    const int ch = clientHeight;
    if (dx <= 5) {
        if (dy <= 5)
            return THitArea::TopLeft;
        if (dy < ch - 5)
            return THitArea::Left;
        return THitArea::BottomLeft;
    }
    if (dy <= 5)
        return dx < cw - 5 ? THitArea::Top : THitArea::TopRight;
    if (dy >= ch - 5)
        return dx < cw - 5 ? THitArea::Bottom : THitArea::BottomRight;
    // The top and bottom zones have returned by now, so dy lies strictly between them and just the
    // plain right edge is left to test.
    if (dx >= cw - 5)
        return THitArea::Right;
    return THitArea::Default;
}

TChromeRect HeaderPartRect(THeaderPart part, int W, int H, bool alternativeLogo) {
    switch (part) {
    case THeaderPart::TopRedHoriz:
        return {0, 0, W, 5};
    case THeaderPart::MidRedHoriz:
        return {0, 117, W, 5};
    case THeaderPart::RedRightLine:
        return {W - 4, 0, 4, H};
    case THeaderPart::RedLeftLine:
        // From under the header to the bottom edge, not beyond it.
        return {0, 117, 4, H - 117};
    case THeaderPart::BottomRedHoriz:
        return {0, H - 5, W, 5};
    case THeaderPart::GreyTopLine:
        return {0, 97, W, 20};
    case THeaderPart::Top1:
        return {0, 0, 22, 80};
    case THeaderPart::Top2:
        return {W - 106, 0, 106, 107};
    case THeaderPart::Top3:
        // Ends at W - 310 + 204 = W - 106, exactly where Top2 begins; change the two together.
        return {W - 310, 75, 204, 22};
    case THeaderPart::ProgName:
        return {W - 287, 50, 277, 30};
    case THeaderPart::Logo:
        return alternativeLogo ? TChromeRect{15, 8, 64, 65} : TChromeRect{18, 13, 58, 57};
    case THeaderPart::Close:
        return {W - 14, 0, 14, 16};
    case THeaderPart::Minimize:
        return {W - 31, 0, 14, 16};
    }
    return {};
}

bool IsMinimizeCaption(std::string_view caption) {
    return caption == "_";
}

// Half the button's width and two pixels high, centred: a 14 x 16 button gives {3, 7, 7, 2}.
TChromeRect MinimizeGlyphRect(int buttonWidth, int buttonHeight) {
    const int width = buttonWidth / 2;
    const int height = 2;
    return {(buttonWidth - width) / 2, (buttonHeight - height) / 2, width, height};
}

bool IsRedLine(THeaderPart part) {
    switch (part) {
    case THeaderPart::TopRedHoriz:
    case THeaderPart::MidRedHoriz:
    case THeaderPart::RedRightLine:
    case THeaderPart::RedLeftLine:
    case THeaderPart::BottomRedHoriz:
        return true;
    default:
        return false;
    }
}

// For both widths at 800 the limit is 490, so the tiles run from 0 to 475, 26 in all. A window of
// 310 pixels or less gets none.
std::vector<int> RedBandTileLefts(int clientWidth, int windowWidth) {
    std::vector<int> lefts;
    const int steps = clientWidth / RedBandTileWidth + 2;
    for (int i = 0; i < steps; ++i) {
        const int x = i * RedBandTileWidth;
        if (x < windowWidth - 310)
            lefts.push_back(x);
    }
    return lefts;
}

// Rounds up with a spare: 800 / 76 is 10, so 12 columns are painted and the surplus is clipped.
int BgColumns(int clientWidth) {
    return clientWidth / BgTileWidth + 2;
}

int BgRows(int clientHeight) {
    return clientHeight / BgTileHeight + 2;
}
