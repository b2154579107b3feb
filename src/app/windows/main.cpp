#include "app/windows/MainWindow.h"
#include "app/windows/WindowTable.h"
#include "base/TextFile.h"
#include "devices/windows/CmdMotorParametersWindow.h"
#include "motion/windows/DirectControlWindow.h"
#include "ui/ImageLibrary.h"
#include "ui/WindowOpener.h"

#include <QApplication>
#include <QMessageBox>

#include <filesystem>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);

    const QString failure = OpenImageLibrary();
    if (!failure.isEmpty()) {
        QMessageBox::critical(nullptr, ApplicationTitle(), failure);
        return 1;
    }

    TStationOptions options;
    options.Places.WorkingFolder = std::filesystem::current_path();
    options.Places.ProgramFolder =
        std::filesystem::path(QCoreApplication::applicationDirPath().toStdString());
    // Started from a build folder or an install prefix, the program reads and
    // writes its files in the folder it was started in.
    if (!std::filesystem::exists(options.Places.ProgramFolder / SettingsFileName))
        options.Places.ProgramFolder = options.Places.WorkingFolder;
    for (const char* folder : {"data", "programs"})
        RemoveStaleTemporaryFiles(options.Places.ProgramFolder / folder);

    auto* form = new TForm2(options);
    // One motor-parameters command dialog waits, hidden, from the start.
    FormCmdMotorParameters = new TFormCmdMotorParameters();
    ConnectSetModeToDirectControl(FormCmdMotorParameters);
    form->setWindowTitle(QStringLiteral("XQJ-PROGRAM"));
    QGuiApplication::setApplicationDisplayName(ApplicationTitle());
    form->show();
    const int result = application.exec();
    delete form;
    return result;
}
