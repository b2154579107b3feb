/*
 * Shows recorded commands as editable text and saves that text as a program file. Each recording
 * method lets FRecorder form the line and then appends its newest line to the memo. The operator's
 * edits change the memo alone, so the two may differ, and saving reads the memo, not FRecorder.
 */
#include "motion/windows/SaveProgramDCWindow.h"

#include "base/Lang.h"
#include "base/TextEncoding.h"
#include "base/TextNumbers.h"
#include "motion/windows/ProgramFileDialogs.h"
#include "ui/Buttons.h"

#include <QFileDialog>
#include <QFontDatabase>
#include <QMessageBox>
#include <QPlainTextEdit>

// Becomes null by itself when the window is destroyed.
QPointer<TFormSaveProgramDC> FormSaveProgramDC;

namespace {

constexpr int BodyTop = 120;
constexpr int ButtonsHeight = 40;

} // namespace

TFormSaveProgramDC::TFormSaveProgramDC()
    : TChromeWindow(QStringLiteral("Save Program "), QSize(521, 472), false) {
    setObjectName(QStringLiteral("FormSaveProgramDC"));
    SetTitleText(TextTitleRecorder);
    setAttribute(Qt::WA_QuitOnClose, false);
    setMinimumSize(521, 300);

    MemoCommandsList = new QPlainTextEdit(this);
    MemoCommandsList->setObjectName(QStringLiteral("MemoCommandsList"));
    MemoCommandsList->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(19);
    MemoCommandsList->setFont(font);

    // The buttons are made at y = 0, and resizeEvent moves them to the bottom edge, keeping the x
    // given here.
    const auto button = [this](const char* name, int x, int w, std::function<void()> action) {
        auto* made = new TWhiteButton(this, w, 28, x, 0);
        made->setObjectName(QString::fromUtf8(name));
        made->BtnProc = std::move(action);
        return made;
    };
    // Neighbours stand 6 pixels apart: 8 + 80 + 6 = 94, 94 + 160 + 6 = 260, 260 + 165 + 6 = 431.
    // The last ends at 431 + 82 = 513, 8 short of the minimum width of 521, so a wider button
    // means moving those after it.
    BtnClear = button("BtnClear", 8, 80, [this] { ClearList(); });
    BtnAddNumericTrue = button("BtnAddNumericTrue", 94, 160, [this] { AddNumericalTrue(); });
    BtnAddNumericFalse = button("BtnAddNumericFalse", 260, 165, [this] { AddNumericalFalse(); });
    BtnSaveToFile = button("BtnSaveToFile", 431, 82, [this] { SaveListToFile(); });
    // These captions are the recorder's own constants and do not depend on the language, so
    // translate() leaves them alone.
    BtnAddNumericTrue->SetCaption(
        QString::fromUtf8(NumericalOrderTrue.data(), static_cast<int>(NumericalOrderTrue.size())));
    BtnAddNumericFalse->SetCaption(QString::fromUtf8(NumericalOrderFalse.data(),
                                                     static_cast<int>(NumericalOrderFalse.size())));

    // Whatever lines the recorder starts with are shown, so memo and recorder begin alike.
    for (const std::string& line : FRecorder.Lines())
        MemoCommandsList->appendPlainText(QString::fromStdString(line));
    translate();
}

void TFormSaveProgramDC::translate() {
    TChromeWindow::translate();
    BtnClear->SetCaption(QString::fromStdString(Lang.GetLangAddF(2)));
    BtnSaveToFile->SetCaption(QString::fromStdString(Lang.GetLangAddF(90)));
}

// At a height of 472 the list runs from 120 for 472 - 120 - 40 - 8 = 304 pixels, to 424, and the
// buttons start at 432.
void TFormSaveProgramDC::resizeEvent(QResizeEvent* event) {
    TChromeWindow::resizeEvent(event);
    MemoCommandsList->setGeometry(8, BodyTop, width() - 16, height() - BodyTop - ButtonsHeight - 8);
    const int top = height() - ButtonsHeight;
    for (TWhiteButton* button : {BtnClear, BtnAddNumericTrue, BtnAddNumericFalse, BtnSaveToFile})
        button->move(button->x(), top);
}

// Only the newest line is appended; refilling the memo from FRecorder would wipe out the
// operator's edits.
void TFormSaveProgramDC::AddCommandToTextList(const std::string& CodeStr) {
    FRecorder.AddCommandToTextList(CodeStr);
    MemoCommandsList->appendPlainText(QString::fromStdString(FRecorder.Lines().back()));
}

// Both copies are emptied, the operator's edits with them.
void TFormSaveProgramDC::ClearList() {
    FRecorder.ClearList();
    MemoCommandsList->clear();
}

void TFormSaveProgramDC::AddNumericalTrue() {
    FRecorder.AddNumericalTrue();
    MemoCommandsList->appendPlainText(QString::fromStdString(FRecorder.Lines().back()));
}

void TFormSaveProgramDC::AddNumericalFalse() {
    FRecorder.AddNumericalFalse();
    MemoCommandsList->appendPlainText(QString::fromStdString(FRecorder.Lines().back()));
}

std::vector<std::string> TFormSaveProgramDC::ListLines() const {
    // Text pasted into the list keeps whatever line ends it came with.
    return SplitLines(MemoCommandsList->toPlainText().toStdString());
}

// One save dialog at a time: a second request raises the open one. SaveDialog1 turns null when the
// dialog deletes itself, which lets the next request open a new one.
void TFormSaveProgramDC::SaveListToFile() {
    if (SaveDialog1) {
        SaveDialog1->raise();
        return;
    }
    // Returns before a file is chosen; WriteList runs on acceptance and so takes the list as it
    // stands then. The dialog is a child of this window, so its callback does not outlive `this`.
    SaveDialog1 =
        OpenProgramSaveDialog(this, QStringLiteral("SaveDialog1"),
                              [this](const std::filesystem::path& file) { WriteList(file); });
}

// Returns true when the file was written. A failure is reported in the error box as well as by the
// result.
bool TFormSaveProgramDC::WriteList(const std::filesystem::path& path) {
    const std::error_code error = WriteProgramFile(path, ListLines());
    if (error)
        ShowFileError(this, ErrorMessage, path, error);
    return !error;
}
