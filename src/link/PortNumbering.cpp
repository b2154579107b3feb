/*
 * Gives serial ports lasting COM numbers by way of symbolic links in a folder. AvailablePorts
 * first has NumberSystemPorts link the ports that have no number yet, then gathers the numbers
 * from the folder and from RunNumbers and keeps those whose device exists. RunNumbers is one table
 * for the whole process, shared by all TPortNumbering objects without a lock, so calls must not
 * overlap between threads.
 */
#include "link/PortNumbering.h"

#include <libserialport.h>

#include <algorithm>
#include <map>
#include <set>

namespace fs = std::filesystem;

namespace {

constexpr const char* ComPrefix = "COM";

// Two names of one device compare equal once resolved. A path that leads nowhere, such as a link
// to an unplugged device, gives an empty path.
fs::path Canonical(const fs::path& path) {
    std::error_code error;
    fs::path result = fs::canonical(path, error);
    return error ? fs::path() : result;
}

// The most stable name of a device node: its by-id link, else its by-path
// link, else the node itself.
std::string StableName(const fs::path& device) {
    // A folder that does not exist gives an empty iteration through the error overload, so the
    // search moves on to the next one.
    for (const char* folder : {"/dev/serial/by-id", "/dev/serial/by-path"}) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder, error))
            if (Canonical(entry.path()) == device)
                return entry.path().string();
    }
    return device.string();
}

std::vector<fs::path> SystemPorts() {
    std::vector<fs::path> ports;
    sp_port** list = nullptr;
    if (sp_list_ports(&list) != SP_OK)
        return ports;
    // The list ends with a null pointer. The names belong to it, so they are copied into paths
    // before it is freed.
    for (sp_port** port = list; *port; ++port)
        if (fs::path device = Canonical(sp_get_port_name(*port)); !device.empty())
            ports.push_back(device);
    sp_free_port_list(list);
    // Sorted so that several new ports get their numbers in path order, whatever order the system
    // lists them in.
    std::sort(ports.begin(), ports.end());
    return ports;
}

// Numbers given this run to ports whose links could not be written.
std::map<int, std::string>& RunNumbers() {
    static std::map<int, std::string> numbers;
    return numbers;
}

} // namespace

TPortNumbering::TPortNumbering(fs::path folder) : FFolder(std::move(folder)) {}

std::optional<std::string> TPortNumbering::DevicePath(int number) const {
    if (number <= 0)
        return std::nullopt;
    const fs::path link = FFolder / (ComPrefix + std::to_string(number));
    std::error_code error;
    // exists follows the link, so one whose device is away counts as missing and the table of this
    // run is tried next.
    if (fs::exists(link, error))
        return link.string();
    if (auto found = RunNumbers().find(number); found != RunNumbers().end())
        return found->second;
    return std::nullopt;
}

void TPortNumbering::NumberSystemPorts() {
    std::set<int> used;
    std::set<fs::path> numbered;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(FFolder, error)) {
        if (const int number = ComNumberOfName(entry.path().filename().string())) {
            // The number is taken even when the link leads nowhere, so an unplugged device finds
            // its number still reserved. The empty path then added below matches no port, since
            // SystemPorts leaves empty paths out.
            used.insert(number);
            numbered.insert(Canonical(entry.path()));
        }
    }
    for (const auto& [number, device] : RunNumbers()) {
        used.insert(number);
        numbered.insert(Canonical(device));
    }

    // Gaps are filled first: with COM1 and COM3 taken, two new ports get 2 and 4.
    int next = 1;
    for (const fs::path& device : SystemPorts()) {
        if (numbered.contains(device))
            continue;
        while (used.contains(next))
            ++next;
        const std::string stable = StableName(device);
        fs::create_directories(FFolder, error);
        fs::create_symlink(stable, FFolder / (ComPrefix + std::to_string(next)), error);
        // Only the link's own result counts here, as create_symlink overwrites what
        // create_directories left in error.
        if (error)
            RunNumbers()[next] = stable;
        used.insert(next);
        numbered.insert(device);
    }
}

std::vector<int> TPortNumbering::AvailablePorts() {
    NumberSystemPorts();
    std::set<int> numbers;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(FFolder, error))
        if (const int number = ComNumberOfName(entry.path().filename().string()))
            numbers.insert(number);
    for (const auto& [number, device] : RunNumbers())
        numbers.insert(number);

    std::vector<int> available;
    // A number from the table of this run may belong to a device that has since gone, so the path
    // is checked once more.
    for (int number : numbers)
        if (const auto device = DevicePath(number); device && fs::exists(*device, error))
            available.push_back(number);
    return available;
}
