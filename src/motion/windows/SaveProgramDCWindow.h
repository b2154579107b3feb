#pragma once

#include "motion/ProgramFile.h"
#include "ui/ChromeWindow.h"

#include <QPointer>

#include <filesystem>
#include <string>
#include <vector>

class QFileDialog;
class QMessageBox;
class QPlainTextEdit;
class TWhiteButton;

// The command recorder: the lines of the commands the direct control window
// sent, in program-file form, which the operator may edit and save as a
// program. Created hidden with the direct control window; closing only hides it.
class TFormSaveProgramDC : public TChromeWindow {
    Q_OBJECT
public:
    TFormSaveProgramDC();

    void translate() override;

    void AddCommandToTextList(const std::string& CodeStr);
    void ClearList();
    void AddNumericalTrue();
    void AddNumericalFalse();
    // Offers "programs/LanProgram-<n>.txt" in a save dialog; the chosen file is written.
    void SaveListToFile();
    // Writes the list to `path`; a failure shows the system's reason.
    bool WriteList(const std::filesystem::path& path);

    // The list's lines as they stand, the operator's edits included.
    std::vector<std::string> ListLines() const;

    QPlainTextEdit* MemoCommandsList;
    TWhiteButton* BtnClear;
    TWhiteButton* BtnAddNumericTrue;
    TWhiteButton* BtnAddNumericFalse;
    TWhiteButton* BtnSaveToFile;
    QPointer<QFileDialog> SaveDialog1;
    QPointer<QMessageBox> ErrorMessage;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    TCommandRecorder FRecorder;
};

extern QPointer<TFormSaveProgramDC> FormSaveProgramDC;
