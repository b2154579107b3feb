/*
 * Builds the connect dialog and moves values between its widgets, the shared CommonDatas and
 * GlobalLan_Parameters, and the connect flow. An attempt starts in connectNewDevice, which gathers
 * the widgets into a TConnectRequest, hands it to FFlow and shows the texts as the flow left them.
 * Output comes back through callbacks: FFlow reports changes of its lines and of its busy state,
 * and link notices are added to the same lines. Actions on a registered controller take their row
 * from FChosen, not from the combo box. The constructor fills the lists before it loads saved
 * values into them.
 */
#include "devices/windows/ConnectNewDeviceWindow.h"

#include "base/Lang.h"
#include "base/PasswordProtector.h"
#include "base/TextNumbers.h"
#include "core/CommonDatas.h"
#include "devices/ConnectFields.h"
#include "devices/ControllerListTexts.h"
#include "devices/ProfileFiles.h"
#include "devices/windows/ControllerParametersWindow.h"
#include "devices/windows/MacField.h"
#include "ui/Buttons.h"
#include "ui/LangText.h"
#include "ui/TextFit.h"
#include "ui/WindowOpener.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <initializer_list>

// Turns null by itself when the window is destroyed, which closing it brings about, so test it
// before each use.
QPointer<TFormConnectNewDevice> FormConnectNewDevice;

namespace {

// Between a label's text and its field, so that neither reads as the other.
constexpr int LabelGap = 8;

// Gives UTF-8, so a character outside ASCII becomes several bytes in the result.
std::string Str(const QString& text) {
    return text.toStdString();
}

// The owner deletes the label. The width is only a starting value, since Arrange() sizes the
// labels again once translate() has set their texts.
QLabel* Label(QWidget* owner, const char* name, int x, int y, int w = 100) {
    auto* label = new QLabel(owner);
    label->setObjectName(QString::fromUtf8(name));
    label->setGeometry(x, y, w, 22);
    return label;
}

// Qt selects item 0 when the first items enter an empty box without a placeholder. That is why
// cbxParity and cbxStopBits need no index set in the constructor.
QComboBox* Combo(QWidget* owner, const char* name, int x, int y, int w,
                 const QStringList& items = {}) {
    auto* box = new QComboBox(owner);
    box->setObjectName(QString::fromUtf8(name));
    box->setGeometry(x, y, w, 24);
    box->addItems(items);
    return box;
}

// A maxLength of 0 keeps Qt's own limit, as EditMAC does. The limit is set before the text, so a
// starting text that is too long is cut to fit.
QLineEdit* Edit(QWidget* owner, const char* name, int x, int y, int w, int maxLength,
                const QString& text) {
    auto* edit = new QLineEdit(owner);
    edit->setObjectName(QString::fromUtf8(name));
    edit->setGeometry(x, y, w, 24);
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
    edit->setText(text);
    return edit;
}

// A printable character the filter refuses; keys without text (arrows,
// deletion, shortcuts) always pass.
bool Refused(const QKeyEvent* key, bool (*accepts)(char)) {
    const QString text = key->text();
    // Backspace or Ctrl+C can carry a control character as its text; that is not printable, so the
    // key passes.
    if (text.size() != 1 || !text[0].isPrint())
        return false;
    const char16_t c = text[0].unicode();
    // The range test has to come before the cast: narrowed to char, U+0141 would become 0x41 and
    // pass as a plain "A".
    return c > 0x7F || !accepts(static_cast<char>(c));
}

} // namespace

// The flow keeps a pointer to FNumbering, so FNumbering must stay declared before FFlow in the
// class: members are built in that order and destroyed in reverse, so the numbering outlives the
// flow.
TFormConnectNewDevice::TFormConnectNewDevice()
    : TChromeWindow(QStringLiteral("Connect New Device"), QSize(472, 618), false),
      FNumbering("data/ports"), FProtector(std::make_unique<TPasswordProtector>()),
      FFlow(std::make_unique<TConnectFlow>(&FNumbering)) {
    setObjectName(QStringLiteral("FormConnectNewDevice"));
    SetTitleText(TextTitleConnect);
    setAttribute(Qt::WA_DeleteOnClose);
    // Closing this window, even as the last one open, does not end the application.
    setAttribute(Qt::WA_QuitOnClose, false);
    setMinimumSize(472, 485);

    // On the grey bar after the menu labels.
    LblConnectNewDevice = Label(this, "LblConnectNewDevice", 0, 0, 300);
    QFont bold = LblConnectNewDevice->font();
    bold.setBold(true);
    LblConnectNewDevice->setFont(bold);
    LblConnectNewDevice->setStyleSheet(QStringLiteral("background: transparent;"));
    KeepAboveHeader(LblConnectNewDevice);

    rBtnComPort = new QRadioButton(QStringLiteral("USB (RS-232)"), this);
    rBtnComPort->setObjectName(QStringLiteral("rBtnComPort"));
    rBtnComPort->setGeometry(16, 125, 150, 24);
    rBtnComPort->setFont(bold);
    rBtnEthernet = new QRadioButton(QStringLiteral("Ethernet"), this);
    rBtnEthernet->setObjectName(QStringLiteral("rBtnEthernet"));
    rBtnEthernet->setGeometry(180, 125, 120, 24);
    rBtnEthernet->setFont(bold);
    // Set before the toggled signals are connected, so ShowPanel does not run here and the
    // Ethernet panel is hidden by hand below. Both buttons have the window as parent, which is
    // what makes Qt keep them exclusive.
    rBtnComPort->setChecked(true);
    cbxConnections = Combo(this, "cbxConnections", 310, 125, 150);

    PanelComParams = new QFrame(this);
    PanelComParams->setObjectName(QStringLiteral("PanelComParams"));
    PanelComParams->setGeometry(8, 155, 456, 145);
    auto* comHeading = Label(PanelComParams, "lblCom", 8, 2, 60);
    comHeading->setText(QStringLiteral("COM"));
    comHeading->setFont(bold);
    lblPortNumber = Label(PanelComParams, "lblPortNumber", 8, 26, 120);
    cbxPortNumber = Combo(PanelComParams, "cbxPortNumber", 130, 26, 100);
    lblBaudRate = Label(PanelComParams, "lblBaudRate", 8, 54, 120);
    // The order of the items matters: Request() passes the index on and SetSavedParameters()
    // restores from a stored index. "9600" is index 6, for example, so an item inserted before it
    // would shift the meaning of settings already saved.
    cbxBaudRate = Combo(PanelComParams, "cbxBaudRate", 130, 54, 100,
                        {"110", "300", "600", "1200", "2400", "4800", "9600", "14400", "19200",
                         "38400", "56000", "57600", "115200"});
    cbxBaudRate->setCurrentIndex(Default_BaudRate);
    lblBits = Label(PanelComParams, "lblBits", 8, 82, 120);
    cbxDataBits = Combo(PanelComParams, "cbxDataBits", 130, 82, 100, {"5", "6", "7", "8"});
    cbxDataBits->setCurrentIndex(Default_ByteSize);
    lblParity = Label(PanelComParams, "lblParity", 240, 26, 90);
    // translate() replaces the first three texts; "1" and "0" stay the same in every language.
    cbxParity = Combo(PanelComParams, "cbxParity", 330, 26, 110, {"None", "Odd", "Even", "1", "0"});
    lblStopBits = Label(PanelComParams, "lblStopBits", 240, 54, 90);
    cbxStopBits = Combo(PanelComParams, "cbxStopBits", 330, 54, 110, {"1", "2 (1.5)"});

    // The Ethernet panel takes the same place as the serial one.
    PanelEthernetParams = new QFrame(this);
    PanelEthernetParams->setObjectName(QStringLiteral("PanelEthernetParams"));
    PanelEthernetParams->setGeometry(PanelComParams->geometry());
    lblIP = Label(PanelEthernetParams, "lblIP", 8, 2, 80);
    EditIP = Edit(PanelEthernetParams, "EditIP", 90, 2, 140, 15, QStringLiteral("192.168.1.2"));
    lblPort = Label(PanelEthernetParams, "lblPort", 240, 2, 60);
    EditPort = Edit(PanelEthernetParams, "EditPort", 300, 2, 80, 5, QStringLiteral("5000"));
    lblMAC = Label(PanelEthernetParams, "lblMAC", 8, 32, 80);
    EditMAC = Edit(PanelEthernetParams, "EditMAC", 90, 32, 240, 0,
                   QStringLiteral("0x00 0xf8 0xdc 0x3f 0x00 0x00"));
    lblMask = Label(PanelEthernetParams, "lblMask", 8, 62, 80);
    EditMask =
        Edit(PanelEthernetParams, "EditMask", 90, 62, 140, 15, QStringLiteral("255.255.0.0"));
    lblMainGate = Label(PanelEthernetParams, "lblMainGate", 8, 92, 80);
    EditMainGate =
        Edit(PanelEthernetParams, "EditMainGate", 90, 92, 140, 15, QStringLiteral("192.168.1.1"));
    PanelEthernetParams->hide();
    // Over the free corner both panels leave, so it stays while they swap.
    ChkReconnect = new QCheckBox(this);
    // A child of the window, not of a panel, and created after both, so Qt stacks it above them.
    // Its y of 247 is the panels' top of 155 plus 92, the row of EditMainGate.
    ChkReconnect->setObjectName(QStringLiteral("ChkReconnect"));
    ChkReconnect->setGeometry(248, 247, 212, 24);

    LabelPassword = Label(this, "LabelPassword", 16, 310, 80);
    // Without CommonDatas the field starts empty.
    EditPassword =
        Edit(this, "EditPassword", 100, 310, 190, 16,
             QString::fromStdString(CommonDatas ? CommonDatas->Default_Password : std::string()));
    EditPassword->setEchoMode(QLineEdit::Password);

    CbxControllers = Combo(this, "CbxControllers", 16, 348, 329);
    RichEditConnectNew = new QPlainTextEdit(this);
    RichEditConnectNew->setObjectName(QStringLiteral("RichEditConnectNew"));
    RichEditConnectNew->setReadOnly(true);
    RichEditConnectNew->setFrameShape(QFrame::NoFrame);
    RichEditConnectNew->setGeometry(8, 416, 456, 104);

    const auto button = [this](const char* name, int x, int y, int w, int h,
                               std::function<void()> action) {
        auto* b = new TWhiteButton(this, w, h, x, y);
        b->setObjectName(QString::fromUtf8(name));
        b->BtnProc = std::move(action);
        return b;
    };
    btnConnectNewDevice =
        button("btnConnectNewDevice", 12, 380, 140, 30, [this] { connectNewDeviceNotLinked(); });
    btnParameters =
        button("btnParameters", 163, 380, 140, 30, [this] { ShowFormChangeController(); });
    btnDisconnect = button("btnDisconnect", 313, 380, 140, 30, [this] { DisconnectController(); });
    BtnAbort = button("BtnAbort", 368, 528, 95, 25, [this] { AbortConnection(); });
    btnClear = button("btnClear", 368, 560, 95, 25, [this] { ClearList(); });
    btnSetDefault = button("btnSetDefault", 304, 310, 145, 25, [this] { ResetToDefault(); });
    btnDirectControl =
        button("btnDirectControl", 260, 560, 95, 25, [this] { ShowFormDirectControl(); });
    btnLoadProgram = button("btnLoadProgram", 82, 560, 171, 25, [this] { ShowFormLoadProgram(); });
    // With WA_DeleteOnClose Qt deletes the window later, from the event loop, so the button whose
    // action is running here outlives the call.
    btnBigClose = button("btnBigClose", 10, 560, 65, 25, [this] { close(); });

    // Only the dots of the progress line: the attempt tells its own steps.
    ProgressTimer = new QTimer(this);
    ProgressTimer->setInterval(ProgressIntervalMs);
    connect(ProgressTimer, &QTimer::timeout, this, [this] { FFlow->Progress(); });
    FFlow->OnBusyChanged = [this](bool busy) {
        if (busy)
            ProgressTimer->start();
        else
            ProgressTimer->stop();
    };
    FFlow->OnLinesChanged = [this] { ShowLines(); };
    // A verdict brings the number of a language text, a message brings the text itself; other
    // changes are ignored here.
    FNotices = TNoticeSubscription([this](const TLinkNotice& notice) {
        if (notice.Change == TLinkChange::Verdict)
            WMAuthorization(notice.TextNumber);
        else if (notice.Change == TLinkChange::Message)
            PrintMessage(notice.Text);
    });

    // When the choice changes, both buttons of the pair emit toggled, one of them with false. The
    // test lets only the newly checked one swap the panels.
    connect(rBtnComPort, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            ShowPanel(true);
    });
    connect(rBtnEthernet, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            ShowPanel(false);
    });
    // EditMAC has its own repair and stays out of the list below, because the last branch of
    // eventFilter would treat its text as an IP address.
    RepairMacWhileTyping(EditMAC);
    for (QLineEdit* edit : {EditIP, EditPort, EditMask, EditMainGate, EditPassword})
        edit->installEventFilter(this);
    // activated comes only from the operator's own choice, not from setCurrentIndex. With
    // currentIndexChanged, filling the lists in code would count as a choice, and for this box a
    // choice starts a connection.
    connect(cbxConnections, &QComboBox::activated, this,
            [this](int index) { cbxConnectionsChange(index); });
    connect(CbxControllers, &QComboBox::activated, this,
            [this](int index) { CbxControllersChange(index); });

    // The ports must be listed before SetSavedParameters() looks for the saved one among them.
    // translate() needs all the widgets to exist, since it sets their texts, arranges them and
    // fills the controller list.
    InquiryPort();
    translate();
    FOnLinkedConnection = false;
    SetSavedParameters();
    ReadConnections();
}

// The two callbacks capture this, and FFlow is destroyed only after this body has ended. Left in
// place, they could be called by the ending flow while the window is already being torn down.
TFormConnectNewDevice::~TFormConnectNewDevice() {
    // The flow goes with the window and takes back its attempts under way;
    // the registered controllers stay.
    FFlow->OnBusyChanged = nullptr;
    FFlow->OnLinesChanged = nullptr;
}

void TFormConnectNewDevice::translate() {
    TChromeWindow::translate();
    // Visible only while no item is current, the state in which ReadConnections() leaves the box.
    cbxConnections->setPlaceholderText(Text(TextSavedConnections));
    LblConnectNewDevice->setText(Text(154));
    btnConnectNewDevice->SetCaption(Text(31));
    btnDisconnect->SetCaption(Text(32));
    btnParameters->SetCaption(Text(33));
    BtnAbort->SetCaption(Text(34));
    btnClear->SetCaption(Text(35));
    btnSetDefault->SetCaption(Text(276));
    btnBigClose->SetCaption(Text(282));
    btnLoadProgram->SetCaption(Text(283));
    btnDirectControl->SetCaption(Text(284));
    ChkReconnect->setText(Text(TextReconnect));
    lblPortNumber->setText(Text(20));
    lblBaudRate->setText(Text(21));
    lblBits->setText(Text(22));
    lblParity->setText(Text(23));
    lblStopBits->setText(Text(24));
    LabelPassword->setText(Text(25));
    lblIP->setText(Text(26));
    lblPort->setText(Text(27));
    lblMAC->setText(Text(28));
    lblMask->setText(Text(29));
    lblMainGate->setText(Text(30));
    // Renaming the items in place keeps the current index, which a clear and refill would lose.
    cbxParity->setItemText(0, Text(36));
    cbxParity->setItemText(1, Text(37));
    cbxParity->setItemText(2, Text(38));
    // The parity chosen survives a change of language.
    if (cbxParity->currentIndex() < 0)
        cbxParity->setCurrentIndex(0);
    // Has to follow all the texts above, because the sizes are taken from them.
    Arrange();
    // The list's texts ("disconnected") are in the language too.
    RenewControllersList();
}

// Works from the inside out: labels, the fields after them, the panels, then the window. Each step
// reads positions and widths the earlier ones have set, so the order cannot be changed freely.
void TFormConnectNewDevice::Arrange() {
    PlaceTitleLabel(LblConnectNewDevice, *topMenu);
    WidenToText(rBtnComPort, 150);
    WidenToText(rBtnEthernet, 120);
    PlaceRow(16, {rBtnComPort, rBtnEthernet, cbxConnections}, 14);

    // The serial panel: two columns of label and list.
    LabelColumn({lblPortNumber, lblBaudRate, lblBits}, 120);
    FieldsAfter(
        {{lblPortNumber, cbxPortNumber}, {lblBaudRate, cbxBaudRate}, {lblBits, cbxDataBits}},
        LabelGap);
    // cbxPortNumber stands for its whole column, whose three boxes are equally wide. With the
    // constructor's numbers the second column starts at 130 + 100 + 10 = 240.
    for (QLabel* label : {lblParity, lblStopBits})
        label->move(cbxPortNumber->x() + cbxPortNumber->width() + 10, label->y());
    LabelColumn({lblParity, lblStopBits}, 90);
    FieldsAfter({{lblParity, cbxParity}, {lblStopBits, cbxStopBits}}, LabelGap);
    for (QComboBox* box : {cbxParity, cbxStopBits})
        WidenToText(box, 110);

    // The Ethernet panel.
    LabelColumn({lblIP, lblMAC, lblMask, lblMainGate}, 80);
    FieldsAfter(
        {{lblIP, EditIP}, {lblMAC, EditMAC}, {lblMask, EditMask}, {lblMainGate, EditMainGate}},
        LabelGap);
    WidenToText(lblPort, 60);
    lblPort->move(EditIP->x() + EditIP->width() + 10, lblPort->y());
    FieldsAfter({{lblPort, EditPort}}, LabelGap);
    for (QFrame* panel : {PanelComParams, PanelEthernetParams})
        GrowToChildren(panel, 8);
    // Both panels get the larger width, so the frame does not change size when the connection type
    // is switched.
    const int panels = std::max(PanelComParams->width(), PanelEthernetParams->width());
    PanelComParams->resize(panels, PanelComParams->height());
    PanelEthernetParams->resize(panels, PanelEthernetParams->height());

    // The reconnect option follows the last row's field of either panel.
    const auto rightOf = [this](QWidget* field) {
        // The two fields compared below lie in different panels, while ChkReconnect belongs to the
        // window, so their right edges are converted to window coordinates. With the constructor's
        // numbers both give 8 + 230 = 238, and the gap of 10 puts the option at 248. The hidden
        // panel counts too, as mapTo works from geometry alone.
        return field->mapTo(this, QPoint(field->width(), 0)).x();
    };
    WidenToText(ChkReconnect, 150);
    ChkReconnect->move(std::max(rightOf(EditMainGate), rightOf(cbxDataBits)) + 10,
                       ChkReconnect->y());

    WidenToText(LabelPassword, 80);
    FieldsAfter({{LabelPassword, EditPassword}}, LabelGap);
    WidenToText(btnSetDefault, 145);
    btnSetDefault->move(EditPassword->x() + EditPassword->width() + 14, btnSetDefault->y());

    for (TWhiteButton* button : {btnConnectNewDevice, btnParameters, btnDisconnect})
        WidenToText(button, 140);
    PlaceRow(12, {btnConnectNewDevice, btnParameters, btnDisconnect}, 11);
    WidenToText(btnBigClose, 65);
    WidenToText(btnLoadProgram, 171);
    WidenToText(btnDirectControl, 95);
    WidenToText(btnClear, 95);
    WidenToText(BtnAbort, 95);
    PlaceRow(10, {btnBigClose, btnLoadProgram, btnDirectControl, btnClear}, 7);
    // Abort sits above Clear and copies its left edge and width, so this must come after the row
    // has been placed.
    BtnAbort->setGeometry(btnClear->x(), BtnAbort->y(), btnClear->width(), BtnAbort->height());
    // Comes last, because the window can only be fitted once all its children have their final
    // places.
    GrowToChildren(this, 9);
}

void TFormConnectNewDevice::showEvent(QShowEvent* event) {
    TChromeWindow::showEvent(event);
    // Coming back from the task bar is no new showing: the choice stays.
    if (event->spontaneous())
        return;
    // The order matters: with nothing chosen, the renewal chooses row 0, so the -1 has to come
    // after it for a new showing to start without a choice.
    RenewControllersList();
    FChosen.Choose(-1);
}

bool TFormConnectNewDevice::eventFilter(QObject* watched, QEvent* event) {
    auto* edit = qobject_cast<QLineEdit*>(watched);
    if (edit && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Returning true swallows the key, so the edit never sees the refused character.
        if (Refused(key, edit == EditPassword ? IsPasswordKey : IsAddressKey))
            return true;
    }
    // The key test does not cover pasted text, so the content is put in order when the field loses
    // focus. The event still goes on to the base class and the edit, which have their own work to
    // do on it.
    if (edit && event->type() == QEvent::FocusOut) {
        const std::string text = Str(edit->text());
        if (edit == EditPassword)
            edit->setText(QString::fromStdString(NormalisePasswordText(text)));
        else if (edit == EditPort)
            edit->setText(
                QString::fromStdString(NormalisePortText(text, GlobalLan_Parameters.port)));
        else if (edit == EditIP)
            edit->setText(QString::fromStdString(LeftIPFieldText(text)));
        else
            edit->setText(QString::fromStdString(TestIPString(text)));
    }
    return TChromeWindow::eventFilter(watched, event);
}

void TFormConnectNewDevice::ShowPanel(bool usb) {
    PanelComParams->setVisible(usb);
    PanelEthernetParams->setVisible(!usb);
}

void TFormConnectNewDevice::ShowLines() {
    QStringList lines;
    for (const std::string& line : FFlow->Lines())
        lines << QString::fromStdString(line);
    RichEditConnectNew->setPlainText(lines.join(QLatin1Char('\n')));
    // setPlainText puts the view back at the top, so it is scrolled to the end each time to keep
    // the newest line in sight.
    RichEditConnectNew->verticalScrollBar()->setValue(
        RichEditConnectNew->verticalScrollBar()->maximum());
}

// Selects the last port listed: index 2 of three. With no ports the index is -1, which Qt takes as
// no selection, and Request() then sends an empty port text.
void TFormConnectNewDevice::InquiryPort() {
    cbxPortNumber->clear();
    for (const int number : FNumbering.AvailablePorts())
        cbxPortNumber->addItem(QString::number(number));
    cbxPortNumber->setCurrentIndex(cbxPortNumber->count() - 1);
}

// The profiles come from the current working directory, and cbxConnectionsChange() looks a name up
// there again. If the directory changes in between, the names listed here no longer belong to it.
void TFormConnectNewDevice::ReadConnections() {
    cbxConnections->clear();
    for (const std::string& name : ListProfiles(std::filesystem::current_path(), ".cnt"))
        cbxConnections->addItem(QString::fromStdString(name));
    cbxConnections->setCurrentIndex(-1);
}

// Runs at construction and again after a profile has been read. A connection type that is neither
// serial nor Ethernet leaves the radio buttons and panels as they are.
void TFormConnectNewDevice::SetSavedParameters() {
    if (!CommonDatas)
        return;
    const TConnections& saved = CommonDatas->ConnectionProp;
    ChkReconnect->setChecked(saved.Reconnect);
    if (saved.ConType == ConTypeUSB || saved.ConType == ConTypeComPort) {
        rBtnComPort->setChecked(true);
        // setChecked emits nothing when the button is already checked, so the panel is also set
        // directly.
        ShowPanel(true);
    } else if (saved.ConType == ConTypeEthernet) {
        rBtnEthernet->setChecked(true);
        ShowPanel(false);
    }
    const TConnectFieldTexts texts = SavedConnectFieldTexts(saved, GlobalLan_Parameters.port);
    EditPassword->setText(QString::fromStdString(texts.Password));
    EditPort->setText(QString::fromStdString(texts.Lan.Port));
    EditMAC->setText(QString::fromStdString(texts.Lan.MAC));
    EditMask->setText(QString::fromStdString(texts.Lan.Mask));
    EditMainGate->setText(QString::fromStdString(texts.Lan.MainGate));
    EditIP->setText(QString::fromStdString(texts.Lan.IP));
    const auto select = [](QComboBox* box, int stored) {
        box->setCurrentIndex(StoredItemIndex(stored, box->count(), box->currentIndex()));
    };
    select(cbxBaudRate, saved.BaudRate);
    select(cbxDataBits, saved.ByteSize);
    select(cbxParity, saved.Parity);
    select(cbxStopBits, saved.StopBits);
    // The saved port is a number and not an index, because the ports listed can differ from one
    // run to the next. If it is not among them, the selection made by InquiryPort() stays.
    const int port = cbxPortNumber->findText(QString::number(saved.PortNumber));
    if (port >= 0)
        cbxPortNumber->setCurrentIndex(port);
}

// Passes the Ethernet texts to the free function of the same name together with
// GlobalLan_Parameters, then shows the texts as that function left them, except the MAC. The
// leading :: is needed: without it the name would mean this method, which takes no arguments.
void TFormConnectNewDevice::GetLanParameters() {
    TLanFieldTexts fields{Str(EditIP->text()), Str(EditPort->text()), Str(EditMAC->text()),
                          Str(EditMask->text()), Str(EditMainGate->text())};
    ::GetLanParameters(fields, GlobalLan_Parameters);
    EditIP->setText(QString::fromStdString(fields.IP));
    EditPort->setText(QString::fromStdString(fields.Port));
    EditMask->setText(QString::fromStdString(fields.Mask));
    EditMainGate->setText(QString::fromStdString(fields.MainGate));
}

// Resets the password and only the settings of the connection type now selected; the other panel's
// fields, the port number and the reconnect option keep their values.
void TFormConnectNewDevice::ResetToDefault() {
    if (CommonDatas)
        EditPassword->setText(QString::fromStdString(CommonDatas->Default_Password));
    if (rBtnComPort->isChecked()) {
        cbxBaudRate->setCurrentIndex(Default_BaudRate);
        cbxParity->setCurrentIndex(Default_Parity);
        cbxDataBits->setCurrentIndex(Default_ByteSize);
        cbxStopBits->setCurrentIndex(Default_StopBits);
    }
    if (rBtnEthernet->isChecked()) {
        const TLanFieldTexts texts = LanFieldTexts(DefaultLanParameters());
        EditIP->setText(QString::fromStdString(texts.IP));
        EditPort->setText(QString::fromStdString(texts.Port));
        EditMask->setText(QString::fromStdString(texts.Mask));
        EditMainGate->setText(QString::fromStdString(texts.MainGate));
        EditMAC->setText(QString::fromStdString(texts.MAC));
    }
}

TConnectRequest TFormConnectNewDevice::Request() const {
    TConnectRequest request;
    request.USB = rBtnComPort->isChecked();
    request.Password = Str(EditPassword->text());
    request.Reconnect = ChkReconnect->isChecked();
    request.Lan = {Str(EditIP->text()), Str(EditPort->text()), Str(EditMAC->text()),
                   Str(EditMask->text()), Str(EditMainGate->text())};
    TComFieldValues& com = request.Com;
    com.PortItemText = cbxPortNumber->currentIndex() >= 0 ? Str(cbxPortNumber->currentText()) : "";
    // The lists go out both as an index and as text: 9600 baud is BaudRate 6 with BaudText "9600".
    // The parity text follows the current language, so only its index stays the same across
    // languages.
    com.BaudRate = cbxBaudRate->currentIndex();
    com.ByteSize = cbxDataBits->currentIndex();
    com.Parity = cbxParity->currentIndex();
    com.StopBits = cbxStopBits->currentIndex();
    com.BaudText = Str(cbxBaudRate->currentText());
    com.ByteSizeText = Str(cbxDataBits->currentText());
    com.ParityText = Str(cbxParity->currentText());
    com.StopBitsText = Str(cbxStopBits->currentText());
    return request;
}

// For the button: clears the mark a chosen profile may have left, so that this attempt does not
// count as one made from a profile.
void TFormConnectNewDevice::connectNewDeviceNotLinked() {
    FOnLinkedConnection = false;
    connectNewDevice();
}

void TFormConnectNewDevice::connectNewDevice() {
    if (!CommonDatas)
        return;
    // Kept in a local because its texts are read again after Connect, to show them in the fields.
    // A USB attempt leaves the Ethernet fields untouched.
    TConnectRequest request = Request();
    FFlow->Connect(request);
    EditPassword->setText(QString::fromStdString(request.Password));
    if (!request.USB) {
        EditIP->setText(QString::fromStdString(request.Lan.IP));
        EditPort->setText(QString::fromStdString(request.Lan.Port));
        EditMask->setText(QString::fromStdString(request.Lan.Mask));
        EditMainGate->setText(QString::fromStdString(request.Lan.MainGate));
    }
}

void TFormConnectNewDevice::AbortConnection() {
    FFlow->Abort();
}

void TFormConnectNewDevice::DisconnectController() {
    // The row is asked for at the moment of the click, since it can move while the window is open.
    // A negative row means there is nothing to disconnect.
    if (const int row = FChosen.Row(); CommonDatas && row >= 0)
        LinkManager().DisconnectController2(row, "by user");
}

void TFormConnectNewDevice::ClearList() {
    // The lines belong to the flow. Emptying only the text box would not last, as the next
    // ShowLines() would bring them all back.
    FFlow->ClearList();
}

// The choice is recorded even if the box has no such item: with an empty list, 0 is passed to
// FChosen while the box stays as it is. A negative number leaves the box without a current item.
void TFormConnectNewDevice::SetNewControllerNumber(int NewNumber) {
    FChosen.Choose(NewNumber);
    if (NewNumber < CbxControllers->count())
        CbxControllers->setCurrentIndex(NewNumber);
}

void TFormConnectNewDevice::CbxControllersChange(int index) {
    SetNewControllerNumber(index);
}

void TFormConnectNewDevice::RenewControllersList() {
    // Clearing loses the current item, and Qt shows item 0 as soon as the first one is added, so
    // the choice has to be put back afterwards. If the chosen controller moved from row 2 to row
    // 1, FChosen gives 1 and the box follows.
    CbxControllers->clear();
    for (const std::string& item : ConnectWindowControllerItems(LinkManager().Rows()))
        CbxControllers->addItem(QString::fromStdString(item));
    // The chosen controller stays chosen wherever its row went; one whose row
    // another took is chosen no more than the list shows it.
    if (!FChosen.Chosen())
        SetNewControllerNumber(0);
    else if (const int row = FChosen.Row(); row >= 0 && row < CbxControllers->count())
        CbxControllers->setCurrentIndex(row);
}

void TFormConnectNewDevice::ShowFormChangeController() {
    const int row = FChosen.Row();
    if (row < 0)
        return;
    ShowFormControllerParameters(row, FOnLinkedConnection);
    // The mark is good for one opening: the parameters window gets it once, and the next opening
    // passes false unless another profile has been chosen.
    FOnLinkedConnection = false;
}

void TFormConnectNewDevice::ShowFormDirectControl() {
    OpenWindow(TWindowId::DirectControl);
}

void TFormConnectNewDevice::ShowFormLoadProgram() {
    OpenWindow(TWindowId::ProgramLoad);
}

// Reads the chosen profile and connects with it at once. Any result other than Read ends here,
// with the fields and the mark unchanged.
void TFormConnectNewDevice::cbxConnectionsChange(int index) {
    if (index < 0 || !CommonDatas)
        return;
    const TConnectionProfileChoice choice =
        ChooseConnectionProfile(std::filesystem::current_path(),
                                Str(cbxConnections->itemText(index)), *CommonDatas, *FProtector);
    if (choice != TConnectionProfileChoice::Read)
        return;
    // connectNewDevice() takes its values from the fields and not from CommonDatas, so the fields
    // must be filled first, or the attempt would use the previous ones. It is called directly
    // because connectNewDeviceNotLinked() would clear the mark just set.
    SetSavedParameters();
    FOnLinkedConnection = true;
    connectNewDevice();
}

// The number becomes text when the notice arrives. translate() does not go back over the lines, so
// those already added keep the language they were written in.
void TFormConnectNewDevice::WMAuthorization(int textNumber) {
    FFlow->AddLine(Lang.GetLangAddF(textNumber));
}

void TFormConnectNewDevice::PrintMessage(const std::string& text) {
    FFlow->AddLine(text);
}
