#pragma once

#include <array>
#include <cstdint>

// The controller's 25-byte LAN block: what travels in the data of a
// configuration-set request and of the reply to a configuration-get request.
inline constexpr std::size_t LanBlockSize = 25;

using TLanArray = std::array<std::uint8_t, LanBlockSize>;

struct TLan_Parameters {
    std::array<std::uint8_t, 6> mac{};
    std::array<std::uint8_t, 4> ip{};
    std::array<std::uint8_t, 4> sn{};
    std::array<std::uint8_t, 4> gw{};
    std::array<std::uint8_t, 4> dns{};
    std::uint16_t port = 0;
    std::uint8_t dhcp = 0;

    bool operator==(const TLan_Parameters&) const = default;
};

// The two views of the same 25 bytes: address octets first octet first,
// the port little-endian, then the DHCP flag.
TLanArray ToLanArray(const TLan_Parameters& parameters);
TLan_Parameters FromLanArray(const TLanArray& bytes);

inline constexpr std::uint8_t Default_Lan_mac0 = 0x0;
inline constexpr std::uint8_t Default_Lan_mac1 = 0xF8;
inline constexpr std::uint8_t Default_Lan_mac2 = 0xDC;
inline constexpr std::uint8_t Default_Lan_mac3 = 0x3F;
inline constexpr std::uint8_t Default_Lan_mac4 = 0x0;
inline constexpr std::uint8_t Default_Lan_mac5 = 0x0;
inline constexpr std::uint8_t Default_Lan_ip0 = 192;
inline constexpr std::uint8_t Default_Lan_ip1 = 168;
inline constexpr std::uint8_t Default_Lan_ip2 = 1;
inline constexpr std::uint8_t Default_Lan_ip3 = 2;
inline constexpr std::uint8_t Default_Lan_sn0 = 255;
inline constexpr std::uint8_t Default_Lan_sn1 = 255;
inline constexpr std::uint8_t Default_Lan_sn2 = 0;
inline constexpr std::uint8_t Default_Lan_sn3 = 0;
inline constexpr std::uint8_t Default_Lan_gw0 = 192;
inline constexpr std::uint8_t Default_Lan_gw1 = 168;
inline constexpr std::uint8_t Default_Lan_gw2 = 1;
inline constexpr std::uint8_t Default_Lan_gw3 = 1;
inline constexpr std::uint8_t Default_Lan_dns0 = 0;
inline constexpr std::uint8_t Default_Lan_dns1 = 0;
inline constexpr std::uint8_t Default_Lan_dns2 = 0;
inline constexpr std::uint8_t Default_Lan_dns3 = 0;
inline constexpr std::uint16_t Default_Lan_port = 5000;
inline constexpr std::uint8_t Default_Lan_dhcp = 1;

// The shipped default block, as the controller leaves the factory.
TLan_Parameters DefaultLanParameters();
