/*
 * Runs a frameless window that draws its own header and background and handles its own dragging,
 * edge resizing, title and remembered place. The first show builds the header, calls FirstShow()
 * and then places the window; later shows lay the header out again and restore the stacking. A
 * mouse press is classified by the geometry rules, then handed to the windowing system or kept
 * pending until the mouse has moved far enough to be a drag. Places are kept in CommonDatas under
 * the class name, written on hiding and read at the first show.
 */
#include "ui/ChromeWindow.h"

#include "core/CommonDatas.h"
#include "ui/Buttons.h"
#include "ui/ChromeImageNames.h"
#include "ui/ImageLibrary.h"
#include "ui/LangText.h"
#include "ui/MyMenu.h"
#include "ui/TextFit.h"

#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <algorithm>

// The point of the last left press, in the pressed window's own coordinates. All chrome windows
// share the pair, which works because one mouse drags one window at a time.
int nx = 0;
int ny = 0;

namespace {

// The picture stretches to whatever rectangle Place() gives it. It lets mouse events through, so a
// press on the header reaches the window and can start a move.
QLabel* Picture(QWidget* owner, std::string_view name) {
    auto* label = new QLabel(owner);
    label->setPixmap(ChromeImage(name));
    label->setScaledContents(true);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

QLabel* Text(QWidget* owner, const QString& text, int points, const char* colour) {
    auto* label = new QLabel(text, owner);
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(points);
    font.setBold(true);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->adjustSize();
    return label;
}

void SetRect(QWidget* widget, const TChromeRect& rect) {
    widget->setGeometry(rect.Left, rect.Top, rect.Width, rect.Height);
}

} // namespace

TFormImages::TFormImages(QWidget* obj, bool toBeHide) : QObject(obj), FForm(obj) {
    // Country is read once, here: a later change does not alter the logo of a window whose header
    // exists.
    const std::string_view logo = LogoImageName(Country);
    FAlternativeLogo = logo != "LOGO";
    // Among widgets with one parent, later ones lie above earlier ones, so the order of creation
    // is the stacking order: red lines at the bottom, then the grey bar, then the pictures and the
    // logo.
    Parts[THeaderPart::TopRedHoriz] = Picture(obj, "RED_HORIZ");
    Parts[THeaderPart::MidRedHoriz] = Picture(obj, "RED_HORIZ");
    Parts[THeaderPart::RedRightLine] = Picture(obj, "RED_VERT_RIGHT");
    Parts[THeaderPart::RedLeftLine] = Picture(obj, "RED_VERT_LEFT");
    Parts[THeaderPart::BottomRedHoriz] = Picture(obj, "RED_HORIZ");
    auto* shape = new QFrame(obj);
    shape->setStyleSheet(QStringLiteral("background: silver; border: 1px solid silver;"));
    shape->setAttribute(Qt::WA_TransparentForMouseEvents);
    Parts[THeaderPart::GreyTopLine] = shape;
    Parts[THeaderPart::Top1] = Picture(obj, "TOP1");
    Parts[THeaderPart::Top2] = Picture(obj, "TOP2");
    Parts[THeaderPart::Top3] = Picture(obj, "TOP3");
    Parts[THeaderPart::ProgName] = Picture(obj, "XQJPROGRAM");
    Parts[THeaderPart::Logo] = Picture(obj, logo);

    // Without CommonDatas the company label is empty and the version label reads just "VER.".
    const QString company =
        QString::fromStdString(CommonDatas ? CommonDatas->CompanyName : std::string());
    const QString version =
        QString::fromStdString(CommonDatas ? CommonDatas->ProgVer : std::string());
    LblVortane = Text(obj, company, 11, "#3a3a3c");
    LblVersion = Text(obj, QStringLiteral("VER.") + version, 10, "white");
    LblVortane->setObjectName(QStringLiteral("LblVortane"));
    LblVersion->setObjectName(QStringLiteral("LblVersion"));

    // Null when the owner is some other widget; the header buttons then appear but have no action.
    auto* window = qobject_cast<TChromeWindow*>(obj);
    // Closing has two forms: a picture with an "X" label whose clicks the window filters, or a
    // real button. Either is stored as THeaderPart::Close, so Place() and PartAt() need not know
    // which one is in use.
    if (toBeHide) {
        ImgClose = Picture(obj, "BTNClOSEMIN");
        ImgClose->setObjectName(QStringLiteral("CloseBtnImg"));
        LblCloseForm = Text(obj, QStringLiteral("X"), 10, "white");
        LblCloseForm->setObjectName(QStringLiteral("CloseBtnLbl"));
        LblCloseForm->setAlignment(Qt::AlignCenter);
        // Clicks on either go to the window, which closes itself.
        for (QLabel* part : {ImgClose, LblCloseForm}) {
            // Picture() and Text() made these labels ignore the mouse; unless that is undone here,
            // the event filter gets no clicks. The filter recognises them by the object names set
            // above, so the names must match those in eventFilter().
            part->setAttribute(Qt::WA_TransparentForMouseEvents, false);
            part->setCursor(Qt::PointingHandCursor);
            part->installEventFilter(obj);
        }
        Parts[THeaderPart::Close] = ImgClose;
    } else {
        BtnCloseForm = new TFormButton(obj, 14, 16, 0, 0);
        BtnCloseForm->SetCaption(QStringLiteral("x"));
        BtnCloseForm->setObjectName(QStringLiteral("BtnCloseForm"));
        if (window)
            BtnCloseForm->BtnProc = [window] { window->CloseForm(); };
        Parts[THeaderPart::Close] = BtnCloseForm;
    }
    BtnMinimizeForm = new TFormButton(obj, 14, 16, 0, 0);
    BtnMinimizeForm->SetCaption(QStringLiteral("_"));
    BtnMinimizeForm->setObjectName(QStringLiteral("BtnMinimizeForm"));
    if (window)
        BtnMinimizeForm->BtnProc = [window] { window->MinimizeForm(); };
    Parts[THeaderPart::Minimize] = BtnMinimizeForm;
    for (const auto& [part, widget] : Parts)
        widget->setProperty(ChromePartProperty, true);
    for (QLabel* label : {LblVortane, LblVersion, LblCloseForm})
        if (label)
            label->setProperty(ChromePartProperty, true);
}

// Lays the header out for a client area of W x H, at each show and each later resize. Most pieces
// are measured from the right or bottom edge, so they must be placed again whenever the size
// changes.
void TFormImages::Place(int W, int H) {
    for (const auto& [part, widget] : Parts)
        SetRect(widget, HeaderPartRect(part, W, H, FAlternativeLogo));
    if (LblCloseForm) {
        // Over the close picture; as tall as its font's line where that is
        // more, so that the "X" is never cut.
        TChromeRect rect = HeaderPartRect(THeaderPart::Close, W, H);
        rect.Height = std::max(rect.Height, LblCloseForm->sizeHint().height());
        SetRect(LblCloseForm, rect);
    }
    LblVortane->adjustSize();
    // Right-aligned, ending 10 pixels before the edge: with W = 800 a label 120 wide starts at
    // 670. The label is fitted to its text first, since its width decides the position.
    LblVortane->move(W - LblVortane->width() - 10, 28);
    LblVersion->adjustSize();
    LblVersion->move(W - 89, 83);
    // Later parts cover earlier ones, as they were created.
    LblVortane->raise();
    LblVersion->raise();
    if (LblCloseForm)
        LblCloseForm->raise();
    BtnMinimizeForm->raise();
}

// Header pieces overlap, so the red lines are searched first and win: (20, 2) lies in both
// TopRedHoriz and Top1 and gives TopRedHoriz. Hidden pieces do not count, and a point outside
// every piece gives nullopt.
std::optional<THeaderPart> TFormImages::PartAt(QPoint point) const {
    for (const auto& [part, widget] : Parts)
        if (widget->isVisible() && widget->geometry().contains(point) && IsRedLine(part))
            return part;
    for (const auto& [part, widget] : Parts)
        if (widget->isVisible() && widget->geometry().contains(point))
            return part;
    return std::nullopt;
}

TChromeWindow::TChromeWindow(const QString& caption, QSize client, bool toBeHide)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), FToBeHide(toBeHide) {
    setWindowTitle(caption);
    resize(client);
    // Without tracking, Qt sends moves just while a button is held, and the cursor could not
    // change over the borders.
    setMouseTracking(true);
    setAutoFillBackground(false);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    topMenu = new TMyMenu(this);
}

void TChromeWindow::translate() {
    TranslateMenu(*topMenu);
    ShowTitle();
}

void TChromeWindow::SetTitleText(int number) {
    FTitleText = number;
    ShowTitle();
}

// A minimised window still shows its title in the task bar, so the title changes at once and the
// rest waits for changeEvent() to see the window restored. Assigning the flag on both paths also
// drops a wait left from an earlier change.
void TChromeWindow::FollowLanguage() {
    FTranslateWhenRestored = isMinimized();
    if (FTranslateWhenRestored)
        ShowTitle();
    else
        translate();
}

void TChromeWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowStateChange && FTranslateWhenRestored && !isMinimized()) {
        // Cleared before translating, so a further state change does not translate again.
        FTranslateWhenRestored = false;
        translate();
    }
    QWidget::changeEvent(event);
}

// A negative FTitleText leaves the present title alone. The native window does not exist until the
// window is first created, hence the check on windowHandle().
void TChromeWindow::ShowTitle() {
    if (FTitleText >= 0)
        setWindowTitle(Text(FTitleText));
    // The windowing system shows the application's name after the title:
    // it is asked again, so that it follows the language too.
    if (QWindow* window = windowHandle())
        window->setTitle(windowTitle());
}

namespace {

TWindowPlace PlaceOf(const QRect& rect) {
    return {rect.x(), rect.y(), rect.width(), rect.height()};
}

} // namespace

// The primary screen comes first because PlaceAtFirstShow() centres on the front entry. The areas
// leave out task bars, and the list is empty when there is no screen.
std::vector<QRect> ScreenAreas() {
    std::vector<QRect> areas;
    if (const QScreen* primary = QGuiApplication::primaryScreen())
        areas.push_back(primary->availableGeometry());
    for (const QScreen* screen : QGuiApplication::screens())
        if (screen != QGuiApplication::primaryScreen())
            areas.push_back(screen->availableGeometry());
    return areas;
}

// The key is the class name, so windows of one class share a place, and a subclass needs Q_OBJECT
// to have a key of its own. A minimised window keeps its earlier entry.
void TChromeWindow::RememberPlace() const {
    if (CommonDatas && !isMinimized())
        CommonDatas->WindowPlaces[metaObject()->className()] = PlaceOf(geometry());
}

// Chooses the first place in this order: the saved one, the position the window was explicitly
// moved to, the centre of the first screen. It must run after FirstShow(), so that a size or
// minimum set there is counted.
void TChromeWindow::PlaceAtFirstShow() {
    std::vector<TWindowPlace> screens;
    for (const QRect& area : ScreenAreas())
        screens.push_back(PlaceOf(area));
    TWindowPlace place = PlaceOf(geometry());
    std::optional<TWindowPlace> saved;
    if (CommonDatas)
        if (const auto found = CommonDatas->WindowPlaces.find(metaObject()->className());
            found != CommonDatas->WindowPlaces.end())
            saved = found->second;
    if (saved) {
        // Never smaller than the window needs now: its minimum, or for a
        // window without one, its size as made.
        place = *saved;
        // A saved width of 300 with a minimum of 400 gives 400; with no minimum set, the present
        // width is the lower limit.
        place.Width = std::max(place.Width, minimumWidth() > 0 ? minimumWidth() : width());
        place.Height = std::max(place.Height, minimumHeight() > 0 ? minimumHeight() : height());
    } else if (!testAttribute(Qt::WA_Moved) && !screens.empty()) {
        const QPoint centre = CentredOnScreen(size(), ScreenAreas().front());
        place.X = centre.x();
        place.Y = centre.y();
    }
    // A saved place goes through this as well, since the screens may have changed after it was
    // stored.
    const TWindowPlace kept = KeptOnScreens(place, screens);
    setGeometry(kept.X, kept.Y, kept.Width, kept.Height);
}

// Builds the header once, then on each call lays it out and restores the stacking. The explicit
// show() calls are needed because a child added to a visible window stays hidden until shown.
void TChromeWindow::CreateHeader() {
    if (!FormImages) {
        FormImages = new TFormImages(this, FToBeHide);
        for (const auto& [part, widget] : FormImages->Parts)
            widget->show();
        FormImages->LblVortane->show();
        FormImages->LblVersion->show();
        if (FormImages->LblCloseForm)
            FormImages->LblCloseForm->show();
    }
    FormImages->Place(width(), height());
    // New header pieces lie above widgets made before them, and the grey bar would cover the menu
    // labels. So the menu is raised first, then the widgets in FAboveHeader; the QPointer entries
    // are empty for those already destroyed.
    topMenu->BringAllToFront();
    for (const QPointer<QWidget>& widget : FAboveHeader)
        if (widget)
            widget->raise();
}

// An 800 x 600 window on a 1920 x 1040 area at the origin goes to (560, 220). For a window 2000
// wide the offset is held at 0 instead of -40.
QPoint CentredOnScreen(QSize size, const QRect& screenArea) {
    // A window larger than the screen keeps its header on it.
    return screenArea.topLeft() + QPoint(std::max(0, (screenArea.width() - size.width()) / 2),
                                         std::max(0, (screenArea.height() - size.height()) / 2));
}

void TChromeWindow::showEvent(QShowEvent* event) {
    // Read before CreateHeader(), which sets FormImages and would make every show look like a
    // later one.
    const bool first = !FormImages;
    CreateHeader();
    if (first) {
        FirstShow();
        PlaceAtFirstShow();
    }
    QWidget::showEvent(event);
}

// Spontaneous hide events come from the windowing system, not from a call to hide(), and do not
// record a place.
void TChromeWindow::hideEvent(QHideEvent* event) {
    // Closing hides: the place is kept then.
    if (!event->spontaneous())
        RememberPlace();
    QWidget::hideEvent(event);
}

void TChromeWindow::resizeEvent(QResizeEvent* event) {
    // A resize can come before the first show, when there is no header yet; CreateHeader() then
    // places it at the size reached.
    if (FormImages)
        FormImages->Place(width(), height());
    QWidget::resizeEvent(event);
}

// Paints from back to front: white, the background tiles below the header, then the red band. The
// plane starts four pixels below the strip and is painted after it, so it lies on top where they
// meet.
void TChromeWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const QPixmap bg = ChromeImage("BG");
    for (int row = 0; row < BgRows(height()); ++row)
        for (int column = 0; column < BgColumns(width()); ++column)
            painter.drawPixmap(column * BgTileWidth, BgTop + row * BgTileHeight, bg);
    const QPixmap redHor = ChromeImage("red_horiz");
    const QPixmap redPl = ChromeImage("red_plane");
    for (const int x : RedBandTileLefts(width(), frameGeometry().width())) {
        painter.drawPixmap(x, RedHorTop, redHor);
        painter.drawPixmap(x, RedPlaneTop, redPl);
    }
}

// Translates a hit area into the edges Qt's system resize expects; a corner is two edges combined.
// Default gives no edges.
Qt::Edges ResizeEdges(THitArea area) {
    switch (area) {
    case THitArea::Left:
        return Qt::LeftEdge;
    case THitArea::Right:
        return Qt::RightEdge;
    case THitArea::Top:
        return Qt::TopEdge;
    case THitArea::TopLeft:
        return Qt::TopEdge | Qt::LeftEdge;
    case THitArea::TopRight:
        return Qt::TopEdge | Qt::RightEdge;
    case THitArea::Bottom:
        return Qt::BottomEdge;
    case THitArea::BottomLeft:
        return Qt::BottomEdge | Qt::LeftEdge;
    case THitArea::BottomRight:
        return Qt::BottomEdge | Qt::RightEdge;
    case THitArea::Default:
        break;
    }
    return {};
}

namespace {

Qt::CursorShape CursorFor(THitArea area) {
    switch (area) {
    case THitArea::Left:
    case THitArea::Right:
        return Qt::SizeHorCursor;
    case THitArea::Top:
    case THitArea::Bottom:
        return Qt::SizeVerCursor;
    case THitArea::TopLeft:
    case THitArea::BottomRight:
        return Qt::SizeFDiagCursor;
    case THitArea::TopRight:
    case THitArea::BottomLeft:
        return Qt::SizeBDiagCursor;
    case THitArea::Default:
        break;
    }
    return Qt::ArrowCursor;
}

} // namespace

// Decides what a left press begins: a resize near the border, nothing on a red line, otherwise a
// possible move. The order matters, because the outer red lines lie inside the resize zone and
// must still resize.
void TChromeWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    const QPoint point = event->position().toPoint();
    nx = point.x();
    ny = point.y();
    const THitArea area = DoFormResize(point.x(), point.y(), width(), height(), isMinimized());
    QWindow* window = windowHandle();
    if (area != THitArea::Default) {
        if (window)
            window->startSystemResize(ResizeEdges(area));
        return;
    }
    // Mainly matters for the line under the header: in an 800 x 600 window (200, 119) is no resize
    // area but lies on MidRedHoriz, so the press ends here.
    if (FormImages) {
        if (const auto part = FormImages->PartAt(point); part && IsRedLine(*part))
            return;
    }
    // The move waits for the drag distance, so a plain click does not shift the window.
    FMovePending = true;
    FDragging = false;
}

void TChromeWindow::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    const bool held = event->buttons() & Qt::LeftButton;
    if (FMovePending && held &&
        (point - QPoint(nx, ny)).manhattanLength() >= QApplication::startDragDistance()) {
        // Cleared first, so the system is asked once for each press.
        FMovePending = false;
        // The windowing system moves the window where it can; elsewhere we do.
        QWindow* window = windowHandle();
        // With no native window, or when startSystemMove() returns false, FDragging hands the move
        // to the code below, starting with this same event.
        FDragging = !(window && window->startSystemMove());
    }
    if (FDragging && held) {
        // The point is relative to the window, so its offset from the press is how far the window
        // lags behind the mouse: at x = 100, pressed at 30 and now at 45, it goes to 115. The
        // press point is not updated, because after the move the mouse is over it again.
        move(x() + point.x() - nx, y() + point.y() - ny);
        return;
    }
    // The cursor follows the hit area just while no button is down, so it does not change during a
    // drag.
    if (!event->buttons())
        setCursor(CursorFor(DoFormResize(point.x(), point.y(), width(), height(), isMinimized())));
}

void TChromeWindow::mouseReleaseEvent(QMouseEvent* event) {
    FMovePending = false;
    FDragging = false;
    QWidget::mouseReleaseEvent(event);
}

// Receives the events of the two close labels, on which TFormImages installs it. Returning true
// ends the handling of that release; all else goes to the base class.
bool TChromeWindow::eventFilter(QObject* watched, QEvent* event) {
    // The close picture and its "X" label close the window.
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        const QString name = watched->objectName();
        if (name == QLatin1String("CloseBtnImg") || name == QLatin1String("CloseBtnLbl")) {
            CloseForm();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
