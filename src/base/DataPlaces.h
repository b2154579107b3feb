#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Where the station keeps its settings, profiles, port links and programs.
// A station folder that can be written (a build folder, a portable copy, the
// folder ./run prepares) keeps them as it always did. An installed station's
// folder belongs to the system, so its files go to the user's own folders of
// the freedesktop base-directory rules instead (on Windows, to %APPDATA%).

enum class TDataPlaceKind {
    ProgramFolder, // the program's folder holds a writable data/
    WorkingFolder, // started in a station folder (data/settings.txt)
    PerUser,       // $XDG_DATA_HOME/xqj-program, or ~/.local/share/xqj-program;
                   // %APPDATA%\xqj-program on Windows
};

struct TDataPlaces {
    TDataPlaceKind Kind = TDataPlaceKind::WorkingFolder;
    // Settings and profiles are read relative to the first and written
    // relative to the second; the two differ only in a program folder
    // started from elsewhere.
    std::filesystem::path ReadFolder;
    std::filesystem::path WriteFolder;
};

// A variable's value, or nothing when it is not set.
using TEnvironment = std::function<std::optional<std::string>(std::string_view)>;
TEnvironment ProcessEnvironment();

// The folder of the station's files under the user's data home; nothing when
// neither $XDG_DATA_HOME nor $HOME is an absolute path (on Windows, when
// %APPDATA% is not).
std::optional<std::filesystem::path> UserDataFolder(const TEnvironment& environment);

// Decides where the files live. Without a usable home the working folder
// stays, as for a station started in its own folder.
TDataPlaces ChooseDataPlaces(const std::filesystem::path& programFolder,
                             const std::filesystem::path& workingFolder,
                             const TEnvironment& environment);

// Where a tool beside the station finds the station's COM<n> port links: the
// working folder's data/ports when there is one (a station folder, ./run),
// otherwise the data/ports of the place the station itself would choose.
std::filesystem::path PortLinksFolder(const std::filesystem::path& programFolder,
                                      const std::filesystem::path& workingFolder,
                                      const TEnvironment& environment);

// The lines of the settings file a new user folder starts with.
const std::vector<std::string>& ShippedSettingsLines();

// Creates data/, data/ports/ and programs/ under `folder`, and a settings file
// with the shipped defaults when there is none; files already there stay as
// they are. False when a folder or the settings file could not be made.
bool PrepareUserDataFolder(const std::filesystem::path& folder);
