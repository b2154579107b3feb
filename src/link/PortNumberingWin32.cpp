#include "link/PortNumbering.h"

#include <windows.h>

#include <set>

namespace fs = std::filesystem;

namespace {

// The highest port number the system gives.
constexpr int HighestComNumber = 256;

} // namespace

TPortNumbering::TPortNumbering(fs::path folder) : FFolder(std::move(folder)) {}

std::optional<std::string> TPortNumbering::DevicePath(int number) const {
    // Every number names a device; whether it is there shows when it is opened.
    if (number <= 0 || number > HighestComNumber)
        return std::nullopt;
    return "\\\\.\\COM" + std::to_string(number);
}

void TPortNumbering::NumberSystemPorts() {}

std::vector<int> TPortNumbering::AvailablePorts() {
    // The system's list of serial ports: one value per port, its data the COM name.
    std::set<int> numbers;
    HKEY list = nullptr;
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ,
                        &list) != ERROR_SUCCESS)
        return {};
    for (DWORD index = 0;; ++index) {
        char value[256];
        DWORD valueSize = sizeof value;
        char data[64];
        DWORD dataSize = sizeof data - 1;
        DWORD type = 0;
        const LONG result = ::RegEnumValueA(list, index, value, &valueSize, nullptr, &type,
                                            reinterpret_cast<BYTE*>(data), &dataSize);
        if (result == ERROR_NO_MORE_ITEMS)
            break;
        if (result != ERROR_SUCCESS || type != REG_SZ)
            continue;
        data[dataSize] = '\0';
        if (const int number = ComNumberOfName(data))
            numbers.insert(number);
    }
    ::RegCloseKey(list);
    return {numbers.begin(), numbers.end()};
}
