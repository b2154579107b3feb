/*
 * Lets the operator choose motor settings from four lists and two radio buttons and turns the
 * choice into one parameter text. That text is either emitted as a command, which closes the
 * window, or sent at once to the target SendTarget names, which leaves it open. The constructor
 * places the widgets at nominal positions and ends in translate, which fills in the texts;
 * translate goes on to RefreshSendTarget, and that to Arrange, so a change of language or target
 * also renews the layout.
 */
#include "devices/windows/CmdMotorParametersWindow.h"

#include "base/Lang.h"
#include "base/TextNumbers.h"
#include "core/DecimalSeparator.h"
#include "devices/CmdMotorParameters.h"
#include "devices/MotorTexts.h"
#include "ui/Buttons.h"
#include "ui/TextFit.h"

#include <QComboBox>
#include <QLabel>
#include <QRadioButton>

#include <algorithm>

// Becomes null by itself when the window is deleted on closing.
QPointer<TFormCmdMotorParameters> FormCmdMotorParameters;

namespace {

QStringList Items(const std::vector<std::string>& items) {
    QStringList list;
    for (const std::string& item : items)
        list << QString::fromStdString(item);
    return list;
}

QComboBox* Combo(QWidget* owner, const char* name, int x, int y) {
    auto* box = new QComboBox(owner);
    box->setObjectName(QString::fromUtf8(name));
    box->setGeometry(x, y, 180, 24);
    return box;
}

// The index is read before clear() drops it; an empty box is on its first fill and takes
// `initial`. Only the index carries over, so the items must keep their order from one language to
// the next.
void Relabel(QComboBox* box, const QStringList& items, int initial) {
    const int selected = box->count() > 0 ? box->currentIndex() : initial;
    box->clear();
    box->addItems(items);
    box->setCurrentIndex(selected);
}

} // namespace

TFormCmdMotorParameters::TFormCmdMotorParameters()
    : TChromeWindow(QStringLiteral("Motor Control Parameters"), QSize(409, 335), false) {
    setObjectName(QStringLiteral("FormCmdMotorParameters"));
    SetTitleText(TextTitleSetMode);
    setAttribute(Qt::WA_DeleteOnClose);
    // Closing this window, even as the last one open, does not end the program.
    setAttribute(Qt::WA_QuitOnClose, false);

    CbxMicrostepping = Combo(this, "CbxMicrostepping", 16, 144);
    CbxStopCurrent = Combo(this, "CbxStopCurrent", 200, 144);
    CbxRatedCurrent = Combo(this, "CbxRatedCurrent", 16, 173);
    CbxMotorType = Combo(this, "CbxMotorType", 200, 173);
    // Filled once, here: these items take no translated text, so translate leaves them alone.
    CbxMotorType->addItems(Items(MotorTypeItems()));
    CbxMotorType->setCurrentIndex(1);
    // Matches current control being checked below, which happens before the signals are connected
    // and so does not run the handler.
    CbxMotorType->setEnabled(false);
    lblPhasesControl = new QLabel(this);
    lblPhasesControl->setGeometry(32, 223, 160, 20);
    rBtnCurrentControl = new QRadioButton(this);
    rBtnCurrentControl->setObjectName(QStringLiteral("rBtnCurrentControl"));
    rBtnCurrentControl->setGeometry(200, 224, 88, 20);
    rBtnVoltageControl = new QRadioButton(this);
    rBtnVoltageControl->setObjectName(QStringLiteral("rBtnVoltageControl"));
    rBtnVoltageControl->setGeometry(288, 224, 120, 20);
    rBtnCurrentControl->setChecked(true);
    // One click toggles both buttons and runs the handler twice; it works out the enabled states
    // afresh from the buttons, so the repeat changes nothing.
    for (QRadioButton* radio : {rBtnCurrentControl, rBtnVoltageControl})
        connect(radio, &QRadioButton::toggled, this, [this] { rBtnVoltageCurrentControlClick(); });

    BtnAddCmdMotorParameters = new TWhiteButton(this, 380, 25, 20, 260);
    BtnAddCmdMotorParameters->setObjectName(QStringLiteral("BtnAddCmdMotorParameters"));
    BtnAddCmdMotorParameters->BtnProc = [this] { AddCmdMotorParameters(); };
    BtnSendNow = new TWhiteButton(this, 380, 25, 20, 292);
    BtnSendNow->setObjectName(QStringLiteral("BtnSendNow"));
    BtnSendNow->BtnProc = [this] { SendCmdMotorParametersNow(); };
    BtnSendNow->hide();
    // Last, because it touches the widgets created above.
    translate();
}

void TFormCmdMotorParameters::translate() {
    TChromeWindow::translate();
    const auto text = [](int index) { return Lang.GetLangAddF(index); };
    Relabel(CbxMicrostepping, Items(MicrosteppingItems(text(140))), 1);
    Relabel(CbxStopCurrent, Items(StopCurrentItems(text(143))), 1);
    Relabel(CbxRatedCurrent, Items(RatedCurrentItems(text(142), LocaleDecimalSeparator())), 1);
    lblPhasesControl->setText(QString::fromStdString(text(152)));
    // "Current /" alone would not say what the radio chooses.
    rBtnCurrentControl->setText(QString::fromStdString(text(TextCurrentControl)));
    rBtnVoltageControl->setText(QString::fromStdString(text(145)));
    BtnAddCmdMotorParameters->SetCaption(QString::fromStdString(text(288)));
    RefreshSendTarget();
}

void TFormCmdMotorParameters::RefreshSendTarget() {
    // An unset SendTarget counts as no target, and the button is hidden.
    const std::optional<std::string> alias = SendTarget ? SendTarget() : std::nullopt;
    if (alias)
        BtnSendNow->SetCaption(QString::fromStdString(Lang.GetLangAddF(TextSendSetModeNow))
                                   .arg(QString::fromStdString(*alias)));
    BtnSendNow->setVisible(alias.has_value());
    Arrange();
}

void TFormCmdMotorParameters::showEvent(QShowEvent* event) {
    TChromeWindow::showEvent(event);
    // The constructor's translate ran before the owner could set SendTarget, so the target is
    // asked for again at each show.
    RefreshSendTarget();
}

void TFormCmdMotorParameters::Arrange() {
    // Two columns of lists, each as wide as its longest item needs.
    WidenToText(CbxMicrostepping, 180);
    WidenToText(CbxRatedCurrent, 180);
    const int left = std::max(CbxMicrostepping->width(), CbxRatedCurrent->width());
    WidenToText(CbxStopCurrent, 180);
    WidenToText(CbxMotorType, 180);
    const int right = std::max(CbxStopCurrent->width(), CbxMotorType->width());
    for (QComboBox* box : {CbxMicrostepping, CbxRatedCurrent})
        box->setGeometry(16, box->y(), left, box->height());
    // With a left column of 180 this gives 200, the constructor's own position; one widened to 210
    // moves the right column to 230.
    for (QComboBox* box : {CbxStopCurrent, CbxMotorType})
        box->setGeometry(16 + left + 4, box->y(), right, box->height());
    WidenToText(lblPhasesControl, 160);
    WidenToText(rBtnCurrentControl, 88);
    WidenToText(rBtnVoltageControl, 120);
    // A label 160 wide ends the sum at 32 + 160 + 8 = 200, the nominal start; one of 190 pushes
    // the radio buttons to 230.
    PlaceRow(std::max(200, lblPhasesControl->x() + lblPhasesControl->width() + 8),
             {rBtnCurrentControl, rBtnVoltageControl}, 0);
    WidenToText(BtnAddCmdMotorParameters, 380);
    WidenToText(BtnSendNow, 380);
    GrowToChildren(this, 9);
    // After the window has grown, since the buttons follow its final width: 29 is their left edge
    // at 20 plus the margin of 9, so a width of 409 gives 380.
    for (TWhiteButton* button : {BtnAddCmdMotorParameters, BtnSendNow})
        button->resize(std::max(button->width(), width() - 29), button->height());
}

void TFormCmdMotorParameters::rBtnVoltageCurrentControlClick() {
    const bool voltage = rBtnVoltageControl->isChecked();
    // Exactly one of the two lists is open at a time: the motor type under voltage control, the
    // rated current under current control.
    CbxMotorType->setEnabled(voltage);
    CbxRatedCurrent->setEnabled(!voltage);
}

// Takes the index of the disabled list too; CurrentControl tells which of the two modes was
// chosen.
std::string TFormCmdMotorParameters::ParameterText() {
    TMotorControls selection;
    selection.CurrentControl = rBtnCurrentControl->isChecked();
    selection.Microstepping = CbxMicrostepping->currentIndex();
    selection.MotorType = CbxMotorType->currentIndex();
    selection.RatedCurrent = CbxRatedCurrent->currentIndex();
    selection.StopCurrent = CbxStopCurrent->currentIndex();
    return SetModeParameterText(selection, FState);
}

void TFormCmdMotorParameters::AddCmdMotorParameters() {
    emit SetModeCommand(QString::fromStdString(ParameterText()));
    // Comes last: with WA_DeleteOnClose, closing also disposes of the window and its lists.
    close();
}

void TFormCmdMotorParameters::SendCmdMotorParametersNow() {
    // The target may have gone since the button was drawn.
    RefreshSendTarget();
    // Hidden now means the refresh found no target: nothing is sent, and the click only makes the
    // button disappear.
    if (BtnSendNow->isVisible())
        emit SendSetModeNow(QString::fromStdString(ParameterText()));
}
