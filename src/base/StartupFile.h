#pragma once

#include "base/TextFile.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

// A file the station reads back at start (the controllers to connect again,
// the editor's tabs). Its size is checked on the opened file before a byte is
// read, against a bound fixed by what the file can hold, so a file grown by
// accident or on purpose never holds the start; and one that cannot be read
// whole is kept beside itself before a save replaces it.

enum class TStartupFileState {
    Missing,    // nothing there
    Read,       // whole, within its bound
    TooLarge,   // larger than its bound: not read
    Unreadable, // not a regular file, or it could not be opened or read
};

struct TStartupFileRead {
    TStartupFileState State = TStartupFileState::Missing;
    TTextFileContent Content; // when Read
};

// Reads `path` when it is a regular file of at most `mostBytes` bytes.
TStartupFileRead ReadStartupFile(const std::filesystem::path& path, std::uintmax_t mostBytes);

// "too large (more than N bytes)", "cannot be read".
std::string StartupFileStateText(TStartupFileState state, std::uintmax_t mostBytes);

// Keeps the regular file `path` under a dated name beside it
// ("connected-20261218-090512.txt", "-2" and on when that is taken), without
// copying its bytes where the system can (a second name for it; else the file
// is moved there, since the station writes its own anew). The copy's path, or
// nothing when there is no regular file or it could not be kept.
std::optional<std::filesystem::path> KeepDatedCopy(const std::filesystem::path& path,
                                                   std::chrono::system_clock::time_point now);
