#pragma once

#include "PosixFd.h"

#include <string>

// A pseudo-terminal that stands in for the controller's USB serial port. The
// station opens `Path` (or the symbolic link) as its serial port; the
// simulator reads and writes the master side.
//
// The simulator keeps the terminal side open itself, so the master never
// reports a hang-up while no station has the port open, and so that it can
// stop the station's output to stall its writes.
struct TPtyPort {
    TFd Master;
    TFd Terminal;
    std::string Path;
    std::string Link;

    // Opens a new pseudo-terminal in raw mode; false and `error` on failure.
    bool Open(std::string& error);
    // Creates `link` -> Path (replacing an older symbolic link, never a file).
    bool CreateLink(const std::string& link, std::string& error);
    void RemoveLink();
    // Holds (true) or releases (false) whatever the station writes.
    void StallStationWrites(bool stall);
};
