/*
 * Makes a new folder on construction, by a random name on Windows and by mkdtemp elsewhere, and
 * removes it on destruction; a constructor that cannot make one throws.
 */
#include "support/TempFolder.h"

#include <cerrno>
#include <cstdlib>
#include <system_error>

#ifdef _WIN32

#include <random>

// Windows has no mkdtemp: a random name, made only if it is new.
TTempFolder::TTempFolder(const std::string& prefix) {
    std::random_device seed;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path path =
            std::filesystem::temp_directory_path() / (prefix + "-" + std::to_string(seed()));
        // False when the folder already exists, and then the next attempt draws another number.
        if (std::filesystem::create_directory(path)) {
            Path = path;
            return;
        }
    }
    throw std::runtime_error("no new temporary folder for " + prefix);
}

#else

TTempFolder::TTempFolder(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    // Writes the real name over the six X's in place, so the buffer must be writable.
    if (!::mkdtemp(pattern.data()))
        throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
    Path = pattern;
}

#endif

TTempFolder::~TTempFolder() {
    // With an error code remove_all reports a failure here instead of throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(Path, ignored);
}
