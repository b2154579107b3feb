#pragma once

#include <string>

// One line on the standard error, stamped with the UTC time: a service
// manager's journal or a terminal keeps it.
void BridgeLog(const std::string& line);
