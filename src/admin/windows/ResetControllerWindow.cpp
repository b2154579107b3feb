/*
 * Lets the operator pick a controller and, after a confirmation, hands a reset request to FFlow.
 * The choice goes from the list to FFlow, which holds the number while the list is refilled.
 * ResetController checks and asks, SendReset sends and starts the inert wait, and the answer's
 * code comes back through a guarded callback to ShowCommandResult. The button is made only at the
 * first show, so code that can run earlier tests it for null.
 */
#include "admin/windows/ResetControllerWindow.h"

#include "admin/HandlingWait.h"
#include "admin/windows/AdminMessages.h"
#include "admin/windows/InertWait.h"
#include "base/Lang.h"
#include "base/TextNumbers.h"
#include "link/LinkManager.h"
#include "ui/Buttons.h"
#include "ui/LangText.h"

#include <QComboBox>
#include <QLabel>

// Turns null by itself when the window, which deletes itself on close, is destroyed.
QPointer<TFormResetController> FormResetController;

namespace {

constexpr int ButtonWidth = 340;
constexpr int ButtonHeight = 25;

} // namespace

TFormResetController::TFormResetController(int ControllerIndex)
    : // The drawn header takes 120 pixels; two lines of text, the list and
      // the button need the rest.
      TChromeWindow(QStringLiteral("Reset Controller"), QSize(384, 235), false),
      FWait(new TInertWait(this, [this] { FFlow.WaitOver(); })) {
    setObjectName(QStringLiteral("FormResetController"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_QuitOnClose, false);
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(10);
    setFont(font);

    lblResetText = new QLabel(this);
    lblResetText->setObjectName(QStringLiteral("lblResetText"));
    lblResetText->setWordWrap(true);
    lblResetText->setGeometry(16, 125, 352, 38);
    CbxControllers = new QComboBox(this);
    CbxControllers->setObjectName(QStringLiteral("CbxControllers"));
    CbxControllers->setGeometry(16, 164, 352, 24);
    connect(CbxControllers, &QComboBox::activated, this,
            [this](int index) { CbxControllersChange(index); });

    // The list is filled first, since an index can only be selected among existing items.
    // Selecting by code does not emit activated, so FFlow has to be told the choice separately.
    FillControllers();
    FFlow.Choose(ControllerIndex);
    CbxControllers->setCurrentIndex(ControllerIndex);
    translate();
}

void TFormResetController::translate() {
    TChromeWindow::translate();
    lblResetText->setText(Text(131));
    if (BtnResetController)
        BtnResetController->SetCaption(Text(133));
    CbxControllers->setPlaceholderText(Text(132));
}

void TFormResetController::FirstShow() {
    BtnResetController = new TWhiteButton(this, ButtonWidth, ButtonHeight, 22, 0);
    BtnResetController->setObjectName(QStringLiteral("BtnResetController"));
    BtnResetController->BtnProc = [this] { ResetController(); };
    PlaceButton();
    BtnResetController->show();
    translate();
}

void TFormResetController::resizeEvent(QResizeEvent* event) {
    TChromeWindow::resizeEvent(event);
    PlaceButton();
}

void TFormResetController::PlaceButton() {
    // Anchored to the left and bottom edges.
    if (BtnResetController)
        BtnResetController->move(22, height() - ButtonHeight - 8);
}

void TFormResetController::FillControllers() {
    const QSignalBlocker quiet(CbxControllers);
    CbxControllers->clear();
    for (const Tcontroller& row : LinkManager().Rows())
        CbxControllers->addItem(QString::fromStdString(row.alias));
}

void TFormResetController::RenewControllersList() {
    FillControllers();
    // Clearing the list lost the selection; the number comes back from FFlow, and -1 selects
    // nothing.
    CbxControllers->setCurrentIndex(FFlow.ControllerNumber());
}

void TFormResetController::CbxControllersChange(int index) {
    FFlow.Choose(index);
}

bool TFormResetController::Waiting() const {
    return FWait->Active();
}

void TFormResetController::ResetController() {
    // Puts the standing text back, so the result of an earlier reset is not taken for this one's.
    lblResetText->setText(Text(131));
    if (const auto unreachable = FFlow.Unreachable()) {
        ShowNotice(this, Message, QString::fromStdString(*unreachable));
        return;
    }
    // A reset stops the motor and the program that runs: the operator names the controller.
    AskToConfirm(this, Message,
                 Text(TextResetQuestion) + " " + QString::fromStdString(FFlow.Alias()) + "?",
                 [this] { SendReset(); });
}

void TFormResetController::SendReset() {
    const bool sent = FFlow.Reset(FLife.Guard([this](const TRequestOutcome& answer) {
        if (answer.Code && answer.ShowsResult)
            ShowCommandResult(*answer.Code);
    }));
    // The controls go inert only for a request that was handed over; when the time is up, FWait
    // enables them and calls FFlow.WaitOver.
    if (sent)
        FWait->Start({CbxControllers, BtnResetController}, HandlingWaitMs());
}

void TFormResetController::ShowCommandResult(std::uint8_t code) {
    lblResetText->setText(Text(TResetControllerFlow::ResultText(code)));
}
