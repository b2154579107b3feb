/*
 * Decides which folders the station reads from and writes to, and fills a new per-user folder.
 * ChooseDataPlaces tries the program's folder, then a working folder with settings, then the
 * user's folder, and the first that fits wins. Environment variables are reached through a
 * passed-in function, so the choice depends on its arguments and the state of the disk. Choosing
 * creates nothing; PrepareUserDataFolder has to be called for that.
 */
#include "base/DataPlaces.h"

#include "base/DataFiles.h"
#include "base/TextFile.h"

#include <cstdlib>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

inline constexpr std::string_view UserFolderName = "xqj-program";

bool IsWritableFolder(const fs::path& folder) {
    std::error_code error;
#ifdef _WIN32
    constexpr int Writable = 2;
    return fs::is_directory(folder, error) && ::_waccess(folder.c_str(), Writable) == 0;
#else
    // Making files in a folder takes search permission as well as write permission, hence both
    // flags.
    return fs::is_directory(folder, error) && ::access(folder.c_str(), W_OK | X_OK) == 0;
#endif
}

bool Exists(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error);
}

// An unset, empty or relative value all give nothing, so callers can go straight to their next
// choice.
std::optional<fs::path> AbsoluteVariable(const TEnvironment& environment, std::string_view name) {
    const std::optional<std::string> value = environment(name);
    if (!value || value->empty())
        return std::nullopt;
    const fs::path path(*value);
    return path.is_absolute() ? std::optional(path) : std::nullopt;
}

} // namespace

TEnvironment ProcessEnvironment() {
    return [](std::string_view name) -> std::optional<std::string> {
        // The name is copied into a string because a string_view need not end in the null that
        // getenv expects.
        const char* value = std::getenv(std::string(name).c_str());
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
}

std::optional<fs::path> UserDataFolder(const TEnvironment& environment) {
#ifdef _WIN32
    // The user's roaming application data, as Windows programs keep theirs.
    if (const auto appData = AbsoluteVariable(environment, "APPDATA"))
        return *appData / UserFolderName;
    return std::nullopt;
#else
    // A relative XDG_DATA_HOME is invalid by the rules and is ignored.
    if (const auto dataHome = AbsoluteVariable(environment, "XDG_DATA_HOME"))
        return *dataHome / UserFolderName;
    // With HOME=/home/op and no usable XDG_DATA_HOME, the result is
    // /home/op/.local/share/xqj-program.
    if (const auto home = AbsoluteVariable(environment, "HOME"))
        return *home / ".local" / "share" / UserFolderName;
    return std::nullopt;
#endif
}

TDataPlaces ChooseDataPlaces(const fs::path& programFolder, const fs::path& workingFolder,
                             const TEnvironment& environment) {
    if (IsWritableFolder(programFolder / DataFolderName)) {
        // Read from the working folder, written to the program's folder once
        // that holds a settings file: the station's long-standing rule.
        const bool hasSettings = Exists(programFolder / SettingsFileName);
        // For a program in /opt/st started from /home/op, reading uses /home/op; writing goes to
        // /opt/st if its settings file exists, otherwise to /home/op too.
        return {TDataPlaceKind::ProgramFolder, workingFolder,
                hasSettings ? programFolder : workingFolder};
    }
    // Both conditions count: a settings file in a data folder that cannot be written falls through
    // to the user's folder.
    if (Exists(workingFolder / SettingsFileName) &&
        IsWritableFolder(workingFolder / DataFolderName))
        return {TDataPlaceKind::WorkingFolder, workingFolder, workingFolder};
    if (const auto user = UserDataFolder(environment))
        return {TDataPlaceKind::PerUser, *user, *user};
    // The last resort, returned without checking that the folder can be written.
    return {TDataPlaceKind::WorkingFolder, workingFolder, workingFolder};
}

fs::path PortLinksFolder(const fs::path& programFolder, const fs::path& workingFolder,
                         const TEnvironment& environment) {
    const fs::path ports = fs::path(DataFolderName) / "ports";
    std::error_code error;
    // An existing data/ports decides by itself here, even where ChooseDataPlaces would pick
    // another folder.
    if (fs::is_directory(workingFolder / ports, error))
        return workingFolder / ports;
    return ChooseDataPlaces(programFolder, workingFolder, environment).ReadFolder / ports;
}

const std::vector<std::string>& ShippedSettingsLines() {
    static const std::vector<std::string> lines = {
        "Program Settings:",
        "<SAVE_PROG_PARAM>=1",
        "<LANG>=EN",
        "<connection>=data/default.cnt",
    };
    return lines;
}

bool PrepareUserDataFolder(const fs::path& folder) {
    std::error_code error;
    for (const fs::path& sub : {fs::path(DataFolderName) / "ports", fs::path("programs")}) {
        fs::create_directories(folder / sub, error);
        // The error is tested rather than the return value, because create_directories also
        // returns false for a folder that already exists.
        if (error)
            return false;
    }
    const fs::path settings = folder / SettingsFileName;
    if (Exists(settings))
        return true;
    return !WriteTextFile(settings, ShippedSettingsLines(), TFileEncoding::Windows1252);
}
