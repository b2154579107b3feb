#include "base/FileAccess.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>

#include <io.h>

// Windows has no FIFOs, sockets or device files among a folder's entries and
// no sticky folders: what is refused here is a folder or anything else that is
// not a regular file, judged by its status.

namespace {

namespace fs = std::filesystem;

std::error_code KindRefusal(const fs::file_status& status) {
    if (fs::is_regular_file(status))
        return {};
    if (fs::is_directory(status))
        return TFileRefusal::Folder;
    return TFileRefusal::Device;
}

// The file a save replaces: a symbolic link is followed to its end, so the
// link itself stays and the file it names gets the new text. A loop of links
// ends after as many hops as the system would follow.
fs::path SaveTarget(const fs::path& path) {
    fs::path target = path;
    std::error_code error;
    for (int hop = 0; hop < 40 && fs::is_symlink(target, error); ++hop) {
        const fs::path next = fs::read_symlink(target, error);
        if (error)
            break;
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    return target;
}

} // namespace

std::optional<std::vector<unsigned char>>
ReadRegularFile(const fs::path& path, std::size_t maxBytes, std::error_code& error) {
    error.clear();
    const fs::file_status status = fs::status(path, error);
    if (error)
        return std::nullopt;
    if (!fs::exists(status)) {
        error = std::make_error_code(std::errc::no_such_file_or_directory);
        return std::nullopt;
    }
    if ((error = KindRefusal(status)))
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = std::make_error_code(std::errc::permission_denied);
        return std::nullopt;
    }
    std::vector<unsigned char> bytes;
    char chunk[65536];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        const auto n = static_cast<std::size_t>(in.gcount());
        if (n > maxBytes - bytes.size()) {
            error = std::make_error_code(std::errc::file_too_large);
            return std::nullopt;
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    if (in.bad()) {
        error = std::make_error_code(std::errc::io_error);
        return std::nullopt;
    }
    return bytes;
}

std::optional<std::vector<unsigned char>> ReadFileBytes(const fs::path& path) {
    std::error_code ignored;
    return ReadRegularFile(path, static_cast<std::size_t>(-1), ignored);
}

std::error_code WriteFileAtomically(const fs::path& linkOrPath,
                                    const std::vector<unsigned char>& bytes) {
    const fs::path path = SaveTarget(linkOrPath);
    std::error_code error;
    if (fs::is_symlink(path, error))
        return std::make_error_code(std::errc::too_many_symbolic_link_levels);
    const fs::file_status status = fs::status(path, error);
    if (!error && fs::exists(status))
        if (std::error_code refused = KindRefusal(status))
            return refused;
    std::random_device entropy;
    fs::path temp = path;
    temp += ".tmp" + std::to_string(entropy() % 1000000000U);
    {
        std::FILE* file = std::fopen(temp.string().c_str(), "wbx");
        if (!file)
            return {errno ? errno : EIO, std::generic_category()};
        bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        ok = std::fflush(file) == 0 && ok;
        ok = ok && _commit(_fileno(file)) == 0;
        const int savedErrno = errno;
        ok = std::fclose(file) == 0 && ok;
        if (!ok) {
            fs::remove(temp, error);
            return {savedErrno ? savedErrno : EIO, std::generic_category()};
        }
    }
    error.clear();
    fs::rename(temp, path, error);
    if (error) {
        std::error_code ignored;
        fs::remove(temp, ignored);
    }
    return error;
}

std::error_code ReplaceRefusal(const fs::path& linkOrPath) {
    std::error_code error;
    const fs::file_status status = fs::status(SaveTarget(linkOrPath), error);
    if (error || !fs::exists(status))
        return {}; // what cannot be seen, the save reports
    if (std::error_code refused = KindRefusal(status))
        return refused;
    if ((status.permissions() & (fs::perms::owner_write | fs::perms::group_write |
                                 fs::perms::others_write)) == fs::perms::none)
        return TFileRefusal::ReadOnly;
    return {};
}
