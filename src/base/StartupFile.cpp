/*
 * Reads a file whole if it is a regular file within a size bound, and separately sets an existing
 * file aside under a dated name. A read goes from a look at the name, through a bounded read of
 * the bytes, to decoding as text, and its outcome comes back as a state. The size is tested before
 * reading and again on the bytes received, because the file may change in between. Setting aside
 * does not depend on a read; the caller decides when it is due.
 */
#include "base/StartupFile.h"

#include <cerrno>
#include <ctime>
#include <fstream>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// The whole file when it holds at most `most` bytes; `tooLarge` says why not.
std::optional<std::vector<unsigned char>> ReadAtMost(const std::filesystem::path& path,
                                                     std::uintmax_t most, bool& tooLarge) {
    tooLarge = false;
    std::vector<unsigned char> bytes;
#ifdef _WIN32
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    in.seekg(0, std::ios::end);
    const auto size = static_cast<std::uintmax_t>(in.tellg());
    in.seekg(0);
    if (size > most) {
        tooLarge = true;
        return std::nullopt;
    }
    bytes.resize(static_cast<std::size_t>(size) + 1);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Asking for one byte more than the size normally runs into the end and sets the fail bit, so
    // only bad() counts as an error and gcount() gives the true length.
    if (in.bad())
        return std::nullopt;
    bytes.resize(static_cast<std::size_t>(in.gcount()));
#else
    // Not blocking: a FIFO in its place must not hold the thread in open().
    const int desc = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (desc < 0)
        return std::nullopt;
    struct stat status {};
    const bool regular = ::fstat(desc, &status) == 0 && S_ISREG(status.st_mode);
    if (!regular || static_cast<std::uintmax_t>(status.st_size) > most) {
        // Only a regular file can be too large; a folder or device ends as Unreadable.
        tooLarge = regular;
        ::close(desc);
        return std::nullopt;
    }
    // One byte more than the bound tells a file that grew since.
    bytes.resize(static_cast<std::size_t>(status.st_size) + 1);
    std::size_t got = 0;
    // With a bound and size of 10 the buffer holds 11. If the file has grown, `got` reaches 11,
    // the loop stops and the test at the end reports it as too large.
    while (got < bytes.size() && got <= most) {
        const ssize_t n = ::read(desc, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(desc);
            return std::nullopt;
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(desc);
    bytes.resize(got);
#endif
    if (bytes.size() > most) {
        tooLarge = true;
        return std::nullopt;
    }
    return bytes;
}

} // namespace

TStartupFileRead ReadStartupFile(const std::filesystem::path& path, std::uintmax_t mostBytes) {
    TStartupFileRead read;
    std::error_code error;
    // The link itself is looked at, so a link to nothing counts as present and ends as Unreadable,
    // not as Missing.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, error)))
        return read;
    bool tooLarge = false;
    const auto bytes = ReadAtMost(path, mostBytes, tooLarge);
    if (!bytes) {
        read.State = tooLarge ? TStartupFileState::TooLarge : TStartupFileState::Unreadable;
        return read;
    }
    read.State = TStartupFileState::Read;
    read.Content = DecodeTextFile(*bytes);
    return read;
}

std::string StartupFileStateText(TStartupFileState state, std::uintmax_t mostBytes) {
    switch (state) {
    case TStartupFileState::TooLarge:
        return "too large (more than " + std::to_string(mostBytes) + " bytes)";
    case TStartupFileState::Unreadable:
        return "cannot be read";
    default:
        return {};
    }
}

std::optional<std::filesystem::path> KeepDatedCopy(const std::filesystem::path& path,
                                                   std::chrono::system_clock::time_point now) {
    std::error_code error;
    // Links are not followed: a symbolic link gives nothing, even when it leads to a regular file.
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, error)))
        return std::nullopt;
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    char date[32];
    std::strftime(date, sizeof date, "-%Y%m%d-%H%M%S", &local);
    const std::string stem = path.stem().string() + date;
    // The first try has no number, the later ones "-2" to "-99"; after that the call gives up.
    for (int n = 1; n < 100; ++n) {
        std::filesystem::path copy = path;
        copy.replace_filename(stem + (n > 1 ? "-" + std::to_string(n) : "") +
                              path.extension().string());
        if (std::filesystem::exists(std::filesystem::symlink_status(copy, error)))
            continue;
        // A link does not replace an existing name, so one taken since the test above only leads
        // to the next number. Afterwards both names share the same data until `path` is replaced
        // by a new file; writing into it in place would change the kept copy too.
        std::filesystem::create_hard_link(path, copy, error);
        // For other failures, such as a file system without hard links, the file is moved, and
        // `path` is then gone.
        if (error && error != std::errc::file_exists)
            std::filesystem::rename(path, copy, error);
        if (!error)
            return copy;
        if (error != std::errc::file_exists)
            return std::nullopt;
    }
    return std::nullopt;
}
