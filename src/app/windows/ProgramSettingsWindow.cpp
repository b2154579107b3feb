/*
 * Lets the operator change the saving options and two timing values of the running station.
 * Showing the window copies the shared state into the controls, and ApplyParameters copies it
 * back; edits closed without Apply are lost. Nothing is written to disk here: the changed values
 * live in CommonDatas and in two atomic timings. The layout depends on the language and on the
 * length of the folder path, so translating and resizing both end in ShowFilesFolder, which puts
 * the Apply button under the path.
 */
#include "app/windows/ProgramSettingsWindow.h"

#include "app/ProgramSettingsRules.h"
#include "app/windows/MainWindow.h"
#include "base/Lang.h"
#include "base/TextNumbers.h"
#include "core/CommonDatas.h"
#include "ui/Buttons.h"
#include "ui/TextFit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>

#include <initializer_list>

QPointer<TFormSaveProgramSettings> FormSaveProgramSettings;

namespace {

// The label belongs to its owner, which deletes it. The height is fixed at 20; translate may widen
// it later.
QLabel* Label(QWidget* owner, const char* name, int x, int y, int w) {
    auto* label = new QLabel(owner);
    label->setObjectName(QString::fromUtf8(name));
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setGeometry(x, y, w, 20);
    return label;
}

QCheckBox* Check(QWidget* owner, const char* name, int x, int y) {
    auto* box = new QCheckBox(owner);
    box->setObjectName(QString::fromUtf8(name));
    box->setGeometry(x, y, 320, 22);
    return box;
}

// The operator may pick a listed time or type another. NoInsert keeps typed text out of the list,
// so an entry is judged when Apply reads it and not before.
QComboBox* TimeChoice(QWidget* owner, const char* name, int y) {
    auto* box = new QComboBox(owner);
    box->setObjectName(QString::fromUtf8(name));
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    for (const std::string& item : TimingChoices())
        box->addItem(QString::fromStdString(item));
    box->setGeometry(32, y, 100, 24);
    return box;
}

// The index goes first: changing it replaces the text in the edit field, which would wipe out the
// text set here.
void ShowNoChoice(QComboBox* box) {
    box->setCurrentIndex(-1);
    box->setEditText(QString::fromUtf8(NoTimingChoice));
}

} // namespace

TFormSaveProgramSettings::TFormSaveProgramSettings()
    : TChromeWindow(QStringLiteral("Program Settings"), QSize(385, 494), false) {
    // Closing deletes the window, so each opening starts with a newly built one.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_QuitOnClose, false);
    setMinimumSize(385, 494);
    SetTitleText(TextTitleProgramSettings);

    lblProgramSettings = Label(this, "lblProgramSettings", 24, 136, 320);
    QFont bold = lblProgramSettings->font();
    bold.setBold(true);
    lblProgramSettings->setFont(bold);
    // The four boxes after this one are indented by 20 to sit under it.
    chbxSaveProgramSettings = Check(this, "chbxSaveProgramSettings", 24, 162);
    chbxSaveControlParameters = Check(this, "chbxSaveControlParameters", 44, 188);
    ChbxSaveMotorParameters = Check(this, "ChbxSaveMotorParameters", 44, 214);
    chbxApplyMotorParameters = Check(this, "chbxApplyMotorParameters", 44, 240);
    chbxReconnectAtStart = Check(this, "chbxReconnectAtStart", 44, 266);

    lblMotorStatusDelay = Label(this, "lblMotorStatusDelay", 32, 304, 320);
    cbxMotorStatusReadingDelayTime = TimeChoice(this, "cbxMotorStatusReadingDelayTime", 326);
    lblMotorStatusDelayValue = Label(this, "lblMotorStatusDelayValue", 150, 328, 100);
    lblCommandHandlingTime = Label(this, "lblCommandHandlingTime", 32, 364, 320);
    cbxCommandHandlingTime = TimeChoice(this, "cbxCommandHandlingTime", 386);
    lblCommandHandlingTimeValue = Label(this, "lblCommandHandlingTimeValue", 150, 388, 100);

    lblFilesFolder = Label(this, "lblFilesFolder", 32, 418, 320);
    // Lets the operator select the path with the mouse and copy it.
    lblFilesFolder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblFilesFolder->setWordWrap(true);

    // The top of 446 is provisional; ShowFilesFolder moves the button under the path.
    btnApply = new TWhiteButton(this, 270, 30, 32, 446);
    btnApply->setObjectName(QStringLiteral("btnApply"));
    btnApply->BtnProc = [this] { ApplyParameters(); };
    // Comes last because it uses the controls made above without checking them.
    translate();
}

void TFormSaveProgramSettings::translate() {
    TChromeWindow::translate();
    const auto text = [](int index) { return QString::fromStdString(Lang.GetLangAddF(index)); };
    lblProgramSettings->setText(text(266));
    chbxSaveProgramSettings->setText(text(267));
    chbxSaveControlParameters->setText(text(268));
    ChbxSaveMotorParameters->setText(text(269));
    chbxApplyMotorParameters->setText(text(270));
    chbxReconnectAtStart->setText(text(TextReconnectAtStart));
    lblMotorStatusDelay->setText(text(272));
    lblCommandHandlingTime->setText(text(274));
    btnApply->SetCaption(text(265));
    // Captions longer than 320 widen their control, and the window then grows around them.
    for (QWidget* widget : std::initializer_list<QWidget*>{
             lblProgramSettings, chbxSaveProgramSettings, chbxSaveControlParameters,
             ChbxSaveMotorParameters, chbxApplyMotorParameters, chbxReconnectAtStart,
             lblMotorStatusDelay, lblCommandHandlingTime})
        WidenToText(widget, 320);
    GrowToChildren(this, 24);
    ShowFilesFolder();
}

// Also runs from translate and resizeEvent, since the wording and the width both change the number
// of lines. Without a main window the folder is unknown and the label stays as it is.
void TFormSaveProgramSettings::ShowFilesFolder() {
    if (!Form2)
        return;
    const QString folder = QString::fromStdString(Form2->Places().ProgramFolder.string());
    const QString text =
        QString::fromStdString(Lang.GetLangAddF(TextFilesFolder)) + QLatin1Char(' ') + folder;
    // The tool tip gets the plain path, without the wording or the added break points.
    lblFilesFolder->setToolTip(folder);
    // The whole path, on as many lines as it needs, Apply under it.
    lblFilesFolder->setText(QString::fromStdString(BreakablePath(text.toStdString())));
    // Needs the new text and the present width, so it follows both. A label at 418 that needs a
    // height of 40 has its bottom at 457, as QRect counts the last row inside; adding 1 and a gap
    // of 8 puts Apply at 466.
    lblFilesFolder->setFixedHeight(lblFilesFolder->heightForWidth(lblFilesFolder->width()));
    btnApply->move(btnApply->x(), lblFilesFolder->geometry().bottom() + 1 + 8);
    GrowToChildren(this, 24);
}

void TFormSaveProgramSettings::showEvent(QShowEvent* event) {
    TChromeWindow::showEvent(event);
    if (CommonDatas) {
        chbxSaveProgramSettings->setChecked(CommonDatas->SaveProgramSettings);
        chbxSaveControlParameters->setChecked(CommonDatas->SaveControlParameters);
        ChbxSaveMotorParameters->setChecked(CommonDatas->SaveMotorParameters);
        chbxApplyMotorParameters->setChecked(CommonDatas->ApplyMotorParametersAsConnected);
        chbxReconnectAtStart->setChecked(CommonDatas->ReconnectAtStart);
    }
    // The labels show the timings in force; the boxes beside them start without a choice and are
    // for entering a new one.
    lblMotorStatusDelayValue->setText(QString::number(SocketResponseTime.load()));
    lblCommandHandlingTimeValue->setText(QString::number(LanCommandHandlingTime.load()));
    ShowNoChoice(cbxMotorStatusReadingDelayTime);
    ShowNoChoice(cbxCommandHandlingTime);
}

void TFormSaveProgramSettings::resizeEvent(QResizeEvent* event) {
    TChromeWindow::resizeEvent(event);
    // The Apply button stretches with the window.
    btnApply->resize(width() - 2 * 32 - 51, btnApply->height());
    lblFilesFolder->resize(width() - 2 * 32 - 1, lblFilesFolder->height());
    // Follows the change of width, from which the label's height is worked out.
    ShowFilesFolder();
}

// The check boxes take effect even when a timing is refused, as they are stored first and not
// undone.
void TFormSaveProgramSettings::ApplyParameters() {
    if (CommonDatas) {
        CommonDatas->SaveProgramSettings = chbxSaveProgramSettings->isChecked();
        CommonDatas->SaveControlParameters = chbxSaveControlParameters->isChecked();
        CommonDatas->SaveMotorParameters = ChbxSaveMotorParameters->isChecked();
        CommonDatas->ApplyMotorParametersAsConnected = chbxApplyMotorParameters->isChecked();
        CommonDatas->ReconnectAtStart = chbxReconnectAtStart->isChecked();
    }
    QStringList refused;
    // Handles one timing. An entry with a value replaces the timing; one without leaves it. If the
    // timing is 20 and the text is refused without a value, it stays 20, the box returns to no
    // choice and the text joins the message.
    const auto apply = [&refused](QComboBox* box, std::atomic<int>& timing, QLabel* value) {
        const QString text = box->currentText();
        const TTimingEntry entry = TimingEntry(text.toStdString());
        if (entry.Ms)
            timing = *entry.Ms;
        if (entry.Refused) {
            // A refused text does not stay on show as if it had been taken.
            refused.push_back(text);
            ShowNoChoice(box);
        }
        // Reads the timing back, so the label shows what is in force whether or not the entry was
        // taken.
        value->setText(QString::number(timing.load()));
    };
    // The order of these two calls is the order in which refused texts appear in the message.
    apply(cbxCommandHandlingTime, LanCommandHandlingTime, lblCommandHandlingTimeValue);
    apply(cbxMotorStatusReadingDelayTime, SocketResponseTime, lblMotorStatusDelayValue);
    if (refused.isEmpty())
        return;
    // A message left from an earlier Apply is closed, so that it does not stand beside the new one
    // with outdated entries.
    if (RefusedMessage)
        RefusedMessage->close();
    RefusedMessage = new QMessageBox(
        QMessageBox::Warning, windowTitle(),
        QString::fromStdString(Lang.GetLangAddF(TextTimingRefused)) + QStringLiteral(" (") +
            QString::number(MinTimingMs) + QStringLiteral("-") + QString::number(MaxTimingMs) +
            QStringLiteral(" ms): ") + refused.join(QStringLiteral(", ")),
        QMessageBox::Ok, this);
    RefusedMessage->setObjectName(QStringLiteral("RefusedMessage"));
    RefusedMessage->setAttribute(Qt::WA_DeleteOnClose);
    // Does not wait for an answer, so ApplyParameters returns while the message is on show.
    RefusedMessage->open();
}
