#include "ui/TextFit.h"

#include "ui/Buttons.h"
#include "ui/ChromeGeometry.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QVariant>

#include <algorithm>

int TextWidth(QWidget* widget) {
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        // The size hint follows the items only when told to.
        combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        return combo->sizeHint().width();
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
        if (!child || child->isWindow() || !child->isVisibleTo(parent) ||
            child->property(FollowsEdgesProperty).toBool())
            continue;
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

void PlaceTitleLabel(QLabel* label, int minimum) {
    const int height = std::max(TitleLabelHeight, label->sizeHint().height());
    label->setGeometry(TitleLabelLeft, TitleLabelTop - (height - TitleLabelHeight) / 2,
                       std::max(minimum, TextWidth(label)), height);
}
