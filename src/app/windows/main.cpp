/*
 * Brings the station up in a fixed order and runs Qt's event loop. End signals and the image
 * library come first, then ChoosePlaces settles the folders, possibly moving the working folder,
 * and the main window is built with the result. The process returns the loop's exit code, or 1
 * when the image library could not be opened.
 */
#include "app/windows/EndSignals.h"
#include "app/windows/MainWindow.h"
#include "app/windows/WindowTable.h"
#include "base/DataPlaces.h"
#include "base/TextFile.h"
#include "devices/windows/CmdMotorParametersWindow.h"
#include "motion/windows/LoadProgramWindow.h"
#include "ui/ImageLibrary.h"
#include "ui/WindowOpener.h"

#include <QApplication>
#include <QMessageBox>

#include <filesystem>

namespace {

// Needs main's QApplication to exist already, for applicationDirPath and for the warning box.
TSettingsPlaces ChoosePlaces() {
    std::error_code error;
    // With an error code the call does not throw; a working folder that cannot be determined gives
    // an empty path.
    const std::filesystem::path working = std::filesystem::current_path(error);
    const std::filesystem::path program(QCoreApplication::applicationDirPath().toStdString());
    const TDataPlaces places = ChooseDataPlaces(program, working, ProcessEnvironment());
    // A failed preparation only warns: the same places are returned and start-up goes on.
    if (places.Kind == TDataPlaceKind::PerUser) {
        if (!PrepareUserDataFolder(places.WriteFolder))
            QMessageBox::warning(nullptr, ApplicationTitle(),
                                 QStringLiteral("The folder for the settings and programs could "
                                                "not be made: ") +
                                     QString::fromStdString(places.WriteFolder.string()));
        // The windows find profiles, port links and programs in the working folder.
        std::filesystem::current_path(places.WriteFolder, error);
    }
    return {places.ReadFolder, places.WriteFolder};
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    application.setDesktopFileName(QStringLiteral("org.xqjprogram.station"));
    // Before any file is made, so that an ending signal never finds the default action.
    CloseOnEndSignals(application);

    const QString failure = OpenImageLibrary();
    if (!failure.isEmpty()) {
        QMessageBox::critical(nullptr, ApplicationTitle(), failure);
        return 1;
    }

    TStationOptions options;
    options.Places = ChoosePlaces();
    for (const char* folder : {"data", "programs"})
        RemoveStaleTemporaryFiles(options.Places.ProgramFolder / folder);

    auto* form = new TForm2(options);
    // One motor-parameters command dialog waits, hidden, from the start.
    FormCmdMotorParameters = new TFormCmdMotorParameters();
    ConnectSetModeToMotionWindows(FormCmdMotorParameters);
    form->setWindowTitle(QStringLiteral("XQJ-PROGRAM"));
    QGuiApplication::setApplicationDisplayName(ApplicationTitle());
    form->show();
    const int result = application.exec();
    // Deleted while application is still alive, because widgets must not outlive the QApplication.
    delete form;
    return result;
}
