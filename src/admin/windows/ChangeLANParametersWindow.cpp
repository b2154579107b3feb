/*
 * Lays out the LAN fields under a controller list and turns button presses into calls on FFlow,
 * which holds the choice and the rules. A write goes through Plan, perhaps a question, and then
 * SendFields; a read goes straight to Get. Once either is queued, BeginWait starts FWait, whose
 * end calls FFlow.WaitOver so that the next request is accepted. Answers return through callbacks
 * to the status line or the fields. A list index is used as the registry row, so the list has to
 * be renewed when the registry changes.
 */
#include "admin/windows/ChangeLANParametersWindow.h"

#include "admin/windows/AdminMessages.h"
#include "admin/windows/InertWait.h"
#include "admin/windows/KeyFilter.h"
#include "base/Lang.h"
#include "base/TextNumbers.h"
#include "core/CommonDatas.h"
#include "devices/windows/MacField.h"
#include "link/LinkManager.h"
#include "ui/Buttons.h"
#include "ui/LangText.h"
#include "ui/TextFit.h"

#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

QPointer<TFormChangeLANParameters> FormChangeLANParameters;

namespace {

QLabel* Label(QWidget* owner, const char* name, int x, int y, int w) {
    auto* label = new QLabel(owner);
    label->setObjectName(QString::fromUtf8(name));
    label->setGeometry(x, y, w, 22);
    return label;
}

// A maxLength of 0 keeps Qt's own limit, as the MAC field does.
QLineEdit* Edit(QWidget* owner, const char* name, int x, int y, int w, int maxLength,
                const char* text) {
    auto* edit = new QLineEdit(QString::fromUtf8(text), owner);
    edit->setObjectName(QString::fromUtf8(name));
    edit->setGeometry(x, y, w, 24);
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
    return edit;
}

constexpr int ButtonWidth = 370;
constexpr int ButtonHeight = 25;
// Clear of the red line along the bottom edge, and of each other.
constexpr int ButtonMargin = 8;
// Between a label's text and its field.
constexpr int LabelGap = 8;

} // namespace

// Builds everything but the two buttons, which stay null until FirstShow; translate and
// PlaceButtons can run earlier and test for that.
TFormChangeLANParameters::TFormChangeLANParameters(int ControllerIndex)
    : TChromeWindow(QStringLiteral("Change LAN parameters"), QSize(409, 335), false),
      FWait(new TInertWait(this, [this] { FFlow.WaitOver(); })) {
    setObjectName(QStringLiteral("FormChangeLANParameters"));
    // Closing frees the window, and Qt does not quit the program when this was the last one open.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_QuitOnClose, false);
    setMinimumWidth(385);

    CbxControllers = new QComboBox(this);
    CbxControllers->setObjectName(QStringLiteral("CbxControllers"));
    CbxControllers->setGeometry(16, 127, 377, 24);

    PanelEthernetParams = new QFrame(this);
    PanelEthernetParams->setObjectName(QStringLiteral("PanelEthernetParams"));
    PanelEthernetParams->setGeometry(8, 153, 393, 121);
    lblParametersSR = Label(PanelEthernetParams, "lblParametersSR", 8, 0, 377);
    QFont bold = lblParametersSR->font();
    bold.setBold(true);
    lblParametersSR->setFont(bold);
    lblIP = Label(PanelEthernetParams, "lblIP", 8, 21, 112);
    EditIP = Edit(PanelEthernetParams, "EditIP", 122, 21, 130, 15, "192.168.1.2");
    lblPort = Label(PanelEthernetParams, "lblPort", 260, 21, 60);
    EditPort = Edit(PanelEthernetParams, "EditPort", 322, 21, 63, 5, "5000");
    lblMAC = Label(PanelEthernetParams, "lblMAC", 8, 46, 112);
    EditMAC =
        Edit(PanelEthernetParams, "EditMAC", 122, 46, 263, 0, "0x00 0xf8 0xdc 0x3f 0x00 0x00");
    lblMask = Label(PanelEthernetParams, "lblMask", 8, 71, 112);
    EditMask = Edit(PanelEthernetParams, "EditMask", 122, 71, 130, 15, "255.255.0.0");
    lblMainGate = Label(PanelEthernetParams, "lblMainGate", 8, 96, 112);
    EditMainGate = Edit(PanelEthernetParams, "EditMainGate", 122, 96, 130, 15, "192.168.1.1");

    // The filter sees the fields' keys and focus changes before the fields do.
    for (QLineEdit* edit : {EditIP, EditPort, EditMAC, EditMask, EditMainGate})
        edit->installEventFilter(this);
    RepairMacWhileTyping(EditMAC);
    // Qt emits activated only for the operator's own picks. Selecting a row in code does not reach
    // CbxControllersChange, which is why the constructor calls Choose itself.
    connect(CbxControllers, &QComboBox::activated, this,
            [this](int index) { CbxControllersChange(index); });

    FillControllers();
    FFlow.Choose(ControllerIndex);
    CbxControllers->setCurrentIndex(ControllerIndex);
    translate();
}

// Measures the new texts and lays the fields out again, so it serves a language change as well as
// the first layout. The steps build on each other: labels, then fields, then the panel, then the
// window.
void TFormChangeLANParameters::translate() {
    TChromeWindow::translate();
    CbxControllers->setPlaceholderText(Text(3));
    if (BtnChangeLAN)
        BtnChangeLAN->SetCaption(Text(4));
    if (BtnGetLan)
        BtnGetLan->SetCaption(Text(5));
    lblIP->setText(Text(6));
    lblPort->setText(Text(7));
    lblMAC->setText(Text(8));
    lblMask->setText(Text(9));
    lblMainGate->setText(Text(10));
    // The fields follow their labels, as wide as the labels need.
    LabelColumn({lblIP, lblMAC, lblMask, lblMainGate}, 112);
    FieldsAfter(
        {{lblIP, EditIP}, {lblMAC, EditMAC}, {lblMask, EditMask}, {lblMainGate, EditMainGate}},
        LabelGap);
    WidenToText(lblPort, 60);
    // Placed only now, because the right edge of the IP field is not settled until FieldsAfter has
    // moved it.
    lblPort->move(EditIP->x() + EditIP->width() + 8, lblPort->y());
    FieldsAfter({{lblPort, EditPort}}, LabelGap);
    WidenToText(lblParametersSR, 377);
    GrowToChildren(PanelEthernetParams, 8);
    GrowToChildren(this, 8);
    // The two buttons keep to the bottom edge, below the fields however tall they grew.
    const int buttonsFrom = PanelEthernetParams->geometry().bottom() + 1 + ButtonMargin;
    // With the panel as built, its bottom is 273, so buttonsFrom is 282 and the minimum height 282
    // + 50 + 16 = 348, more than the 335 the constructor asks for. PlaceButtons then puts the
    // upper button at 348 - 66 = 282, just where the margin ends.
    setMinimumHeight(buttonsFrom + 2 * ButtonHeight + 2 * ButtonMargin);
    if (height() < minimumHeight())
        resize(width(), minimumHeight());
}

void TFormChangeLANParameters::FirstShow() {
    BtnChangeLAN = new TWhiteButton(this, ButtonWidth, ButtonHeight, 20, 0);
    BtnChangeLAN->setObjectName(QStringLiteral("BtnChangeLAN"));
    BtnChangeLAN->BtnProc = [this] { ChangeLANParameters(); };
    BtnGetLan = new TWhiteButton(this, ButtonWidth, ButtonHeight, 20, 0);
    BtnGetLan->setObjectName(QStringLiteral("BtnGetLan"));
    BtnGetLan->BtnProc = [this] { GetLANParameters(); };
    PlaceButtons();
    BtnChangeLAN->show();
    BtnGetLan->show();
    // The call in the constructor found no buttons to caption.
    translate();
}

void TFormChangeLANParameters::resizeEvent(QResizeEvent* event) {
    TChromeWindow::resizeEvent(event);
    PlaceButtons();
}

void TFormChangeLANParameters::PlaceButtons() {
    // Anchored to the left and bottom edges.
    if (BtnChangeLAN)
        BtnChangeLAN->move(20, height() - 2 * ButtonHeight - 2 * ButtonMargin);
    if (BtnGetLan)
        BtnGetLan->move(20, height() - ButtonHeight - ButtonMargin);
}

// Returning true swallows a key before the field gets it. Anything not refused here goes on to the
// base class and then to the field.
bool TFormChangeLANParameters::eventFilter(QObject* watched, QEvent* event) {
    auto* edit = qobject_cast<QLineEdit*>(watched);
    if (edit && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (edit == EditMAC) {
            // A typed character replaces the digit at the caret.
            if (TypesCharacter(key) && !EditMAC->hasSelectedText()) {
                const auto at =
                    MacTypingPosition(static_cast<std::size_t>(EditMAC->cursorPosition()));
                // Beyond the last digit place the key is swallowed, so typing cannot lengthen the
                // text.
                if (!at)
                    return true;
                // The key is not consumed: the field handles it next and types over the one
                // selected character. With the caret at 0 that is character 2, just past the "0x".
                EditMAC->setSelection(static_cast<int>(*at), 1);
            }
        } else if (RefusedKey(key, IsAddressKey)) {
            return true;
        }
    }
    if (edit && edit != EditMAC && event->type() == QEvent::FocusOut) {
        // Leaving a field repairs its text by that field's own rule, with the global port handed
        // in for the port field. The MAC field is left out here, as RepairMacWhileTyping was
        // applied to it in the constructor.
        const std::string text = edit->text().toStdString();
        edit->setText(QString::fromStdString(
            edit == EditPort ? NormalisePortText(text, GlobalLan_Parameters.port)
            : edit == EditIP ? LeftIPFieldText(text)
                             : TestIPString(text)));
    }
    return TChromeWindow::eventFilter(watched, event);
}

void TFormChangeLANParameters::FillControllers() {
    // Clearing and refilling can move the current index, and those signals are held back; the
    // caller selects the right row afterwards.
    const QSignalBlocker quiet(CbxControllers);
    CbxControllers->clear();
    for (const Tcontroller& row : LinkManager().Rows())
        CbxControllers->addItem(QString::fromStdString(row.alias));
}

void TFormChangeLANParameters::RenewControllersList() {
    FillControllers();
    // The row is looked up again from the held identity, so the selection follows a controller
    // that moved. A row of -1 leaves nothing selected.
    CbxControllers->setCurrentIndex(FFlow.ControllerNumber());
}

void TFormChangeLANParameters::CbxControllersChange(int index) {
    FFlow.Choose(index);
    // The old status text spoke of the controller chosen before.
    lblParametersSR->clear();
}

TLanFieldTexts TFormChangeLANParameters::Fields() const {
    // The texts are matched by position and are all strings, so two swapped ones would still
    // compile.
    return {EditIP->text().toStdString(), EditPort->text().toStdString(),
            EditMAC->text().toStdString(), EditMask->text().toStdString(),
            EditMainGate->text().toStdString()};
}

void TFormChangeLANParameters::ShowFields(const TLanFieldTexts& fields) {
    EditIP->setText(QString::fromStdString(fields.IP));
    EditPort->setText(QString::fromStdString(fields.Port));
    EditMAC->setText(QString::fromStdString(fields.MAC));
    EditMask->setText(QString::fromStdString(fields.Mask));
    EditMainGate->setText(QString::fromStdString(fields.MainGate));
}

bool TFormChangeLANParameters::Waiting() const {
    return FWait->Active();
}

// Call this only after FFlow has queued a request. The flow's own wait is running by then, and it
// ends only when this timed one reports back; until that happens, Set and Get refuse.
void TFormChangeLANParameters::BeginWait() {
    FWait->Start({CbxControllers, PanelEthernetParams, BtnChangeLAN, BtnGetLan}, HandlingWaitMs());
}

void TFormChangeLANParameters::ChangeLANParameters() {
    const TChangeLanFlow::TPlan plan = FFlow.Plan(Fields(), GlobalLan_Parameters.port);
    switch (plan.Step) {
    case TChangeLanFlow::TPlan::TStep::Refused:
        ShowNotice(this, Message, QString::fromStdString(plan.Text));
        break;
    case TChangeLanFlow::TPlan::TStep::Confirm:
        // This returns at once, and nothing is sent unless Yes is pressed. SendFields then reads
        // the fields anew, and Set tests the wait, row and link again, since the controller may
        // have gone while the question stood.
        AskToConfirm(this, Message,
                     QString::fromStdString(Lang.GetLangAddF(TextLanAddressQuestion) + " " +
                                            FFlow.Alias() + " (" + plan.From + " -> " + plan.To +
                                            ")?"),
                     [this] { SendFields(); });
        break;
    case TChangeLanFlow::TPlan::TStep::Send:
        SendFields();
        break;
    }
}

void TFormChangeLANParameters::SendFields() {
    TLanFieldTexts fields = Fields();
    const bool sent = FFlow.Set(fields, GlobalLan_Parameters.port,
                                FLife.Guard([this](const TRequestOutcome& answer) {
                                    // An answer without a code, or one not marked to show its
                                    // result, leaves the status line as it was.
                                    if (answer.Code && answer.ShowsResult)
                                        ShowCommandResult(*answer.Code);
                                }));
    // Set normalised this copy in place, so the fields now show what went into the block. If Set
    // refused before building it, the same texts are written back.
    ShowFields(fields);
    if (sent)
        BeginWait();
}

// A read does not use the fields, so there is no Plan and a faulty text does not stop it.
void TFormChangeLANParameters::GetLANParameters() {
    // The window deletes itself on close and the answer may come later, so the callback holding
    // this goes through FLife.
    const bool sent = FFlow.Get(FLife.Guard([this](const TRequestOutcome& answer) {
        if (answer.Lan)
            UpdateLanParameters(*answer.Lan);
    }));
    if (sent)
        BeginWait();
}

void TFormChangeLANParameters::ShowCommandResult(std::uint8_t code) {
    lblParametersSR->setText(Text(TChangeLanFlow::ResultText(code)));
}

// Replaces whatever stands in the fields, typed changes included, with the values the controller
// reported.
void TFormChangeLANParameters::UpdateLanParameters(const TLanArray& LanArray) {
    ShowFields(LanArrayTexts(LanArray));
    lblParametersSR->setText(Text(157));
}
