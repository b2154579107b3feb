#pragma once

#include "base/LanParameters.h"
#include "core/CommonDatas.h"

#include <cstddef>
#include <string>
#include <string_view>

// The repair rules of the address, port, MAC and password fields of the
// connect window, shared by the LAN and password windows. A field is repaired
// when the operator leaves it, never rejected.

// A dotted address with four octets 0..255: "." starts the next group (a
// fourth "." and all after it are ignored), digits are kept (a group keeps its
// last three), other characters are dropped; leading zeros go, an empty group
// is "0", 256 or more is "255".
std::string TestIPString(std::string_view str);

// The IP field the operator leaves: repaired as above, except that an emptied
// field stays empty, so that the window can say the address is missing
// rather than send 0.0.0.0.
std::string LeftIPFieldText(std::string_view text);

// The key filter of the address and port fields: backspace, "." and digits.
bool IsAddressKey(char key);

// EditPortExit: the digits of text, or globalPort when there are none or they
// exceed 65535.
std::string NormalisePortText(std::string_view text, std::uint16_t globalPort);

inline constexpr std::size_t MacTextLength = 29;

struct TMacEdit {
    std::string Text;
    std::size_t Caret = 0;
};

// EditMACChange: the text forced into "0xHH 0xHH 0xHH 0xHH 0xHH 0xHH"; a digit
// position that does not hold a hexadecimal digit becomes "0". The caret
// stays where it was.
TMacEdit NormaliseMacText(std::string_view text, std::size_t caret);

// The key filter of the password fields: backspace, ".", digits and a-f/A-F.
bool IsPasswordKey(char key);

// EditPasswordExit: the hexadecimal digits of text (case kept), the first 16,
// with "0" in front up to 16.
std::string NormalisePasswordText(std::string_view text);

// The Ethernet fields of the connect window.
struct TLanFieldTexts {
    std::string IP;
    std::string Port;
    std::string MAC;
    std::string Mask;
    std::string MainGate;

    bool operator==(const TLanFieldTexts&) const = default;
};

// GetLanParameters: normalises the fields in place (addresses and port as on
// leaving them) and writes mac, ip, sn, gw and port of `lan`; dns and dhcp
// stay as they are.
void GetLanParameters(TLanFieldTexts& fields, TLan_Parameters& lan);

// The field texts of a LAN block (SetDefaultLanParameters, UpdateLanParameters):
// addresses in decimal, the MAC in upper-case hexadecimal.
TLanFieldTexts LanFieldTexts(const TLan_Parameters& lan);

// SetSavedParameters: the field texts from saved connection properties, each
// repaired as on leaving its field (the port against globalPort).
struct TConnectFieldTexts {
    TLanFieldTexts Lan;
    std::string Password;

    bool operator==(const TConnectFieldTexts&) const = default;
};
TConnectFieldTexts SavedConnectFieldTexts(const TConnections& saved, std::uint16_t globalPort);

// A stored combo box index is selected only when the list has that item;
// otherwise the current selection stays.
int StoredItemIndex(int stored, int itemCount, int current);
