/*
 * Repairs the texts typed into the connection fields and converts them to and from the binary LAN
 * block. The repairs replace bad input rather than report it, so the parsing after them has no
 * error path: GetLanParameters first normalises its five texts and only then reads octets, port
 * and MAC digits from them. LanFieldTexts goes the other way, and SavedConnectFieldTexts applies
 * the same repairs to a stored profile.
 */
#include "devices/ConnectFields.h"

#include "core/CommonDatas.h"

#include <array>
#include <cctype>

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsHex(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

int HexValue(char c) {
    if (IsDigit(c))
        return c - '0';
    // Holds only for a character IsHex accepts: 'B' becomes 'b' and gives 1 + 10 = 11.
    return std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
}

// The four octets of a text TestIPString has normalised.
std::array<std::uint8_t, 4> ParseOctets(std::string_view text) {
    std::array<std::uint8_t, 4> octets{};
    std::size_t part = 0;
    int value = 0;
    for (const char c : text) {
        if (c == '.') {
            if (part < 4)
                octets[part] = static_cast<std::uint8_t>(value);
            ++part;
            value = 0;
        } else if (IsDigit(c)) {
            value = value * 10 + (c - '0');
        }
    }
    // No dot follows the last octet, so it is stored after the loop.
    if (part < 4)
        octets[part] = static_cast<std::uint8_t>(value);
    return octets;
}

} // namespace

std::string TestIPString(std::string_view str) {
    std::array<std::string, 4> parts;
    std::size_t part = 0;
    for (const char c : str) {
        if (c == '.') {
            ++part;
            if (part > 3)
                break;
        } else if (IsDigit(c)) {
            parts[part] += c;
            // Dropping the oldest digit keeps the last three, so "1234" becomes "234"; it also
            // keeps the number small enough for std::stoi below.
            if (parts[part].size() > 3)
                parts[part].erase(0, 1);
        }
    }
    std::string result;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::string& p = parts[i];
        p.erase(0, p.find_first_not_of('0') == std::string::npos ? p.size()
                                                                 : p.find_first_not_of('0'));
        if (p.empty())
            p = "0";
        else if (std::stoi(p) >= 256)
            p = "255";
        if (i > 0)
            result += '.';
        result += p;
    }
    return result;
}

std::string LeftIPFieldText(std::string_view text) {
    if (text.find_first_not_of(' ') == std::string_view::npos)
        return {};
    return TestIPString(text);
}

bool IsAddressKey(char key) {
    return key == '\b' || key == '.' || IsDigit(key);
}

std::string NormalisePortText(std::string_view text, std::uint16_t globalPort) {
    std::string digits;
    for (const char c : text)
        if (IsDigit(c))
            digits += c;
    const std::size_t first = digits.find_first_not_of('0');
    // Leading zeros do not count towards the length, and the length is tested first, so std::stol
    // sees five digits at most. "0080" passes and keeps its zeros; "70000" gives way to
    // globalPort.
    const bool tooLarge = first != std::string::npos &&
                          (digits.size() - first > 5 || std::stol(digits.substr(first)) > 65535);
    if (digits.empty() || tooLarge)
        return std::to_string(globalPort);
    return digits;
}

TMacEdit NormaliseMacText(std::string_view text, std::size_t caret) {
    std::string mac(text.substr(0, std::min(text.size(), MacTextLength)));
    // Pads a short text to full length, so the fixed positions written below exist in any case.
    mac.resize(MacTextLength, '0');
    for (std::size_t group = 0; group < 6; ++group) {
        // Groups start at 0, 5, 10, 15, 20 and 25; the last has no blank after it, which makes 6 *
        // 4 + 5 = 29 characters.
        const std::size_t at = group * 5; // 0-based start of "0xHH"
        mac[at] = '0';
        mac[at + 1] = 'x';
        if (!IsHex(mac[at + 2]))
            mac[at + 2] = '0';
        if (!IsHex(mac[at + 3]))
            mac[at + 3] = '0';
        if (group < 5)
            mac[at + 4] = ' ';
    }
    return {mac, std::min(caret, MacTextLength)};
}

bool IsPasswordKey(char key) {
    return key == '\b' || key == '.' || IsHex(key);
}

std::string NormalisePasswordText(std::string_view text) {
    std::string hex;
    for (const char c : text)
        if (IsHex(c) && hex.size() < 16)
            hex += c;
    // hex holds at most 16 digits, so the subtraction cannot wrap: "12AB" gets twelve zeros in
    // front.
    return std::string(16 - hex.size(), '0') + hex;
}

void GetLanParameters(TLanFieldTexts& fields, TLan_Parameters& lan) {
    fields.IP = TestIPString(fields.IP);
    fields.Mask = TestIPString(fields.Mask);
    fields.MainGate = TestIPString(fields.MainGate);
    // The block's present port is the fallback, so this must come before lan.port is overwritten.
    fields.Port = NormalisePortText(fields.Port, lan.port);
    fields.MAC = NormaliseMacText(fields.MAC, 0).Text;

    lan.ip = ParseOctets(fields.IP);
    lan.port = static_cast<std::uint16_t>(std::stol(fields.Port));
    lan.sn = ParseOctets(fields.Mask);
    lan.gw = ParseOctets(fields.MainGate);
    // Digits of byte i stand at 5 * i + 2 and 5 * i + 3, the layout NormaliseMacText guarantees:
    // "0xF8" gives 15 * 16 + 8 = 248.
    for (std::size_t i = 0; i < lan.mac.size(); ++i)
        lan.mac[i] = static_cast<std::uint8_t>(HexValue(fields.MAC[5 * i + 2]) * 16 +
                                               HexValue(fields.MAC[5 * i + 3]));
}

TLanFieldTexts LanFieldTexts(const TLan_Parameters& lan) {
    return {FormatAddressText(lan.ip), std::to_string(lan.port), FormatMacText(lan.mac),
            FormatAddressText(lan.sn), FormatAddressText(lan.gw)};
}

TConnectFieldTexts SavedConnectFieldTexts(const TConnections& saved, std::uint16_t globalPort) {
    TConnectFieldTexts fields;
    fields.Password = NormalisePasswordText(saved.Password);
    fields.Lan.Port = NormalisePortText(saved.Port, globalPort);
    fields.Lan.MAC = NormaliseMacText(saved.Mac, 0).Text;
    fields.Lan.Mask = TestIPString(saved.Mask);
    fields.Lan.MainGate = TestIPString(saved.MainGate);
    // An empty address stays empty: the operator is asked for one.
    fields.Lan.IP = saved.IP.empty() ? std::string() : TestIPString(saved.IP);
    return fields;
}

int StoredItemIndex(int stored, int itemCount, int current) {
    return stored >= 0 && stored < itemCount ? stored : current;
}
