/*
 * Opens the program file dialogs and the file error box without blocking the caller. Saving and
 * loading share one builder and differ in a flag; the chosen file comes back later through the
 * callback, from the event loop.
 */
#include "motion/windows/ProgramFileDialogs.h"

#include "base/Lang.h"
#include "motion/ProgramFile.h"

#include <QFileDialog>
#include <QMessageBox>

namespace {

// `chosen` runs only if the operator accepts a file; cancelling just closes the dialog. It has to
// hold a callable, since it is called unchecked. The dialog deletes itself on closing, so a caller
// that keeps the pointer needs a QPointer.
QFileDialog* OpenDialog(QWidget* owner, const QString& objectName, TProgramFileChosen chosen,
                        bool save) {
    const std::filesystem::path folder = ProgramsFolder();
    auto* dialog = new QFileDialog(owner);
    dialog->setObjectName(objectName);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setDefaultSuffix(QStringLiteral("txt"));
    dialog->setDirectory(QString::fromStdString(folder.string()));
    if (save)
        dialog->selectFile(QString::fromStdString(ProposedProgramFileName(folder)));
    // The dialog is also the connection's context, so the stored callback goes when the dialog
    // does.
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                     [chosen = std::move(chosen)](const QString& file) {
                         chosen(std::filesystem::path(file.toStdString()));
                     });
    dialog->open();
    return dialog;
}

} // namespace

std::filesystem::path ProgramsFolder() {
    // Worked out at each call, so it follows a change of the working directory.
    const std::filesystem::path folder = std::filesystem::current_path() / "programs";
    std::error_code ignored; // without the folder the dialogs start elsewhere
    std::filesystem::create_directories(folder, ignored);
    return folder;
}

QFileDialog* OpenProgramSaveDialog(QWidget* owner, const QString& objectName,
                                   TProgramFileChosen chosen) {
    return OpenDialog(owner, objectName, std::move(chosen), true);
}

QFileDialog* OpenProgramLoadDialog(QWidget* owner, const QString& objectName,
                                   TProgramFileChosen chosen) {
    return OpenDialog(owner, objectName, std::move(chosen), false);
}

// `box` is the caller's own pointer, so each owner shows one error at a time and a further error
// meanwhile is dropped. `owner` must not be null: its title is used for the box.
void ShowFileError(QWidget* owner, QPointer<QMessageBox>& box, const std::filesystem::path& file,
                   const std::error_code& error) {
    if (box && box->isVisible())
        return;
    box = new QMessageBox(QMessageBox::Warning, owner->windowTitle(),
                          QString::fromStdString(ProgramFileErrorText(file, error, Lang)),
                          QMessageBox::Ok, owner);
    box->setObjectName(QStringLiteral("ErrorMessage"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}
