/*
 * Handles button clicks and menu items, and gives the station one place to list, find and destroy
 * its windows. A handler either passes a global pointer and a factory to ShowSingleInstance or
 * writes a log line about a window that is not available. The listed globals are QPointers, which
 * turn null when their window is destroyed, so a missing window shows up as null.
 */
#include "shell/windows/WindowGlobals.h"

#include "devices/windows/CmdMotorParametersWindow.h"
#include "devices/windows/ConnectNewDeviceWindow.h"
#include "devices/windows/ControllerParametersWindow.h"
#include "devices/windows/ControllersListWindow.h"
#include "link/Log.h"
#include "shell/windows/LangWindow.h"
#include "shell/windows/LogWindow.h"
#include "shell/windows/MainWindow.h"
#include "shell/windows/ProgramSettingsWindow.h"
#include "shell/windows/QtWindowDirectory.h"

#include <string>

namespace {

// A window that a later version of the station brings: the button or item
// is there, and says so in the log instead of opening anything.
void NotAvailableYet(const std::string& window) {
    AddLogText2("XQJ-PROGRAM", "The " + window + " window is not part of this build yet.", 0);
}

template <class T> void Add(std::vector<TChromeWindow*>& list, const QPointer<T>& global) {
    // A window that does not exist is skipped, so the list holds no null pointers.
    if (global)
        list.push_back(global.data());
}

} // namespace

void ClickLoadProgram() {
    NotAvailableYet("program editor");
}

void ClickDirectControl() {
    NotAvailableYet("direct control");
}

void ClickConnectNewDevice() {
    // A factory is passed instead of a ready window, so nothing is built before ShowSingleInstance
    // asks for it.
    ShowSingleInstance(FormConnectNewDevice, [] { return new TFormConnectNewDevice(); });
}

void ClickControllersList() {
    ShowSingleInstance(FormControllersList, [] { return new TFormControllersList(); });
}

void CkickSetNewPassword() {
    NotAvailableYet("password");
}

void MenuSeeLogs() {
    ShowSingleInstance(FormLog, [] { return new TFormLog(); });
}

void MenuChangeLAN() {
    NotAvailableYet("LAN settings");
}

void MenuReset() {
    NotAvailableYet("controller reset");
}

void MenuLanguage() {
    ShowSingleInstance(FormLang, [] { return new TFormLang(); });
}

void MenuProgramSettings() {
    ShowSingleInstance(FormSaveProgramSettings, [] { return new TFormSaveProgramSettings(); });
}

std::vector<TChromeWindow*> OpenWindowsInTranslationOrder() {
    std::vector<TChromeWindow*> list;
    // The order of these calls is the order of the list. The language window is not in it.
    Add(list, Form2);
    // LAN parameters and password go here.
    Add(list, FormControllersList);
    Add(list, FormConnectNewDevice);
    // Direct control, program editor and reset go here.
    Add(list, FormControllerParameters);
    Add(list, FormLog);
    Add(list, FormSaveProgramSettings);
    Add(list, FormCmdMotorParameters);
    return list;
}

QWidget* WindowOf(TWindowId window) {
    // Null means either that the window does not exist now or that its id has no case here, so a
    // caller must test the result.
    switch (window) {
    case TWindowId::Log:
        return FormLog.data();
    case TWindowId::ConnectNewDevice:
        return FormConnectNewDevice.data();
    case TWindowId::ControllersList:
        return FormControllersList.data();
    case TWindowId::ControllerParameters:
        return FormControllerParameters.data();
    default:
        // Windows of later versions join here with their globals.
        return nullptr;
    }
}

void DestroyApplicationWindows() {
    // Each pointer is read just before its delete, and deleting null does nothing, so windows that
    // were never opened or are already gone need no test. Form2 is not destroyed here.
    delete FormLang.data();
    delete FormSaveProgramSettings.data();
    delete FormLog.data();
    delete FormControllerParameters.data();
    delete FormCmdMotorParameters.data();
    delete FormControllersList.data();
    delete FormConnectNewDevice.data();
}
