#pragma once

#include "link/EventLog.h"

#include <cstdint>
#include <string>
#include <string_view>

// The station's event log, guarded by CSectAddToLog.
TEventLog& EventLog();

// Writes one log line; any thread.
void AddLogText2(std::string_view Sender, std::string LogText, std::uint8_t status);
