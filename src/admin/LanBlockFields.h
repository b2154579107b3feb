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

// Why the fields cannot go to a controller, as the number of the text that
// names the field and what it may hold; nothing when they can. An emptied IP
// field is missing, not 0.0.0.0. The mask has its ones on the left and
// leaves at least two host bits; the IP and the gateway each name one device
// of the same network under it (not 0.x.x.x, loopback, multicast or above,
// the network's own or its broadcast address), and differ; the MAC is neither
// all zeros nor a group address. Checked on the texts as the operator left
// them, before any repair.
std::optional<int> LanFieldsProblem(const TLanFieldTexts& fields);

// UpdateLanParameters: the field texts of a block read from a controller
// (DNS and DHCP are not shown).
TLanFieldTexts LanArrayTexts(const TLanArray& block);

// Where a character typed into the MAC field at `caret` goes: the caret's own
// place when it is a digit place, else the next digit place; nothing at the
// end of the field. The typed character replaces the one there, so typing
// overwrites digits and steps over the fixed "0x" and blanks.
std::optional<std::size_t> MacTypingPosition(std::size_t caret);
