#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

// The geometry of the drawn window chrome, kept free of any GUI so that its
// rules can be checked in tests.

// Answers of the resize hit test, numbered as the system's own hit-test codes.
enum class THitArea : std::uint8_t {
    Default = 0, // leave the default answer (client area)
    Left = 10,
    Right = 11,
    Top = 12,
    TopLeft = 13,
    TopRight = 14,
    Bottom = 15,
    BottomLeft = 16,
    BottomRight = 17,
};

// The edge or corner under the mouse point (dx, dy), relative to the window's
// top-left corner, within 5 pixels of the client rectangle's border. A
// minimised window is never resized.
THitArea DoFormResize(int dx, int dy, int clientWidth, int clientHeight, bool minimised);

struct TChromeRect {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;

    bool operator==(const TChromeRect&) const = default;
    bool Contains(int x, int y) const {
        return x >= Left && x < Left + Width && y >= Top && y < Top + Height;
    }
};

// The pieces of the drawn header.
enum class THeaderPart : std::uint8_t {
    TopRedHoriz,
    MidRedHoriz,
    RedRightLine,
    RedLeftLine,
    BottomRedHoriz,
    GreyTopLine,
    Top1,
    Top2,
    Top3,
    ProgName,
    Logo,
    Close,
    Minimize,
};

// Where a header piece sits in a window whose client area is W x H. The
// alternative logo is larger and placed a little higher.
TChromeRect HeaderPartRect(THeaderPart part, int W, int H, bool alternativeLogo = false);

// The minimise button's caption "_" sits on a font's baseline, at the very
// bottom of so small a button: it is drawn as this bar in the middle.
bool IsMinimizeCaption(std::string_view caption);
TChromeRect MinimizeGlyphRect(int buttonWidth, int buttonHeight);

// Whether a header piece is one of the thin red lines, which do not move the window.
bool IsRedLine(THeaderPart part);

// The left edges of the red band's tiles, 19 pixels apart, ending 310 pixels
// before the window's right edge (the band continues in the top-right images).
std::vector<int> RedBandTileLefts(int clientWidth, int windowWidth);

inline constexpr int RedBandTileWidth = 19;
inline constexpr int RedHorTop = 76;
inline constexpr int RedPlaneTop = 80;

// The background tiles: columns and rows of 76 x 51 starting at (0, 117).
inline constexpr int BgTileWidth = 76;
inline constexpr int BgTileHeight = 51;
inline constexpr int BgTop = 117;
int BgColumns(int clientWidth);
int BgRows(int clientHeight);

// The top of the menu labels on the grey bar.
inline constexpr int MenuTop = 101;
// A window's title label sits on the grey bar after the menu labels.
inline constexpr int TitleGapAfterMenu = 24;
