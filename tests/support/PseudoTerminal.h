#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The controller's end of a pseudo-terminal: tests write what a controller
// would send and read what the station wrote to the device end.
class TPseudoTerminal {
public:
    TPseudoTerminal();
    ~TPseudoTerminal();
    TPseudoTerminal(const TPseudoTerminal&) = delete;
    TPseudoTerminal& operator=(const TPseudoTerminal&) = delete;

    const std::string& DevicePath() const { return FDevicePath; }
    void Write(const std::vector<std::uint8_t>& bytes);
    // Reads what is there, waiting up to timeoutMs for the first byte.
    std::vector<std::uint8_t> Read(int timeoutMs);
    // Reads until `count` bytes arrived or timeoutMs passed.
    std::vector<std::uint8_t> ReadExactly(std::size_t count, int timeoutMs);

private:
    int FMaster = -1;
    int FKeepOpen = -1; // keeps the device end alive between opens
    std::string FDevicePath;
};
