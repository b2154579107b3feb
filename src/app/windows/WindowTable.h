#pragma once

#include "ui/WindowDirectory.h"

#include <vector>

class QWidget;
class TChromeWindow;

// The station's windows, one row each in WindowTable.cpp: how a window is
// made, the global that holds it, and its place in the orders below. A new
// window joins with one row.

// Makes OpenWindow() use the table; the main window calls it at start-up.
void InstallWindowTable();

// The window a global holds for `window`, or null while it does not exist.
QWidget* WindowOf(TWindowId window);

// One row of the table as the station's checks see it: a window that this
// build does not have yet is not Built.
struct TWindowTableEntry {
    TWindowId Id;
    const char* Name;
    bool Built;
};
std::vector<TWindowTableEntry> WindowTableEntries();

// Every existing window, in the order a change of language translates them.
std::vector<TChromeWindow*> OpenWindowsInTranslationOrder();

// Destroys the windows the application owns (all but the main window).
void DestroyApplicationWindows();
