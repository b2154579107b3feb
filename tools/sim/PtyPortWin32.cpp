#include "PtyPort.h"

// Windows has no pseudo-terminals: the virtual controller serves TCP there.
bool TPtyPort::Open(std::string& error) {
    error = "pseudo-terminals do not exist on Windows: serve TCP only";
    return false;
}

bool TPtyPort::CreateLink(const std::string&, std::string& error) {
    error = "pseudo-terminals do not exist on Windows";
    return false;
}

void TPtyPort::RemoveLink() {}

void TPtyPort::StallStationWrites(bool) {}
