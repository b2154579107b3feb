#pragma once

#include <QPointer>
#include <QWidget>

#include <vector>

class TChromeWindow;

// Opening windows: every window is single-instance and reached through its
// global, which is empty while the window does not exist.

// The application's title, for the task bar and message boxes.
inline constexpr const char* ApplicationTitle = "XQJ Program - LAN version";

// Creates the window if its global is empty, then shows it, brings it back
// from the minimised state and raises it.
template <class T, class Make> T* ShowSingleInstance(QPointer<T>& global, Make make) {
    if (!global)
        global = make();
    global->show();
    global->setWindowState(global->windowState() & ~Qt::WindowMinimized);
    global->raise();
    global->activateWindow();
    return global;
}

// The main buttons.
void ClickLoadProgram();
void ClickDirectControl();
void ClickConnectNewDevice();
void ClickControllersList();
void CkickSetNewPassword();

// The menu items.
void MenuSeeLogs();
void MenuChangeLAN();
void MenuReset();
void MenuLanguage();
void MenuProgramSettings();

// Every existing window, in the order a change of language translates them.
std::vector<TChromeWindow*> OpenWindowsInTranslationOrder();

// Destroys the windows the application owns (all but the main window).
void DestroyApplicationWindows();
