#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Serial ports are known to the operator by COM numbers. Where the system has
// no COM names, the folder `data/ports` holds the numbering: each entry
// `COM<n>` is a symbolic link to a device. An operator may pin any device to a
// number by making such a link (a pseudo-terminal included). A port the
// system lists that no link points at gets the lowest free number and a link
// to its most stable name (/dev/serial/by-id, then /dev/serial/by-path, then
// the device node), so the same device keeps its number from run to run.
//
// Windows names its ports itself (PortNumberingWin32.cpp): COM<n> (1 to 256)
// is the device \\.\COM<n>, whether or not it exists, the ports offered are
// those of the system's serial-port list, and the folder is not used.
class TPortNumbering {
public:
    explicit TPortNumbering(std::filesystem::path folder = "data/ports");

    // The device behind COM<number>, if there is one.
    std::optional<std::string> DevicePath(int number) const;

    // Gives every port the system lists now a number, making links for the
    // new ones. A folder that cannot be written keeps the numbers of this run only.
    void NumberSystemPorts();

    // The numbers of the ports that exist now, ascending. No port is opened
    // to list it: opening raises a line's control signals and may rewrite the
    // settings of a port another program uses. Whether a port is in use shows
    // when the connect flow opens it.
    std::vector<int> AvailablePorts();

    const std::filesystem::path& Folder() const { return FFolder; }

private:
    std::filesystem::path FFolder;
};

// "COM<n>" for names in the folder; 0 for a name that is not one.
inline int ComNumberOfName(const std::string& name) {
    if (name.size() <= 3 || name.compare(0, 3, "COM") != 0 || name.size() > 12)
        return 0;
    int number = 0;
    for (std::size_t i = 3; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9')
            return 0;
        number = number * 10 + (name[i] - '0');
    }
    return number;
}
