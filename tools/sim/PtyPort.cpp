/*
 * Creates a pseudo-terminal pair and manages a symbolic link to its terminal side. Open must come
 * first, since it sets the Path that CreateLink points to and the Terminal that StallStationWrites
 * acts on. Link is set only after the link was made, so RemoveLink does nothing without one.
 */
#include "PtyPort.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

bool TPtyPort::Open(std::string& error) {
    // O_NOCTTY keeps the terminal from becoming the simulator's controlling terminal. The terminal
    // side can be opened only after grantpt and unlockpt.
    Master = TFd(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!Master.Valid() || ::grantpt(Master.Get()) != 0 || ::unlockpt(Master.Get()) != 0) {
        error = std::string("pseudo-terminal: ") + ErrnoText();
        return false;
    }
    const char* name = ::ptsname(Master.Get());
    if (!name) {
        error = std::string("ptsname: ") + ErrnoText();
        return false;
    }
    Path = name;
    Terminal = TFd(::open(Path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!Terminal.Valid()) {
        error = "open " + Path + ": " + ErrnoText();
        return false;
    }
    // Raw mode turns off echo and character translation; with echo on, the simulator would read
    // its own replies back as input.
    termios tio{};
    if (::tcgetattr(Terminal.Get(), &tio) == 0) {
        ::cfmakeraw(&tio);
        ::cfsetspeed(&tio, B115200);
        ::tcsetattr(Terminal.Get(), TCSANOW, &tio);
    }
    if (!SetNonBlocking(Master.Get())) {
        error = std::string("pseudo-terminal: ") + ErrnoText();
        return false;
    }
    return true;
}

bool TPtyPort::CreateLink(const std::string& link, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path path(link);
    if (fs::is_symlink(fs::symlink_status(path, ec)))
        fs::remove(path, ec);
    else if (fs::exists(fs::symlink_status(path, ec))) {
        error = link + " exists and is not a symbolic link";
        return false;
    }
    if (path.has_parent_path())
        fs::create_directories(path.parent_path(), ec);
    // Earlier errors in ec are overwritten here; an old link or a missing directory still in the
    // way makes this call fail.
    fs::create_symlink(Path, path, ec);
    if (ec) {
        error = "symbolic link " + link + ": " + ec.message();
        return false;
    }
    Link = link;
    return true;
}

void TPtyPort::RemoveLink() {
    if (Link.empty())
        return;
    std::error_code ec;
    // Only our own link: another simulator may have replaced it meanwhile.
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(Link, ec)) &&
        std::filesystem::read_symlink(Link, ec) == Path)
        std::filesystem::remove(Link, ec);
    Link.clear();
}

// Flow control belongs to the terminal, not to one descriptor, so suspending output here also
// holds what the station writes.
void TPtyPort::StallStationWrites(bool stall) {
    ::tcflow(Terminal.Get(), stall ? TCOOFF : TCOON);
}
