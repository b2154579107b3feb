/*
 * Shows a lamp as a small square frame coloured through its style sheet and reports left clicks
 * with Pressed.
 */
#include "motion/windows/LampShape.h"

#include <QMouseEvent>

TLampShape::TLampShape(QWidget* parent, const QString& name, const QColor& colour)
    : QFrame(parent) {
    setObjectName(name);
    setFixedSize(14, 14);
    SetColour(colour);
}

void TLampShape::SetColour(const QColor& colour) {
    // Skips restyling when the colour is unchanged; the style sheet test lets the very first call
    // through.
    if (colour == FColour && !styleSheet().isEmpty())
        return;
    FColour = colour;
    setStyleSheet(QStringLiteral("background: %1; border: 1px solid gray;").arg(colour.name()));
}

void TLampShape::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QFrame::mousePressEvent(event);
        return;
    }
    event->accept(); // a click on a lamp does not drag the window
    emit Pressed();
}
