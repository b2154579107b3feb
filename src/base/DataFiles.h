#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The settings file and the connection profiles name other files of the
// station relative to its folder ("data/default.mtr"). Those names come from
// files that may have been edited by hand or come from someone else, so a
// name counts only when it stays inside the data folder.

inline constexpr std::string_view DataFolderName = "data";
inline constexpr std::string_view SettingsFileName = "data/settings.txt";

// folder/name when `name` is relative and, once normalised, a file inside
// folder/data; nothing for an absolute name or one whose ".." leaves it.
std::optional<std::filesystem::path> DataFilePath(const std::filesystem::path& folder,
                                                  std::string_view name);

inline bool IsDataFileName(std::string_view name) {
    return DataFilePath({}, name).has_value();
}

// The line the log gives when a file's name is refused; `source` is the key
// that named it.
std::string RefusedDataFileText(std::string_view source, std::string_view name);
