#pragma once

#include "ui/WindowDirectory.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

// The application's title, for the task bar and message boxes, in the
// current language (the English one before any table is loaded).
QString ApplicationTitle();

// Opens a window: creates it when it does not exist, then shows and raises
// it. Every window is single-instance. Windows and widgets reach other windows
// only this way; the application's window table says how each one is made.
void OpenWindow(TWindowId window);

// Set once by the application; without an opener, OpenWindow does nothing.
void SetWindowOpener(std::function<void(TWindowId)> opener);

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
