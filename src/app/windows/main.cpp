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
#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>

namespace {

int TerminatePipe[2] = {-1, -1};

void OnTerminate(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(TerminatePipe[1], &byte, 1);
}

// The desktop ends a session's programs with SIGTERM: the station then closes
// as through its header's close button, so the operator's settings are kept.
void CloseOnTerminate(QApplication& application) {
    if (::pipe2(TerminatePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction action {};
    action.sa_handler = OnTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    auto* notifier = new QSocketNotifier(TerminatePipe[0], QSocketNotifier::Read, &application);
    QObject::connect(notifier, &QSocketNotifier::activated, [notifier] {
        char bytes[16];
        while (::read(TerminatePipe[0], bytes, sizeof bytes) > 0) {
        }
        // One close is enough; a save that shows a message is not started twice.
        notifier->setEnabled(false);
        if (Form2)
            Form2->CloseForm2();
    });
}

TSettingsPlaces ChoosePlaces() {
    std::error_code error;
    const std::filesystem::path working = std::filesystem::current_path(error);
    const std::filesystem::path program(QCoreApplication::applicationDirPath().toStdString());
    const TDataPlaces places = ChooseDataPlaces(program, working, ProcessEnvironment());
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
    // Before any file is made, so that a SIGTERM never finds the default action.
    CloseOnTerminate(application);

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
    delete form;
    return result;
}
