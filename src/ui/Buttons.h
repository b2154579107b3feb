#pragma once

#include "ui/ChromeImageNames.h"

#include <QFont>
#include <QWidget>

#include <functional>

// Buttons painted from picture sets: TMyButton (the large main buttons),
// TWhiteButton (buttons in the windows) and TFormButton (the header's close
// and minimise buttons). Each runs BtnProc once when the left button is
// released over it, or on Space / Enter when it has the focus.
class TPictureButton : public QWidget {
    Q_OBJECT
public:
    std::function<void()> BtnProc;

    QString Caption() const { return FCaption; }
    void SetCaption(const QString& caption);
    bool Pressed() const { return FPressed; }

    // The font of the caption and the area it must fit in, for checks that
    // no caption is cut; a button that draws its caption as a picture has
    // no text area.
    virtual QFont CaptionFont() const { return font(); }
    virtual QRect CaptionRect() const { return rect(); }
    virtual bool CaptionIsText() const { return true; }

protected:
    TPictureButton(QWidget* AOwner, int w, int h, int x, int y);

    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

    void Click();

    QString FCaption;
    bool FPressed = false;
};

// A button whose surface is a nine-piece picture set: e and b are the heights
// of the top and bottom edges.
class TSetButton : public TPictureButton {
    Q_OBJECT
public:
    QFont CaptionFont() const override { return FFont; }
    // Between the edge pictures, above the bottom inset.
    QRect CaptionRect() const override;

protected:
    TSetButton(QWidget* AOwner, int w, int h, int x, int y, int e, int b, int textBottomInset);
    void paintEvent(QPaintEvent* event) override;
    virtual TButtonImageNames Pictures(bool pressed) const = 0;

    QColor FFontColor = Qt::black;
    QFont FFont;

private:
    int FE, FB, FTextBottomInset;
};

class TMyButton : public TSetButton {
    Q_OBJECT
public:
    TMyButton(QWidget* AOwner, int w, int h, int x, int y);

protected:
    TButtonImageNames Pictures(bool pressed) const override { return MainButtonImages(pressed); }
};

class TWhiteButton : public TSetButton {
    Q_OBJECT
public:
    TWhiteButton(QWidget* AOwner, int w, int h, int x, int y);

protected:
    TButtonImageNames Pictures(bool pressed) const override { return WhiteButtonImages(pressed); }
};

class TFormButton : public TPictureButton {
    Q_OBJECT
public:
    TFormButton(QWidget* AOwner, int w, int h, int x, int y);

    QFont CaptionFont() const override;
    bool CaptionIsText() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
