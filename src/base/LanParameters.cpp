/*
 * Converts the LAN settings between named fields and the flat 25-byte block, and supplies the
 * default set. ToLanArray and FromLanArray walk the fields in the same order, so a change to one
 * must be mirrored in the other.
 */
#include "base/LanParameters.h"

#include <algorithm>

TLanArray ToLanArray(const TLan_Parameters& parameters) {
    TLanArray bytes{};
    auto out = bytes.begin();
    out = std::copy(parameters.mac.begin(), parameters.mac.end(), out);
    out = std::copy(parameters.ip.begin(), parameters.ip.end(), out);
    out = std::copy(parameters.sn.begin(), parameters.sn.end(), out);
    out = std::copy(parameters.gw.begin(), parameters.gw.end(), out);
    out = std::copy(parameters.dns.begin(), parameters.dns.end(), out);
    *out++ = static_cast<std::uint8_t>(parameters.port & 0xFF);
    *out++ = static_cast<std::uint8_t>(parameters.port >> 8);
    *out = parameters.dhcp;
    return bytes;
}

TLan_Parameters FromLanArray(const TLanArray& bytes) {
    TLan_Parameters parameters;
    auto in = bytes.begin();
    // Copies as many bytes as the field holds and advances the shared iterator, so the order of
    // the calls sets the offsets: mac 0, ip 6, sn 10, gw 14, dns 18.
    auto take = [&in](auto& field) {
        std::copy_n(in, field.size(), field.begin());
        in += static_cast<std::ptrdiff_t>(field.size());
    };
    take(parameters.mac);
    take(parameters.ip);
    take(parameters.sn);
    take(parameters.gw);
    take(parameters.dns);
    // Offsets 22 and 23: port 5000 (0x1388) travels as 0x88, 0x13.
    parameters.port = static_cast<std::uint16_t>(in[0] | (in[1] << 8));
    parameters.dhcp = in[2];
    return parameters;
}

TLan_Parameters DefaultLanParameters() {
    // Positional: sn, gw and dns share one type, so swapped groups would still compile.
    return {{Default_Lan_mac0, Default_Lan_mac1, Default_Lan_mac2, Default_Lan_mac3,
             Default_Lan_mac4, Default_Lan_mac5},
            {Default_Lan_ip0, Default_Lan_ip1, Default_Lan_ip2, Default_Lan_ip3},
            {Default_Lan_sn0, Default_Lan_sn1, Default_Lan_sn2, Default_Lan_sn3},
            {Default_Lan_gw0, Default_Lan_gw1, Default_Lan_gw2, Default_Lan_gw3},
            {Default_Lan_dns0, Default_Lan_dns1, Default_Lan_dns2, Default_Lan_dns3},
            Default_Lan_port,
            Default_Lan_dhcp};
}
