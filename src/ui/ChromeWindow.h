#pragma once

#include "ui/ChromeGeometry.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <optional>
#include <vector>

class QLabel;
class QFrame;
class TFormButton;
class TMyMenu;

// The point of the last mouse-down on any window, for dragging.
extern int nx;
extern int ny;

// The header parts of one window: created at its first show, placed at every
// show and resize, destroyed with the window.
class TFormImages : public QObject {
    Q_OBJECT
public:
    // `toBeHide`: a close picture with an "X" label instead of a close button.
    TFormImages(QWidget* obj, bool toBeHide);

    // Places every part for a client area of W x H.
    void Place(int W, int H);
    // The header part at a window point, if any.
    std::optional<THeaderPart> PartAt(QPoint point) const;

    std::map<THeaderPart, QWidget*> Parts;
    QLabel* LblVortane;
    QLabel* LblVersion;
    QLabel* LblCloseForm = nullptr; // named "CloseBtnLbl"
    QLabel* ImgClose = nullptr;     // named "CloseBtnImg"
    TFormButton* BtnCloseForm = nullptr;
    TFormButton* BtnMinimizeForm;

private:
    QWidget* FForm;
    bool FAlternativeLogo;
};

// A window with the drawn chrome: no system frame, the header, red band and
// tiled background, a menu bar, dragging by its surface and resizing by its
// edges through the windowing system's own move and resize.
class TChromeWindow : public QWidget {
    Q_OBJECT
public:
    TChromeWindow(const QString& caption, QSize client, bool toBeHide);

    // Sets every text of the window in the current language, its title too.
    virtual void translate();
    // The window's title is this text of the language table from now on.
    void SetTitleText(int number);
    // A change of language: translates the window now; a minimised one gets
    // its title now and the rest when it is restored, since growing it for
    // its new texts would make the windowing system show it again.
    void FollowLanguage();

    // Keeps where the window is, for its next opening and the next run.
    void RememberPlace() const;

    // The header's close and minimise actions.
    virtual void CloseForm() { close(); }
    virtual void MinimizeForm() { showMinimized(); }

    TMyMenu* topMenu;
    TFormImages* FormImages = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Called once, at the first show, after the header exists.
    virtual void FirstShow() {}
    // Keeps a control of the window (its title label) above the header
    // pieces, which are made later, at the first show.
    void KeepAboveHeader(QWidget* widget) { FAboveHeader.emplace_back(widget); }

private:
    void CreateHeader();
    void ShowTitle();
    // Where the window opens: where it was last, else in the middle of the
    // screen; on a screen there is, in any case.
    void PlaceAtFirstShow();
    int FTitleText = -1;
    bool FTranslateWhenRestored = false;
    bool FToBeHide;
    std::vector<QPointer<QWidget>> FAboveHeader;
    // A press on the surface that may become a move once the pointer has
    // gone the drag distance; a short click never starts one.
    bool FMovePending = false;
    bool FDragging = false;
};

// Where a window of `size` opens: in the middle of the screen's free area.
QPoint CentredOnScreen(QSize size, const QRect& screenArea);

// The free areas of the screens there are, the primary one first.
std::vector<QRect> ScreenAreas();

// The edges the windowing system resizes for a hit area; none for Default.
Qt::Edges ResizeEdges(THitArea area);
