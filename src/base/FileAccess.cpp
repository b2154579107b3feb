#include "base/FileAccess.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <deque>
#include <random>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Links followed at most, as the system would.
constexpr int MaxLinkHops = 40;
// Rounds a save starts again when what stands at its name changed under it.
constexpr int MaxSaveRounds = 4;

class TFd {
public:
    explicit TFd(int fd = -1) : FFd(fd) {}
    TFd(TFd&& other) noexcept : FFd(std::exchange(other.FFd, -1)) {}
    TFd& operator=(TFd&& other) noexcept {
        std::swap(FFd, other.FFd);
        return *this;
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    ~TFd() {
        if (FFd >= 0)
            ::close(FFd);
    }
    int Get() const { return FFd; }
    bool Open() const { return FFd >= 0; }

private:
    int FFd;
};

std::error_code LastError() {
    return {errno ? errno : EIO, std::generic_category()};
}

// What stands there when it is no regular file; nothing for a regular file.
std::error_code KindRefusal(mode_t mode) {
    if (S_ISREG(mode))
        return {};
    if (S_ISDIR(mode))
        return TFileRefusal::Folder;
    if (S_ISFIFO(mode))
        return TFileRefusal::Fifo;
    if (S_ISSOCK(mode))
        return TFileRefusal::Socket;
    return TFileRefusal::Device;
}

// A folder that others may write to: one of them may have put the link there.
bool OthersMayWrite(int folder) {
    struct stat st {};
    return ::fstat(folder, &st) != 0 || (st.st_mode & (S_ISVTX | S_IWOTH)) != 0;
}

// The folder that holds the entry a path ends in, opened, and that entry's
// name. Links on the way and at the end are followed as the system would,
// except one in a folder that others may write to and that the caller does
// not own (the rule of the kernel's protected symlinks, kept whatever the
// system's setting). The entry is no link when it is found.
struct TPlace {
    TFd Folder;
    std::string Name;
};

std::error_code OpenPlace(const fs::path& path, TPlace& place) {
    std::deque<std::string> pending;
    for (const fs::path& part : path.relative_path())
        pending.push_back(part.string());
    TFd folder(::open(path.has_root_directory() ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder.Open())
        return LastError();
    int hops = 0;
    while (!pending.empty()) {
        std::string part = std::move(pending.front());
        pending.pop_front();
        const bool last = pending.empty();
        if (part.empty() || part == "." || part == "..") {
            if (last)
                return TFileRefusal::Folder;
            if (part == "..") {
                folder = TFd(::openat(folder.Get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
                if (!folder.Open())
                    return LastError();
            }
            continue;
        }
        struct stat st {};
        if (::fstatat(folder.Get(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT && last) {
                place = {std::move(folder), std::move(part)};
                return {};
            }
            return LastError();
        }
        if (S_ISLNK(st.st_mode)) {
            if (st.st_uid != ::geteuid() && OthersMayWrite(folder.Get()))
                return TFileRefusal::PlantedLink;
            if (++hops > MaxLinkHops)
                return std::make_error_code(std::errc::too_many_symbolic_link_levels);
            // A link's size is its target's length, but some file systems tell 0.
            std::string target(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : PATH_MAX,
                               '\0');
            const ssize_t length =
                ::readlinkat(folder.Get(), part.c_str(), target.data(), target.size());
            if (length < 0)
                return LastError();
            if (static_cast<std::size_t>(length) >= target.size())
                return std::make_error_code(std::errc::filename_too_long); // grew meanwhile
            target.resize(static_cast<std::size_t>(length));
            const fs::path next(target);
            if (next.has_root_directory()) {
                folder = TFd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
                if (!folder.Open())
                    return LastError();
            }
            const fs::path relative = next.relative_path();
            if (relative.empty() && last)
                return TFileRefusal::Folder; // a link to the root
            for (auto it = relative.end(); it != relative.begin();)
                pending.push_front((--it)->string());
            continue;
        }
        if (last) {
            place = {std::move(folder), std::move(part)};
            return {};
        }
        if (!S_ISDIR(st.st_mode))
            return std::make_error_code(std::errc::not_a_directory);
        folder = TFd(
            ::openat(folder.Get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!folder.Open())
            return LastError();
    }
    return TFileRefusal::Folder; // an empty name
}

// Gives the new file the mode and owner of the one it replaces. A change of
// owner needs rights the operator may lack; the save goes on without it.
void KeepModeAndOwner(int descriptor, const struct stat& old) {
    int result = ::fchown(descriptor, old.st_uid, old.st_gid);
    if (result != 0)
        result = ::fchown(descriptor, static_cast<uid_t>(-1), old.st_gid);
    // After the owner: a change of owner may clear the set-id bits.
    result = ::fchmod(descriptor, old.st_mode & 07777);
    static_cast<void>(result);
}

std::error_code WriteAll(int fd, const std::vector<unsigned char>& bytes) {
    for (std::size_t put = 0; put < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + put, bytes.size() - put);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return LastError();
        put += static_cast<std::size_t>(n);
    }
    return ::fsync(fd) == 0 ? std::error_code{} : LastError();
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

enum class TPut { Done, Changed, Failed };

// Puts the temporary file in the place of the file checked (`old`), or where
// nothing stood. The exchange lets the save look at what it took out: when
// that is not the file checked, it goes back. A file system without the
// exchange gets a plain rename after one more look.
TPut PutInPlace(int folder, const std::string& temp, const std::string& name,
                const struct stat* old, std::error_code& error) {
    if (!old) {
        if (::renameat2(folder, temp.c_str(), folder, name.c_str(), RENAME_NOREPLACE) == 0)
            return TPut::Done;
        if (errno == EEXIST)
            return TPut::Changed;
    } else if (::renameat2(folder, temp.c_str(), folder, name.c_str(), RENAME_EXCHANGE) == 0) {
        struct stat out {};
        if (::fstatat(folder, temp.c_str(), &out, AT_SYMLINK_NOFOLLOW) == 0 &&
            SameFile(out, *old)) {
            ::unlinkat(folder, temp.c_str(), 0);
            return TPut::Done;
        }
        ::renameat2(folder, temp.c_str(), folder, name.c_str(), RENAME_EXCHANGE);
        return TPut::Changed;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        error = LastError();
        return TPut::Failed;
    }
    struct stat now {};
    const bool stands = ::fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0;
    if (stands != (old != nullptr) || (old && !SameFile(now, *old)))
        return TPut::Changed;
    if (::renameat(folder, temp.c_str(), folder, name.c_str()) != 0) {
        error = LastError();
        return TPut::Failed;
    }
    return TPut::Done;
}

} // namespace

std::optional<std::vector<unsigned char>>
ReadRegularFile(const fs::path& path, std::size_t maxBytes, std::error_code& error) {
    error.clear();
    // Looked at before it is opened for reading, which a FIFO or a device
    // would take as an action of its own.
    const TFd look(::open(path.c_str(), O_PATH | O_CLOEXEC));
    struct stat seen {};
    if (!look.Open() || ::fstat(look.Get(), &seen) != 0) {
        error = LastError();
        return std::nullopt;
    }
    if ((error = KindRefusal(seen.st_mode)))
        return std::nullopt;
    const TFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened {};
    if (!file.Open() || ::fstat(file.Get(), &opened) != 0) {
        error = LastError();
        return std::nullopt;
    }
    if ((error = KindRefusal(opened.st_mode)))
        return std::nullopt;
    if (static_cast<std::uintmax_t>(opened.st_size) > maxBytes) {
        error = std::make_error_code(std::errc::file_too_large);
        return std::nullopt;
    }
    std::vector<unsigned char> bytes;
    bytes.reserve(std::min<std::size_t>(static_cast<std::size_t>(opened.st_size), 1 << 24));
    // One byte more than the bound is asked for: a file that grows is refused all the same.
    unsigned char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(file.Get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = LastError();
            return std::nullopt;
        }
        if (n == 0)
            return bytes;
        if (static_cast<std::size_t>(n) > maxBytes - bytes.size()) {
            error = std::make_error_code(std::errc::file_too_large);
            return std::nullopt;
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
}

std::optional<std::vector<unsigned char>> ReadFileBytes(const fs::path& path) {
    std::error_code ignored;
    return ReadRegularFile(path, static_cast<std::size_t>(-1), ignored);
}

std::error_code WriteFileAtomically(const fs::path& path, const std::vector<unsigned char>& bytes) {
    std::random_device entropy;
    for (int round = 0; round < MaxSaveRounds; ++round) {
        TPlace place;
        if (std::error_code error = OpenPlace(path, place))
            return error;
        const int folder = place.Folder.Get();
        // What stands there now, looked at without following it.
        struct stat old {};
        const TFd existing(::openat(folder, place.Name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (existing.Open()) {
            if (::fstat(existing.Get(), &old) != 0)
                return LastError();
            if (S_ISLNK(old.st_mode))
                continue; // a link put there since: followed by the next round, if it may be
            if (std::error_code refused = KindRefusal(old.st_mode))
                return refused;
        } else if (errno != ENOENT) {
            return LastError();
        }

        const std::string temp = place.Name + ".tmp" + std::to_string(entropy() % 1000000000U);
        std::error_code error;
        struct stat written {};
        {
            const TFd file(::openat(folder, temp.c_str(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
            if (!file.Open() || ::fstat(file.Get(), &written) != 0)
                return LastError();
            if (existing.Open())
                KeepModeAndOwner(file.Get(), old);
            error = WriteAll(file.Get(), bytes);
        }
        const TPut put =
            error ? TPut::Failed
                  : PutInPlace(folder, temp, place.Name, existing.Open() ? &old : nullptr, error);
        if (put == TPut::Done)
            return {};
        // Removed only while it is the file this save wrote.
        if (struct stat left{}; ::fstatat(folder, temp.c_str(), &left, AT_SYMLINK_NOFOLLOW) == 0 &&
                                SameFile(left, written))
            ::unlinkat(folder, temp.c_str(), 0);
        if (put == TPut::Failed)
            return error;
    }
    // Changed under the save every round: whatever stands there now decides.
    return std::make_error_code(std::errc::resource_unavailable_try_again);
}

std::error_code ReplaceRefusal(const fs::path& path) {
    TPlace place;
    if (std::error_code error = OpenPlace(path, place))
        return RefusedBySave(error) ? error : std::error_code{}; // the save reports the rest
    struct stat st {};
    if (::fstatat(place.Folder.Get(), place.Name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return {};
    if (std::error_code refused = KindRefusal(st.st_mode))
        return refused;
    // A file without any write permission is read-only even to the super-user.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
        ::faccessat(place.Folder.Get(), place.Name.c_str(), W_OK, AT_EACCESS) != 0)
        return TFileRefusal::ReadOnly;
    // Only the super-user can give the new file the old one's owner.
    if (st.st_uid != ::geteuid() && ::geteuid() != 0)
        return TFileRefusal::OtherOwner;
    return {};
}
