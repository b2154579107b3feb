/*
 * Takes a new password typed twice, hands it to FFlow with the chosen controller and shows the
 * result. FFlow holds the controller number and the state behind the grey field and the notice;
 * the window re-reads that state in ShowFieldLook after each step that may alter it. Keys are
 * filtered on their way into the two fields. A sent change empties the fields and starts the inert
 * wait, while the answer arrives separately through a guarded callback. Status and notice texts
 * can make the window grow, and CloseForm shrinks it back.
 */
#include "admin/windows/SetPasswordWindow.h"

#include "admin/windows/AdminMessages.h"
#include "admin/windows/InertWait.h"
#include "admin/windows/KeyFilter.h"
#include "base/Lang.h"
#include "base/TextNumbers.h"
#include "devices/ConnectFields.h"
#include "ui/Buttons.h"
#include "ui/LangText.h"
#include "ui/TextFit.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>

// Stays set while CloseForm has only hidden the window, and turns null once the window is
// destroyed.
QPointer<TFormSetPassword> FormSetPassword;

namespace {

constexpr int ButtonWidth = 240;
constexpr int ButtonHeight = 25;
constexpr int NoticeTop = 238;
constexpr int NoticeWidth = 370;
// Room under the notice for the button.
constexpr int BottomRoom = 45;

} // namespace

TFormSetPassword::TFormSetPassword(int ControllerIndex)
    : TChromeWindow(QStringLiteral("Change password"), QSize(402, 299), true),
      FWait(new TInertWait(this, [this] { FFlow.WaitOver(); })) {
    setObjectName(QStringLiteral("FormSetPassword"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_QuitOnClose, false);
    // CloseForm returns to this minimum height, so it must match the height the window opens with.
    setMinimumSize(385, 299);

    lblText = new QLabel(this);
    lblText->setObjectName(QStringLiteral("lblText"));
    lblText->setGeometry(16, 126, 370, 22);
    QFont bold = lblText->font();
    bold.setBold(true);
    lblText->setFont(bold);
    CbxControllers = new QComboBox(this);
    CbxControllers->setObjectName(QStringLiteral("CbxControllers"));
    CbxControllers->setEditable(true);
    // Text typed into the box only searches the list; without this policy, Enter would add it as a
    // new item that stands for no controller.
    CbxControllers->setInsertPolicy(QComboBox::NoInsert);
    CbxControllers->setGeometry(16, 150, 370, 24);
    EditPassword = new QLineEdit(this);
    EditPassword->setObjectName(QStringLiteral("EditPassword"));
    EditPassword->setEchoMode(QLineEdit::Password);
    EditPassword->setMaxLength(16);
    EditPassword->setGeometry(16, 180, 220, 24);
    EditPassword->installEventFilter(this);
    EditPasswordRepeat = new QLineEdit(this);
    EditPasswordRepeat->setObjectName(QStringLiteral("EditPasswordRepeat"));
    EditPasswordRepeat->setEchoMode(QLineEdit::Password);
    EditPasswordRepeat->setMaxLength(16);
    EditPasswordRepeat->setGeometry(16, 208, 220, 24);
    EditPasswordRepeat->installEventFilter(this);
    lblPasswordNotice = new QLabel(this);
    lblPasswordNotice->setObjectName(QStringLiteral("lblPasswordNotice"));
    lblPasswordNotice->setWordWrap(true);
    lblPasswordNotice->hide();

    connect(CbxControllers, &QComboBox::activated, this,
            [this](int index) { CbxControllersChange(index); });
    // Typed text chooses the item it names, or none.
    connect(CbxControllers->lineEdit(), &QLineEdit::textEdited, this,
            [this](const QString& text) { CbxControllersChange(CbxControllers->findText(text)); });

    // Filling comes before choosing, because SetNewControllerNumber selects a row only if the list
    // has it.
    FillControllers(false);
    SetNewControllerNumber(ControllerIndex);
    ShowFieldLook();
    translate();
}

void TFormSetPassword::translate() {
    TChromeWindow::translate();
    ShowStatus(Text(11));
    CbxControllers->lineEdit()->setPlaceholderText(Text(12));
    EditPassword->setPlaceholderText(Text(TextNewPassword));
    EditPasswordRepeat->setPlaceholderText(Text(TextRepeatNewPassword));
    if (BtnSetNewPassword)
        BtnSetNewPassword->SetCaption(Text(13));
    ShowFieldLook();
}

void TFormSetPassword::FirstShow() {
    BtnSetNewPassword = new TWhiteButton(this, ButtonWidth, ButtonHeight, 16, 0);
    BtnSetNewPassword->setObjectName(QStringLiteral("BtnSetNewPassword"));
    BtnSetNewPassword->BtnProc = [this] { ChangePassword(); };
    PlaceButton();
    BtnSetNewPassword->show();
    translate();
}

void TFormSetPassword::resizeEvent(QResizeEvent* event) {
    TChromeWindow::resizeEvent(event);
    PlaceButton();
}

void TFormSetPassword::PlaceButton() {
    // Anchored to the left and bottom edges.
    if (BtnSetNewPassword)
        BtnSetNewPassword->move(16, height() - ButtonHeight - 10);
}

// Returning true swallows the key press, so a refused character never reaches the field.
// Everything else goes on to the base class, which may have filters of its own.
bool TFormSetPassword::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == EditPassword || watched == EditPasswordRepeat) &&
        event->type() == QEvent::KeyPress &&
        RefusedKey(static_cast<QKeyEvent*>(event), IsPasswordKey))
        return true;
    return TChromeWindow::eventFilter(watched, event);
}

// The window lives on after this, so whatever the next opening must not show is undone here. The
// notice is hidden and the height restored before ShowFieldLook, which brings both back if FFlow
// still reports a change.
void TFormSetPassword::CloseForm() {
    hide();
    if (Message)
        Message->close();
    EditPassword->clear();
    EditPasswordRepeat->clear();
    FFlow.Forget();
    ShowStatus(Text(11));
    lblPasswordNotice->hide();
    resize(width(), minimumHeight());
    ShowFieldLook();
}

void TFormSetPassword::ShowStatus(const QString& text) {
    // The window grows to a status that needs more than the line it has.
    lblText->setText(text);
    WidenToText(lblText, 370);
    GrowToChildren(this, 8);
}

// Brings the password field's colour and the notice in line with FFlow. It only ever shows the
// notice and never hides it; that is left to CloseForm.
void TFormSetPassword::ShowFieldLook() {
    EditPassword->setStyleSheet(FFlow.FieldGrey() ? QStringLiteral("background: silver;")
                                                  : QString());
    if (!FFlow.Changed())
        return;
    lblPasswordNotice->setText(Text(TextPasswordNotice));
    // Measures the wrapped text at the label's width; the 1000 is only a generous limit for the
    // height.
    const int h = lblPasswordNotice->fontMetrics()
                      .boundingRect(QRect(0, 0, NoticeWidth, 1000), Qt::TextWordWrap,
                                    lblPasswordNotice->text())
                      .height();
    lblPasswordNotice->setGeometry(16, NoticeTop, NoticeWidth, h);
    lblPasswordNotice->show();
    // Grows the window but never shrinks it. A notice 16 pixels high needs 238 + 16 + 45 = 299,
    // the opening height, so nothing changes; one of 32 pixels needs 315 and the window is resized
    // to that.
    if (height() < NoticeTop + h + BottomRoom)
        resize(width(), NoticeTop + h + BottomRoom);
}

void TFormSetPassword::FillControllers(bool marked) {
    const QSignalBlocker quiet(CbxControllers);
    CbxControllers->clear();
    for (const std::string& item : SetPasswordControllerItems(LinkManager().Rows(), marked))
        CbxControllers->addItem(QString::fromStdString(item));
}

// FFlow takes the number in any case, but the list follows only if it has such a row. A NewNumber
// of -1 passes the test and clears the selection; one at or past the count leaves the selection as
// it was.
void TFormSetPassword::SetNewControllerNumber(int NewNumber) {
    FFlow.SetNewControllerNumber(NewNumber);
    if (NewNumber < CbxControllers->count()) {
        const QSignalBlocker quiet(CbxControllers);
        CbxControllers->setCurrentIndex(NewNumber);
    }
}

void TFormSetPassword::RenewControllersList() {
    FillControllers(true);
    // FFlow decides which row of the new list stands for the chosen controller, as its position
    // may have changed; a negative answer means that there is none.
    const int row = FFlow.RowToSelect(static_cast<std::size_t>(CbxControllers->count()));
    if (row >= 0) {
        SetNewControllerNumber(row);
        return;
    }
    // No row shows a controller that has none.
    const QSignalBlocker quiet(CbxControllers);
    CbxControllers->setCurrentIndex(-1);
    if (FFlow.Gone())
        ShowStatus(Text(TextControllerGone));
}

void TFormSetPassword::CbxControllersChange(int index) {
    FFlow.SetNewControllerNumber(index);
}

bool TFormSetPassword::Waiting() const {
    return FWait->Active();
}

void TFormSetPassword::ChangePassword() {
    ShowStatus(Text(13));
    const TSetPasswordFlow::TChange change =
        FFlow.Change(EditPassword->text().toStdString(), EditPasswordRepeat->text().toStdString(),
                     FLife.Guard([this](const TRequestOutcome& answer) {
                         if (answer.Code && answer.ShowsResult)
                             ShowCommandResult(*answer.Code);
                     }));
    // Change has already taken the texts by now, so the fields can be emptied.
    if (change.Sent) {
        // The controller holds the password now; the window keeps none.
        EditPassword->clear();
        EditPasswordRepeat->clear();
        FWait->Start({CbxControllers, EditPassword, EditPasswordRepeat, BtnSetNewPassword},
                     HandlingWaitMs());
    } else if (!change.Why.empty()) {
        ShowNotice(this, Message, QString::fromStdString(change.Why));
    }
}

void TFormSetPassword::ShowCommandResult(std::uint8_t code) {
    // FFlow must handle the code first: it picks the text, and ShowFieldLook then reads the state
    // it is left in.
    ShowStatus(Text(FFlow.ShowCommandResult(code)));
    ShowFieldLook();
}
