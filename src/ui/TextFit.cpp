/*
 * Measures how much room translated texts need and moves or enlarges controls to fit. TextWidth is
 * the common measure, which WidenToText, LabelColumn and PlaceTitleLabel build on. The helpers
 * work from present geometry, so order matters: set texts first, then widths, then positions that
 * depend on those widths, and call GrowToChildren last to fit the parent around the result.
 */
#include "ui/TextFit.h"

#include "ui/Buttons.h"
#include "ui/ChromeGeometry.h"
#include "ui/MyMenu.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QVariant>

#include <algorithm>

int TextWidth(QWidget* widget) {
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        // The longest item in the field the style leaves beside the arrow.
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                           QStyle::SC_ComboBoxEditField, combo);
        const QFontMetrics metrics(combo->font(), combo);
        int longest = 0;
        for (int i = 0; i < combo->count(); ++i)
            longest = std::max(longest, metrics.horizontalAdvance(combo->itemText(i)));
        // The frame and arrow take whatever the edit field does not. A combo 120 wide with a field
        // of 95 and a longest item of 140 needs 140 + 120 - 95 + 2 = 167.
        return longest + combo->width() - field.width() + 2;
    }
    if (auto* picture = qobject_cast<TPictureButton*>(widget)) {
        if (!picture->CaptionIsText())
            return picture->width();
        const QFontMetrics metrics(picture->CaptionFont(), picture);
        // The room beside the caption area (edge pictures) plus a little air.
        const int beside = picture->width() - picture->CaptionRect().width();
        return metrics.horizontalAdvance(picture->Caption()) + beside + 8;
    }
    if (qobject_cast<QLabel*>(widget) || qobject_cast<QAbstractButton*>(widget))
        return widget->sizeHint().width();
    return widget->width();
}

void WidenToText(QWidget* widget, int minimum) {
    widget->resize(std::max(minimum, TextWidth(widget)), widget->height());
}

int PlaceRow(int x, std::initializer_list<QWidget*> widgets, int gap) {
    int right = x;
    for (QWidget* widget : widgets) {
        widget->move(x, widget->y());
        // From x 10, widgets 50 and 30 wide with a gap of 6 land at 10 and 66, and 96 is returned
        // without a trailing gap. An empty list returns x itself.
        right = x + widget->width();
        x = right + gap;
    }
    return right;
}

void GrowToChildren(QWidget* parent, int margin) {
    int width = parent->width();
    int height = parent->height();
    for (QObject* object : parent->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        // isVisibleTo also counts children of a parent that is not shown yet, so this works before
        // the window first appears. Explicitly hidden children and separate windows, such as
        // drop-down menus, take no room.
        if (!child || child->isWindow() || !child->isVisibleTo(parent) ||
            child->property(ChromePartProperty).toBool())
            continue;
        // QRect::right() is one less than the true edge, hence the + 1. A child at x 10 and 100
        // wide needs 10 + 100 + 8 = 118 with the default margin.
        width = std::max(width, child->geometry().right() + 1 + margin);
        height = std::max(height, child->geometry().bottom() + 1 + margin);
    }
    if (width != parent->width() || height != parent->height())
        parent->resize(width, height);
}

int LabelColumn(std::initializer_list<QLabel*> labels, int minimum) {
    int width = minimum;
    for (QLabel* label : labels)
        width = std::max(width, TextWidth(label));
    for (QLabel* label : labels)
        label->resize(width, label->height());
    return width;
}

void FieldsAfter(std::initializer_list<std::pair<QLabel*, QWidget*>> pairs, int gap) {
    for (const auto& [label, field] : pairs)
        field->move(label->x() + label->width() + gap, field->y());
}

// The menu labels must already be translated and placed, since the title starts after the last of
// them. Both positions are used as they are, so the title and the menu labels must share one
// parent.
void PlaceTitleLabel(QLabel* label, const TMyMenu& menu) {
    const TChromeRect bar = HeaderPartRect(THeaderPart::GreyTopLine, 0, 0);
    const int height = label->sizeHint().height();
    const QLabel* last = menu.lblSettings;
    label->setGeometry(last->x() + last->width() + TitleGapAfterMenu,
                       bar.Top + (bar.Height - height) / 2, TextWidth(label), height);
    // The top-right picture reaches down over the bar's right end.
    QWidget* window = label->parentWidget();
    // The window keeps this much free to the right of the title. A title ending at 400 beside a
    // picture 100 wide needs a window of 508; a wider window is left alone.
    const int right = HeaderPartRect(THeaderPart::Top2, 0, 0).Width + 8;
    if (window && label->geometry().right() + 1 + right > window->width())
        window->resize(label->geometry().right() + 1 + right, window->height());
}
