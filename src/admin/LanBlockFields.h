#pragma once

#include "base/LanParameters.h"
#include "devices/ConnectFields.h"

#include <optional>

// The LAN window's side of the 25-byte LAN block.

// ChangeLANParameters: normalises the fields in place and builds the block the
// window sends: MAC, IP, mask, gateway from the fields, DNS 0.0.0.0, the port
// low byte first and DHCP 1, whatever the controller held before. globalPort
// replaces an empty or too large port.
TLanArray BuildLanArray(TLanFieldTexts& fields, std::uint16_t globalPort);

// UpdateLanParameters: the field texts of a block read from a controller
// (DNS and DHCP are not shown).
TLanFieldTexts LanArrayTexts(const TLanArray& block);

// Where a character typed into the MAC field at `caret` goes: the caret's own
// place when it is a digit place, else the next digit place; nothing at the
// end of the field. The typed character replaces the one there, so typing
// overwrites digits and steps over the fixed "0x" and blanks.
std::optional<std::size_t> MacTypingPosition(std::size_t caret);
