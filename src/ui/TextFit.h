#pragma once

#include <QRect>

#include <initializer_list>
#include <utility>

class QLabel;
class QWidget;
class TMyMenu;

// The places and sizes of a window's layout are minimums: a control, and the
// window around it, grow where a text in the current language needs more, so
// that no text is cut. Windows call these after every translation.

// The width a control needs to show its text whole: a label, check box, radio
// or push button its text, a combo box its longest item, a picture button its
// caption. Other widgets need their present width.
int TextWidth(QWidget* widget);

// Sets the width to TextWidth, never below `minimum`.
void WidenToText(QWidget* widget, int minimum);

// Places the widgets left to right at their widths from x, `gap` apart,
// keeping each one's top; returns the right edge of the last.
int PlaceRow(int x, std::initializer_list<QWidget*> widgets, int gap = 6);

// Widens the labels of a column to the widest of them, at least `minimum`;
// returns that width.
int LabelColumn(std::initializer_list<QLabel*> labels, int minimum);

// Puts each field `gap` pixels after its label.
void FieldsAfter(std::initializer_list<std::pair<QLabel*, QWidget*>> pairs, int gap);

// A window's title label on the grey bar, after the menu labels: as wide as
// its text and as tall as its line, centred on the bar.
void PlaceTitleLabel(QLabel* label, const TMyMenu& menu);

// Marks a widget of the drawn chrome (header pieces, which follow the
// window's edges, and the menu labels): the window does not grow for it,
// and no other control may lie under it.
inline constexpr const char* ChromePartProperty = "chromePart";

// Grows `parent` so that every child it shows ends `margin` pixels inside its
// right and bottom edges; never shrinks it.
void GrowToChildren(QWidget* parent, int margin = 8);
