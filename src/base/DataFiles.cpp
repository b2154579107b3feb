/*
 * Judges by the text of a path alone, without touching the disk, whether a named file lies inside
 * the data folder, and words the refusal.
 */
#include "base/DataFiles.h"

#include <string>

std::optional<std::filesystem::path> DataFilePath(const std::filesystem::path& folder,
                                                  std::string_view name) {
    const std::filesystem::path relative(name);
    if (relative.empty() || relative.has_root_name() || relative.has_root_directory())
        return std::nullopt;
    // Inner ".." parts are resolved first: "data/a/../b.mtr" becomes "data/b.mtr" and passes,
    // while "data/../x" becomes "x" and fails the folder test below.
    const std::filesystem::path normal = relative.lexically_normal();
    auto part = normal.begin();
    if (part == normal.end() || *part != DataFolderName)
        return std::nullopt;
    int inside = 0;
    for (++part; part != normal.end(); ++part) {
        if (*part == "..")
            return std::nullopt;
        // A trailing slash leaves an empty last part, so "data/" counts as nothing inside.
        if (!part->empty() && *part != ".")
            ++inside;
    }
    if (inside == 0)
        return std::nullopt; // the data folder itself is not a file
    return folder / normal;
}

std::string RefusedDataFileText(std::string_view source, std::string_view name) {
    return "Refused the file \"" + std::string(name) + "\" named by <" + std::string(source) +
           ">: only files inside the " + std::string(DataFolderName) + " folder are used.";
}
