/*
 * Turns mouse and keyboard input into one callback and paints the buttons from picture sets. The
 * base class keeps the caption and the pressed state; a change of either calls update(), and the
 * derived paintEvent reads them when Qt repaints. The nine-piece painter asks its subclass for the
 * picture names through Pictures(), so a new look needs a name set, edge heights and an inset, but
 * no painting code.
 */
#include "ui/Buttons.h"

#include "ui/ChromeGeometry.h"
#include "ui/ImageLibrary.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

TPictureButton::TPictureButton(QWidget* AOwner, int w, int h, int x, int y) : QWidget(AOwner) {
    setGeometry(x, y, w, h);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
}

void TPictureButton::SetCaption(const QString& caption) {
    FCaption = caption;
    setAccessibleName(caption);
    update();
}

void TPictureButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    FPressed = true;
    update();
}

// Acts on a release that follows a left press on this button. Qt keeps sending the mouse to the
// pressed widget, so a release outside also arrives here; the rectangle test turns it into a
// cancelled click.
void TPictureButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !FPressed)
        return QWidget::mouseReleaseEvent(event);
    // The state is reset before Click(), and nothing touches the button after it, because the
    // action may destroy the button.
    FPressed = false;
    update();
    if (rect().contains(event->position().toPoint()))
        Click();
}

void TPictureButton::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
        event->key() == Qt::Key_Enter)
        Click();
    else
        QWidget::keyPressEvent(event);
}

void TPictureButton::enterEvent(QEnterEvent* event) {
    update();
    QWidget::enterEvent(event);
}

void TPictureButton::leaveEvent(QEvent* event) {
    update();
    QWidget::leaveEvent(event);
}

// Runs a local copy of BtnProc, so the callable lives until its call ends even if the member is
// replaced or destroyed meanwhile. An empty BtnProc makes the click do nothing.
void TPictureButton::Click() {
    // The action may close the window that owns this button.
    if (auto proc = BtnProc)
        proc();
}

TSetButton::TSetButton(QWidget* AOwner, int w, int h, int x, int y, int e, int b,
                       int textBottomInset)
    : TPictureButton(AOwner, w, h, x, y), FE(e), FB(b), FTextBottomInset(textBottomInset) {
    FFont = font();
    FFont.setPointSize(8);
    FFont.setBold(true);
}

void TSetButton::paintEvent(QPaintEvent*) {
    const TButtonImageNames set = Pictures(FPressed);
    const int w = width();
    const int h = height();
    QPainter painter(this);
    painter.drawPixmap(QRect(0, 0, w, h), ChromeImage(set.Fill));
    painter.drawPixmap(QRect(QPoint(0, FE), QPoint(7, h - FB)), ChromeImage(set.Left));
    painter.drawPixmap(QRect(QPoint(w - 8, FE), QPoint(w, h - FB)), ChromeImage(set.Right));
    const QPixmap top = ChromeImage(set.Top);
    const QPixmap bottom = ChromeImage(set.Bottom);
    // The extra steps make up for the remainder the division drops: a width of 100 gives 18 tiles,
    // the last at x = 102. What passes the right edge is clipped, and the corners, painted
    // afterwards, cover the strip's ends.
    for (int i = 0; i < w / 6 + 2; ++i) {
        painter.drawPixmap(i * 6, 0, top);
        painter.drawPixmap(i * 6, h - FB, bottom);
    }
    painter.drawPixmap(0, 0, ChromeImage(set.LeftTop));
    painter.drawPixmap(w - 8, 0, ChromeImage(set.RightTop));
    painter.drawPixmap(0, h - FB, ChromeImage(set.LeftBottom));
    painter.drawPixmap(w - 8, h - FB, ChromeImage(set.RightBottom));
    painter.setFont(FFont);
    painter.setPen(FFontColor);
    painter.drawText(CaptionRect(), Qt::AlignCenter | Qt::TextSingleLine, FCaption);
    if (hasFocus()) {
        painter.setPen(QPen(FFontColor, 1, Qt::DotLine));
        // A one-pixel pen draws one pixel beyond the rectangle's width, so for w = 100 the
        // vertical lines fall on columns 4 and 95, with four columns free on either side.
        painter.drawRect(QRect(4, 4, w - 9, h - FB - 2));
    }
}

QRect TSetButton::CaptionRect() const {
    // The edge pictures are 7 and 8 pixels wide.
    return QRect(QPoint(7, 0), QPoint(width() - 9, height() - FTextBottomInset - 1));
}

TMyButton::TMyButton(QWidget* AOwner, int w, int h, int x, int y)
    : TSetButton(AOwner, w, h, x, y, 6, 7, 0) {
    FFontColor = Qt::white;
}

TWhiteButton::TWhiteButton(QWidget* AOwner, int w, int h, int x, int y)
    : TSetButton(AOwner, w, h, x, y, 7, 9, 3) {}

TFormButton::TFormButton(QWidget* AOwner, int w, int h, int x, int y)
    : TPictureButton(AOwner, w, h, x, y) {
    // Undoes the base class's TabFocus: the header buttons stay out of the tab order and do not
    // take the focus from the window's controls.
    setFocusPolicy(Qt::NoFocus);
}

QFont TFormButton::CaptionFont() const {
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(10);
    font.setBold(true);
    return font;
}

// paintEvent asks this too, so what is drawn and what a caption check measures follow the same
// rule.
bool TFormButton::CaptionIsText() const {
    return !IsMinimizeCaption(FCaption.toStdString());
}

void TFormButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(rect(), ChromeImage("BTNClOSEMIN"));
    if (!CaptionIsText()) {
        const TChromeRect bar = MinimizeGlyphRect(width(), height());
        painter.fillRect(bar.Left, bar.Top, bar.Width, bar.Height, Qt::white);
        return;
    }
    painter.setFont(CaptionFont());
    painter.setPen(Qt::white);
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, FCaption);
}
