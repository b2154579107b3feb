#pragma once

#include <QPointer>
#include <QString>

#include <filesystem>
#include <functional>
#include <system_error>

class QFileDialog;
class QMessageBox;
class QWidget;

// The file dialogs and the file error box shared by the program editor and
// the command recorder.

// "programs" in the working folder, made when missing so the dialogs start there.
std::filesystem::path ProgramsFolder();

using TProgramFileChosen = std::function<void(const std::filesystem::path& file)>;

// A save dialog in ProgramsFolder() proposing the first free
// "LanProgram-<n>.txt"; `chosen` runs with the accepted file. Deletes itself.
QFileDialog* OpenProgramSaveDialog(QWidget* owner, const QString& objectName,
                                   TProgramFileChosen chosen);
// An open dialog in ProgramsFolder(), default suffix "txt".
QFileDialog* OpenProgramLoadDialog(QWidget* owner, const QString& objectName,
                                   TProgramFileChosen chosen);

// "<file>: <the system's reason>" in a warning box kept in `box`, unless one is shown.
void ShowFileError(QWidget* owner, QPointer<QMessageBox>& box, const std::filesystem::path& file,
                   const std::error_code& error);
