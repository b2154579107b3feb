/*
 * Builds the three menu labels and their drop-downs as children of the owner window and turns
 * mouse events on the labels into menus. The labels are plain QLabels, so TMyMenu installs itself
 * as their event filter to see the clicks. An entry calls OpenWindow with a window id and holds no
 * pointer to the window it opens. TranslateMenu replaces the English starting texts and lays the
 * labels out again, since their widths change with the language.
 */
#include "ui/MyMenu.h"

#include "base/Lang.h"
#include "ui/ChromeGeometry.h"
#include "ui/TextFit.h"
#include "ui/WindowOpener.h"

#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>

namespace {

QLabel* MenuLabel(QWidget* owner, const char* text, const char* name) {
    auto* label = new QLabel(QString::fromUtf8(text), owner);
    label->setObjectName(QString::fromUtf8(name));
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setCursor(Qt::PointingHandCursor);
    // The size must fit the text before any neighbour is placed, because PlaceRightOf reads this
    // width. The position set next is final for the first label only; the constructor moves the
    // other two.
    label->adjustSize();
    label->move(8, MenuTop);
    // GrowToChildren skips widgets with this property, so a menu label never makes the window
    // grow.
    label->setProperty(ChromePartProperty, true);
    return label;
}

QMenu* DropDown(QWidget* owner) {
    auto* menu = new QMenu(owner);
    QFont font = menu->font();
    font.setPointSize(8);
    menu->setFont(font);
    return menu;
}

// The left label needs its final size and place first, so a row is laid out from left to right.
// With the left label at x 8 and 30 wide, the next one starts at 8 + 30 + 8 = 46.
void PlaceRightOf(QLabel* label, const QLabel* left) {
    label->move(left->x() + left->width() + 8, MenuTop);
}

} // namespace

TMyMenu::TMyMenu(QWidget* AOwner) : QObject(AOwner), OwnerForm(AOwner) {
    lblInfo = MenuLabel(AOwner, "Info", "lblInfo");
    lblAdditional = MenuLabel(AOwner, "Additional", "lblAdditional");
    lblSettings = MenuLabel(AOwner, "Settings", "lblSettings");
    PlaceRightOf(lblAdditional, lblInfo);
    PlaceRightOf(lblSettings, lblAdditional);

    mmInfo = DropDown(AOwner);
    mmAdditional = DropDown(AOwner);
    mmSettings = DropDown(AOwner);
    MenuSeeLogs = mmInfo->addAction(QStringLiteral("See logs"), [] { OpenWindow(TWindowId::Log); });
    MenuChangeLAN = mmAdditional->addAction(QStringLiteral("LAN settings"),
                                            [] { OpenWindow(TWindowId::ChangeLAN); });
    MenuReset = mmAdditional->addAction(QStringLiteral("Reset"),
                                        [] { OpenWindow(TWindowId::ResetController); });
    MenuLanguage =
        mmSettings->addAction(QStringLiteral("Language"), [] { OpenWindow(TWindowId::Lang); });
    MenuProgramSettings = mmSettings->addAction(QStringLiteral("Program Settings"),
                                                [] { OpenWindow(TWindowId::ProgramSettings); });

    for (QLabel* label : {lblInfo, lblAdditional, lblSettings})
        label->installEventFilter(this);
}

void TMyMenu::BringAllToFront() {
    lblInfo->raise();
    lblAdditional->raise();
    lblSettings->raise();
}

bool TMyMenu::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == lblInfo)
            Popup(lblInfo, mmInfo);
        else if (watched == lblAdditional)
            Popup(lblAdditional, mmAdditional);
        else if (watched == lblSettings)
            Popup(lblSettings, mmSettings);
        // The left release is consumed here, so neither the label nor the window under it handles
        // the click again.
        return true;
    }
    if (event->type() == QEvent::MouseButtonPress)
        return true; // a press on a label does not start a drag of the window
    return QObject::eventFilter(watched, event);
}

void TMyMenu::Popup(QLabel* label, QMenu* menu) {
    // The label's bottom left corner is mapped to screen coordinates, which popup expects. popup
    // returns at once, so the event filter does not wait for a choice.
    menu->popup(label->mapToGlobal(QPoint(0, label->height())));
}

// Each label goes through text, size and place before the next one is placed against it. Anything
// laid out after the last label, such as the window title, has to be placed after this call.
void TranslateMenu(TMyMenu& MenuSample) {
    const auto text = [](int index) { return QString::fromStdString(Lang.GetLangAddF(index)); };
    MenuSample.lblInfo->setText(text(113));
    MenuSample.lblInfo->adjustSize();
    MenuSample.MenuSeeLogs->setText(text(106));
    MenuSample.lblAdditional->setText(text(107));
    MenuSample.lblAdditional->adjustSize();
    PlaceRightOf(MenuSample.lblAdditional, MenuSample.lblInfo);
    MenuSample.MenuChangeLAN->setText(text(108));
    MenuSample.MenuReset->setText(text(109));
    MenuSample.lblSettings->setText(text(110));
    MenuSample.lblSettings->adjustSize();
    PlaceRightOf(MenuSample.lblSettings, MenuSample.lblAdditional);
    MenuSample.MenuProgramSettings->setText(text(111));
    MenuSample.MenuLanguage->setText(text(112));
}
