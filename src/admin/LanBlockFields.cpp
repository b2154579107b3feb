/*
 * Converts between the window's texts and the LAN block, and judges whether the texts make a
 * usable setup. Building repairs the caller's texts, while the check repairs only a copy. The mask
 * is judged before the addresses, because splitting them into network and host needs a sound mask.
 */
#include "admin/LanBlockFields.h"

#include "base/TextNumbers.h"

#include <algorithm>
#include <bit>

namespace {

std::uint32_t Word(const std::array<std::uint8_t, 4>& octets) {
    return std::uint32_t{octets[0]} << 24 | std::uint32_t{octets[1]} << 16 |
           std::uint32_t{octets[2]} << 8 | octets[3];
}

bool IsOneDevice(std::uint32_t address, std::uint32_t mask) {
    const std::uint32_t first = address >> 24;
    const std::uint32_t host = address & ~mask;
    return first != 0 && first != 127 && first < 224 && host != 0 && host != ~mask;
}

} // namespace

TLanArray BuildLanArray(TLanFieldTexts& fields, std::uint16_t globalPort) {
    TLan_Parameters lan;
    lan.port = globalPort;
    GetLanParameters(fields, lan);
    lan.dns = {0, 0, 0, 0};
    lan.dhcp = 1;
    return ToLanArray(lan);
}

std::optional<int> LanFieldsProblem(const TLanFieldTexts& fields) {
    if (fields.IP.find_first_not_of(' ') == std::string::npos)
        return TextIpMissing;
    TLanFieldTexts repaired = fields;
    TLan_Parameters lan;
    GetLanParameters(repaired, lan);
    const std::uint32_t mask = Word(lan.sn);
    // Ones from the left, and room for the network's own, its broadcast and two devices.
    if (mask == 0 || std::countl_one(mask) + std::countr_zero(mask) != 32 ||
        std::countr_zero(mask) < 2)
        return TextUnusableMask;
    const std::uint32_t ip = Word(lan.ip);
    if (!IsOneDevice(ip, mask))
        return TextUnusableIp;
    const std::uint32_t gateway = Word(lan.gw);
    if (!IsOneDevice(gateway, mask) || (gateway & mask) != (ip & mask) || gateway == ip)
        return TextUnusableGateway;
    const bool allZero =
        std::all_of(lan.mac.begin(), lan.mac.end(), [](std::uint8_t b) { return b == 0; });
    if (allZero || (lan.mac[0] & 1) != 0)
        return TextUnusableMac;
    return std::nullopt;
}

TLanFieldTexts LanArrayTexts(const TLanArray& block) {
    return LanFieldTexts(FromLanArray(block));
}

std::optional<std::size_t> MacTypingPosition(std::size_t caret) {
    // A byte takes five characters with its digits at offsets 2 and 3, so caret 3 stays and caret
    // 4 goes to 7.
    for (std::size_t at = caret; at < MacTextLength; ++at)
        if (at % 5 >= 2 && at % 5 <= 3)
            return at;
    return std::nullopt;
}
