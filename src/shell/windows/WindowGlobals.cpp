#include "shell/windows/WindowGlobals.h"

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
    NotAvailableYet("connect new device");
}

void ClickControllersList() {
    NotAvailableYet("controllers list");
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
    Add(list, Form2);
    // LAN parameters, password, controllers list, connect new device, direct
    // control, program editor, reset and controller parameters go here.
    Add(list, FormLog);
    Add(list, FormSaveProgramSettings);
    // The motor-parameters command dialog goes here.
    return list;
}

QWidget* WindowOf(TWindowId window) {
    switch (window) {
    case TWindowId::Log:
        return FormLog.data();
    default:
        // Windows of later versions join here with their globals.
        return nullptr;
    }
}

void DestroyApplicationWindows() {
    delete FormLang.data();
    delete FormSaveProgramSettings.data();
    delete FormLog.data();
}
