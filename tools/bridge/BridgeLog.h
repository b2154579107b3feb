#pragma once

#include <string>
#include <string_view>

// One line on the standard error, stamped with the UTC time: a service
// manager's journal or a terminal keeps it. Its text goes through
// EscapeControls first.
void BridgeLog(const std::string& line);

// A text as a terminal may show it: what a terminal would act on instead of
// showing (C0 controls, line ends included, DEL, the C1 controls in UTF-8)
// and bytes that are not UTF-8 become \xNN. Names, reasons and replies in a
// line come from files, controllers and whoever publishes.
std::string EscapeControls(std::string_view text);
