/*
 * Builds the controls that motion windows share and keeps them in step with one watched
 * controller, held in FWatched. A choice in the combo and a renewed list both end in ShowWatched,
 * which updates the parameters button, the label and the state display and then refits the window.
 * Link notices take a separate path, through HearNotice to the state display. The derived window
 * has to set State before ShowWatched first runs, because that method uses it unchecked.
 */
#include "motion/windows/MotionWindow.h"

#include "base/Lang.h"
#include "base/TextNumbers.h"
#include "devices/windows/ControllerParametersWindow.h"
#include "model/ControllerModel.h"
#include "motion/DirectControlRules.h"
#include "motion/windows/ControllerStateDisplay.h"
#include "ui/Buttons.h"
#include "ui/LangText.h"
#include "ui/WindowDirectory.h"
#include "ui/WindowOpener.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// Below the red line under the menu bar.
constexpr int BodyTop = 124;

} // namespace

TMotionWindow::TMotionWindow(const QString& caption)
    : TChromeWindow(caption, QSize(1180, 760), false) {
    // Closing this window does not count towards ending the application.
    setAttribute(Qt::WA_QuitOnClose, false);
    FBody = new QWidget(this);
    FBodyLayout = new QVBoxLayout(FBody);
    FBodyLayout->setContentsMargins(8, 0, 8, 8);
    LblHeading = new QLabel(FBody);
    LblHeading->setObjectName(QStringLiteral("LblHeading"));
    LblHeading->setStyleSheet(QStringLiteral("font-weight: bold;"));
    FBodyLayout->addWidget(LblHeading);

    auto* top = new QHBoxLayout();
    CbxControllers = new QComboBox(FBody);
    CbxControllers->setObjectName(QStringLiteral("CbxControllers"));
    CbxControllers->setMinimumWidth(260);
    LblController = new QLabel(FBody);
    LblController->setObjectName(QStringLiteral("LblController"));
    top->addWidget(CbxControllers);
    top->addWidget(LblController, 1);
    FBodyLayout->addLayout(top);
    // `activated` comes only from the operator's choice, not from setCurrentIndex, so rebuilding
    // the list does not look like a new choice.
    connect(CbxControllers, &QComboBox::activated, this,
            [this](int index) { CbxControllersChange(index); });

    BtnChangeControllerParameters =
        White(FBody, "BtnChangeControllerParameters", 200, [this] { ShowFormChangeController(); });
    CbxProgNum = new QComboBox(FBody);
    CbxProgNum->setObjectName(QStringLiteral("CbxProgNum"));
    CbxProgNum->setFixedWidth(140);
    // Black like every other choice: grey reads as disabled.
    CbxProgNum->setStyleSheet(
        QStringLiteral("font-weight: bold; font-family: 'Arial Unicode MS';"));
    // Subscribed last, when the widgets above exist. State is still null at this point, which
    // HearNotice allows for.
    FNotices = TNoticeSubscription([this](const TLinkNotice& notice) { HearNotice(notice); });
}

TWhiteButton* TMotionWindow::White(QWidget* owner, const char* name, int w,
                                   std::function<void()> action) {
    auto* button = new TWhiteButton(owner, w, 28, 0, 0);
    button->setObjectName(QString::fromUtf8(name));
    button->setFixedSize(w, 28);
    button->BtnProc = std::move(action);
    return button;
}

// Wraps the panel and remembers the box in FPanelBox for FitToTexts. With the horizontal bar off,
// a panel wider than its box would be cut off, so that method has to keep the box wide enough.
QWidget* TMotionWindow::Scrolled(QWidget* panel) {
    auto* box = new QScrollArea(FBody);
    box->setObjectName(QStringLiteral("PanelScroll"));
    box->setWidget(panel);
    box->setWidgetResizable(true);
    box->setFrameShape(QFrame::NoFrame);
    // The window's drawn background shows through, as around the panel.
    box->viewport()->setAutoFillBackground(false);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setMinimumHeight(160);
    FPanelBox = box;
    return box;
}

void TMotionWindow::TranslateMemoryItems() {
    // The memory chosen survives a change of language.
    const QSignalBlocker quiet(CbxProgNum);
    // On the first call the combo is empty and this is -1. Restoring it at the end undoes any
    // selection made by adding items, so the placeholder shows until the operator chooses.
    const int chosen = CbxProgNum->currentIndex();
    CbxProgNum->clear();
    for (int memory = 0; memory < ProgramMemories; ++memory)
        CbxProgNum->addItem(Text(48) + QStringLiteral(" №") + QString::number(memory));
    CbxProgNum->setPlaceholderText(Text(48) + QStringLiteral(" №"));
    CbxProgNum->setCurrentIndex(chosen);
}

// Items are added in order from memory 0, so the index is the memory number. The range check comes
// before the narrowing cast, which would turn -1 into 255.
std::optional<std::uint8_t> TMotionWindow::ChosenMemory() {
    const int memory = CbxProgNum->currentIndex();
    if (memory < 0 || memory >= ProgramMemories) {
        ShowMessage(Text(TextChooseMemory));
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(memory);
}

// Works from the inside out: pending layout requests, the panel's box, the body's layout, then the
// window. Measuring the window earlier would use the sizes of the old texts.
void TMotionWindow::FitToTexts() {
    // The inner layouts take the new texts first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // The panel's box is as wide as the panel and its scroll bar.
    if (FPanelBox)
        FPanelBox->setMinimumWidth(FPanelBox->widget()->minimumSizeHint().width() +
                                   FPanelBox->verticalScrollBar()->sizeHint().width());
    FBody->layout()->activate();
    // The body starts BodyTop below the window's top, so that height is added. A body needing 900
    // x 700 gives 900 x 824, which the lower limit widens to 1000 x 824.
    setMinimumSize(
        (FBody->layout()->minimumSize() + QSize(0, BodyTop)).expandedTo(QSize(1000, 640)));
    // Only grows the window; a size the operator has enlarged is kept.
    resize(size().expandedTo(minimumSize()));
}

// FBody is in no layout of the window, so it is placed by hand at each resize.
void TMotionWindow::resizeEvent(QResizeEvent* event) {
    TChromeWindow::resizeEvent(event);
    FBody->setGeometry(0, BodyTop, width(), height() - BodyTop);
}

// Leads through RenewControllersList to ShowWatched, so State has to be set before the window is
// first shown.
void TMotionWindow::FirstShow() {
    RenewControllersList();
}

// A controller that was chosen and has gone gets its own text; with none chosen the label is
// empty.
void TMotionWindow::ShowControllerLabel() {
    QString text;
    if (const auto row = SelectedController())
        text = QString::fromStdString(ControllerLabelText(*row, Lang.GetLangAddF(256)));
    else if (FWatched.Gone())
        text = Text(TextControllerGone);
    LblController->setText(text);
}

// Rebuilds the combo from the current rows and finds the watched controller's place again. Signals
// are blocked only within the inner block, so clearing and refilling stay silent.
void TMotionWindow::RenewControllersList() {
    const auto rows = LinkManager().Rows();
    {
        const QSignalBlocker quiet(CbxControllers);
        CbxControllers->clear();
        for (const Tcontroller& row : rows)
            CbxControllers->addItem(
                QString::fromStdString(ControllerItemText(row, Lang.GetLangAddF(257))));
        // A gone controller leaves the combo without a selection.
        CbxControllers->setCurrentIndex(FWatched.ListRow(rows.size()));
    }
    ShowWatched();
}

void TMotionWindow::CbxControllersChange(int index) {
    FWatched.Choose(index);
    ShowWatched();
}

// FitToTexts comes last because the button, the label and the state display may all have changed
// the space needed.
void TMotionWindow::ShowWatched() {
    BtnChangeControllerParameters->setVisible(FWatched.Row() >= 0);
    ShowControllerLabel();
    State->SetController(FWatched.Id());
    FitToTexts();
}

// The row is looked up at the click, so it is right even if the list has changed since the choice.
void TMotionWindow::ShowFormChangeController() {
    ShowFormControllerParameters(FWatched.Row(), false);
}

// While one message is visible, further ones are dropped, not queued. The box deletes itself on
// closing, which sets the QPointer back to null.
void TMotionWindow::ShowMessage(const QString& text) {
    if (Message && Message->isVisible())
        return;
    Message =
        new QMessageBox(QMessageBox::Warning, ApplicationTitle(), text, QMessageBox::Ok, this);
    Message->setObjectName(QStringLiteral("Message"));
    Message->setAttribute(Qt::WA_DeleteOnClose);
    // Returns at once; the caller goes on while the box is still open.
    Message->open();
}

// Status notices are held back from the state display while the parameters window is open; the
// other kinds pass through.
void TMotionWindow::HearNotice(const TLinkNotice& notice) {
    // While the parameters window is open the driver status is its alone.
    if (notice.Change == TLinkChange::Status &&
        WindowDirectory().IsOpen(TWindowId::ControllerParameters))
        return;
    if (State) // made by the window after this part
        State->Show(notice);
}
