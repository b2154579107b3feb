#pragma once

class QApplication;

// SIGTERM (the desktop ends the session), SIGINT (Ctrl+C in a terminal) and
// SIGHUP (the terminal closed) close the station as its header's close button
// does, on the UI thread: the operator's settings are saved and the links
// stopped before the process ends. Installed once, before any file is made.
void CloseOnEndSignals(QApplication& application);
