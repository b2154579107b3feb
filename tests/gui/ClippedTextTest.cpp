#include "GuiTestEnvironment.h"
#include "link/LinkManager.h"

#include "app/windows/LangWindow.h"
#include "app/windows/WindowTable.h"
#include "core/CommonDatas.h"
#include "devices/ConnectFlow.h"
#include "devices/windows/ControllerParametersWindow.h"
#include "ui/Buttons.h"
#include "ui/ChromeGeometry.h"
#include "ui/ChromeWindow.h"
#include "ui/TextFit.h"
#include "ui/WindowOpener.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QToolButton>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

// Every text of every window of the window table must fit its widget, every
// control must lie wholly inside the widget that holds it, and every window
// must fit a 1366 x 768 screen, in both languages; a second run of this
// program does the same at twice the scale (QT_SCALE_FACTOR=2: the screen
// then counts the same logical pixels).

namespace {

std::string Str(const QString& text) {
    return text.toStdString();
}

std::string Describe(const QWidget* widget) {
    const QString name = widget->objectName();
    return Str(name.isEmpty() ? QString::fromUtf8(widget->metaObject()->className()) : name);
}

struct TTextSpace {
    QFont Font;
    QRect Area;
    QString Text;
    bool Ink = false;  // compare the drawn ink, not the line height
    bool Wrap = false; // broken into lines at the area's width
};

// The room a widget gives its text, as its style lays it out; nothing for a
// widget that shows no text of its own.
std::vector<TTextSpace> Spaces(QWidget* widget) {
    std::vector<TTextSpace> spaces;
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        if (label->text().isEmpty() || label->hasScaledContents())
            return spaces;
        const int margin = label->margin() + std::max(label->indent(), 0);
        spaces.push_back({label->font(),
                          label->contentsRect().adjusted(margin, margin, -margin, -margin),
                          label->text(), false, label->wordWrap()});
    } else if (auto* box = qobject_cast<QCheckBox*>(widget)) {
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = box->text();
        option.iconSize = box->iconSize();
        spaces.push_back({box->font(),
                          box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box),
                          box->text()});
    } else if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
        QStyleOptionButton option;
        option.initFrom(radio);
        option.text = radio->text();
        spaces.push_back(
            {radio->font(),
             radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio),
             radio->text()});
    } else if (auto* push = qobject_cast<QPushButton*>(widget)) {
        QStyleOptionButton option;
        option.initFrom(push);
        option.text = push->text();
        QRect area = push->style()->subElementRect(QStyle::SE_PushButtonContents, &option, push);
        if (!push->icon().isNull())
            area.setLeft(area.left() + push->iconSize().width() + 4);
        spaces.push_back({push->font(), area, push->text()});
    } else if (auto* tool = qobject_cast<QToolButton*>(widget)) {
        if (tool->toolButtonStyle() != Qt::ToolButtonIconOnly || tool->icon().isNull())
            spaces.push_back({tool->font(), tool->contentsRect(), tool->text()});
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                           QStyle::SC_ComboBoxEditField, combo);
        for (int i = 0; i < combo->count(); ++i)
            spaces.push_back({combo->font(), field, combo->itemText(i)});
    } else if (auto* picture = qobject_cast<TPictureButton*>(widget)) {
        if (picture->CaptionIsText())
            spaces.push_back(
                {picture->CaptionFont(), picture->CaptionRect(), picture->Caption(), true});
    }
    return spaces;
}

bool IsChrome(const QWidget* widget) {
    return widget->property(ChromePartProperty).toBool();
}

// The chrome piece (header picture, menu label) that lies over `widget`, if any.
const QWidget* CoveringChrome(QWidget* root, QWidget* widget) {
    if (IsChrome(widget))
        return nullptr;
    const QWidget* own = widget;
    while (own->parentWidget() != root)
        own = own->parentWidget();
    const QObjectList& stack = root->children(); // bottom to top
    // What shows of it: a scrolled box shows part of its content.
    const QRect shown = widget->visibleRegion().boundingRect();
    const QRect area(widget->mapTo(root, shown.topLeft()), shown.size());
    for (qsizetype i = stack.indexOf(own) + 1; i < stack.size(); ++i) {
        const auto* piece = qobject_cast<const QWidget*>(stack[i]);
        if (piece && IsChrome(piece) && piece->isVisibleTo(root) &&
            piece->geometry().intersects(area))
            return piece;
    }
    return nullptr;
}

// One line per text that does not fit, or that a piece of the chrome
// covers: window, widget, text, sizes.
std::vector<std::string> ClippedTexts(const std::string& window, QWidget* root) {
    std::vector<std::string> problems;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(root))
            continue;
        if (const QWidget* piece = CoveringChrome(root, widget); piece && !Spaces(widget).empty())
            problems.push_back(window + ": " + Describe(widget) + " lies under " + Describe(piece) +
                               " at " + std::to_string(piece->x()) + ", " +
                               std::to_string(piece->y()));
        for (const TTextSpace& space : Spaces(widget)) {
            if (space.Text.isEmpty())
                continue;
            const QFontMetrics metrics(space.Font, widget);
            const QRect needed =
                space.Wrap ? metrics.boundingRect(QRect(0, 0, space.Area.width(), 1 << 20),
                                                  Qt::TextWordWrap, space.Text)
                           : metrics.boundingRect(QRect(), Qt::TextShowMnemonic, space.Text);
            const int height =
                space.Ink ? metrics.tightBoundingRect(space.Text).height() : needed.height();
            if (needed.width() <= space.Area.width() && height <= space.Area.height())
                continue;
            std::ostringstream line;
            line << window << ": " << Describe(widget) << " \"" << Str(space.Text) << "\" needs "
                 << needed.width() << " x " << height << ", has " << space.Area.width() << " x "
                 << space.Area.height();
            problems.push_back(line.str());
        }
    }
    return problems;
}

// The smallest screen the station is made for: a laptop's.
constexpr QSize LaptopScreen(1366, 768);

// Whether a widget's place is the toolkit's business: the rows and cells of a
// scrolled view, a tab stack's pages, the popups of a combo box.
bool PlacedByItsView(const QWidget* widget) {
    const QWidget* parent = widget->parentWidget();
    return widget->isWindow() || !parent ||
           qobject_cast<const QAbstractScrollArea*>(parent->parentWidget()) ||
           qobject_cast<const QStackedWidget*>(parent) || qobject_cast<const QComboBox*>(parent);
}

// The red lines that frame a window below its header.
std::vector<QRect> FrameLines(QWidget* root) {
    std::vector<QRect> lines;
    if (const auto* chrome = qobject_cast<TChromeWindow*>(root); chrome && chrome->FormImages)
        for (const THeaderPart part :
             {THeaderPart::RedLeftLine, THeaderPart::RedRightLine, THeaderPart::BottomRedHoriz})
            lines.push_back(chrome->FormImages->Parts.at(part)->geometry());
    return lines;
}

// One line per control that reaches out of the widget holding it (and so
// is cut at its edge) or lies on the window's red frame, and with `screen`
// one for a window larger than the laptop's screen.
std::vector<std::string> OutsideControls(const std::string& window, QWidget* root, bool screen) {
    std::vector<std::string> problems;
    const QSize frame = root->frameGeometry().size();
    if (screen && (frame.width() > LaptopScreen.width() || frame.height() > LaptopScreen.height()))
        problems.push_back(window + ": the window is " + std::to_string(frame.width()) + " x " +
                           std::to_string(frame.height()) + ", larger than the screen");
    const std::vector<QRect> lines = FrameLines(root);
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(root) || PlacedByItsView(widget))
            continue;
        // A control, not a box of controls: what shows on the frame.
        const bool control = widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).empty();
        // What shows of it: a scrolled box shows part of its content.
        const QRect shown = widget->visibleRegion().boundingRect();
        const QRect onRoot(widget->mapTo(root, shown.topLeft()), shown.size());
        if (!IsChrome(widget) && control)
            for (const QRect& line : lines)
                if (line.intersects(onRoot))
                    problems.push_back(window + ": " + Describe(widget) +
                                       " lies on the red frame at " + std::to_string(line.x()) +
                                       ", " + std::to_string(line.y()));
        const QRect area = widget->parentWidget()->rect();
        if (area.contains(widget->geometry()))
            continue;
        const QRect place = widget->geometry();
        std::ostringstream line;
        line << window << ": " << Describe(widget) << " at " << place.x() << ", " << place.y()
             << " (" << place.width() << " x " << place.height() << ") reaches out of "
             << Describe(widget->parentWidget()) << " (" << area.width() << " x " << area.height()
             << ")";
        problems.push_back(line.str());
    }
    return problems;
}

// One line per label whose text reaches within a few pixels of the field
// beside it: it reads as part of the field.
std::vector<std::string> TouchingLabels(const std::string& window, QWidget* root) {
    constexpr int Air = 4;
    std::vector<std::string> problems;
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(root) || label->text().isEmpty() || label->wordWrap() ||
            IsChrome(label))
            continue;
        const QRect text(
            label->geometry().topLeft(),
            QSize(label->fontMetrics().horizontalAdvance(label->text()), label->height()));
        for (QObject* object : label->parentWidget()->children()) {
            auto* field = qobject_cast<QWidget*>(object);
            if (!field || !field->isVisibleTo(root) ||
                !(qobject_cast<QLineEdit*>(field) || qobject_cast<QComboBox*>(field)))
                continue;
            const QRect place = field->geometry();
            const bool sameRow = place.top() < text.bottom() && text.top() < place.bottom();
            if (sameRow && place.left() >= text.left() && place.left() - text.right() - 1 < Air)
                problems.push_back(window + ": " + Describe(label) + " \"" + Str(label->text()) +
                                   "\" touches " + Describe(field));
        }
    }
    return problems;
}

class TClippedTexts : public TStationFixture {
protected:
    // A controller row on a serial port, disconnected, so that the windows
    // that list controllers open and show the long connection line.
    void AddSerialRow() {
        Tcontroller row;
        row.ConType = ConTypeDisconnected;
        row.alias = "COM5 RS-232";
        row.parameters = "RS-232 " + ComPortSettingsText(5, TComFieldValues{});
        row.Id = RowIdentity(row.alias);
        LinkManager().AppendRow(row);
    }

    // Opens every window of the table; those the table cannot make alone
    // are made as their openers make them.
    void OpenAll() {
        for (const TWindowTableEntry& entry : WindowTableEntries()) {
            if (!entry.Built)
                continue;
            OpenWindow(entry.Id);
            if (!WindowOf(entry.Id) && entry.Id == TWindowId::ControllerParameters) {
                if (TFormControllerParameters* form = ShowFormControllerParameters(0, true))
                    form->SetLanParametersEnabled(true);
            }
            EXPECT_NE(WindowOf(entry.Id), nullptr) << entry.Name << " did not open";
        }
        QApplication::processEvents();
    }

    // `screen`: also every window on the laptop's screen.
    std::vector<std::string> Check(bool screen) {
        std::vector<std::string> problems;
        for (const TWindowTableEntry& entry : WindowTableEntries())
            if (QWidget* window = WindowOf(entry.Id)) {
                std::vector<std::string> found = ClippedTexts(entry.Name, window);
                for (std::vector<std::string> more : {OutsideControls(entry.Name, window, screen),
                                                      TouchingLabels(entry.Name, window)})
                    found.insert(found.end(), more.begin(), more.end());
                problems.insert(problems.end(), found.begin(), found.end());
                Picture(entry.Name, window);
            }
        return problems;
    }

    // With XQJ_SCREENSHOTS set to a folder, each checked window is saved
    // there as <language>-<window>.png (how docs/screenshots is made).
    static void Picture(const std::string& name, QWidget* window) {
        const QString folder = qEnvironmentVariable("XQJ_SCREENSHOTS");
        if (folder.isEmpty() || !CommonDatas)
            return;
        QString file = QString::fromStdString(CommonDatas->Language + "-" + name).toLower();
        file.replace(QLatin1Char(' '), QLatin1Char('-'));
        window->grab().save(QDir(folder).filePath(file + QStringLiteral(".png")));
    }

    static std::string Lines(const std::vector<std::string>& problems) {
        std::string text;
        for (const std::string& line : problems)
            text += line + "\n";
        return text;
    }

    void SwitchTo(const char* language) {
        OpenWindow(TWindowId::Lang);
        ASSERT_TRUE(FormLang);
        const int index = FormLang->ComboBoxLang->findText(QString::fromUtf8(language));
        ASSERT_GE(index, 0);
        FormLang->LanguageChosen(index);
        ASSERT_EQ(CommonDatas->Language, language);
    }

    // Opens every window in English, checks, switches to Spanish, checks
    // the translated windows, then the windows made anew in Spanish.
    void CheckBothLanguages(bool screen) {
        Start();
        AddSerialRow();
        OpenAll();
        const auto english = Check(screen);
        EXPECT_TRUE(english.empty()) << Lines(english);

        SwitchTo("ESP");
        const auto switched = Check(screen);
        EXPECT_TRUE(switched.empty()) << Lines(switched);
        DestroyApplicationWindows();
        OpenAll();
        const auto spanish = Check(screen);
        EXPECT_TRUE(spanish.empty()) << Lines(spanish);
        Stop();
    }
};

TEST_F(TClippedTexts, EveryWindowFitsItsTextsAndALaptopScreenInEnglishAndSpanish) {
    CheckBothLanguages(true);
}

TEST_F(TClippedTexts, EveryWindowFitsItsTextsInALargerDesktopFont) {
    // Desktops often give programs a larger font than the bare platform's;
    // the windows grow for it, beyond a laptop's screen where they must.
    const QFont before = QApplication::font();
    QFont larger = before;
    larger.setPointSize(std::max(11, before.pointSize() + 2));
    QApplication::setFont(larger);
    CheckBothLanguages(false);
    QApplication::setFont(before);
}

} // namespace
