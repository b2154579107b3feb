/*
 * Holds the program-wide settings and fills them with their defaults. Constructing a TCommonDatas
 * does more than set its own members: it also resets the globals for country, LAN parameters and
 * timings, so values put there earlier are lost. The formatting functions turn the binary LAN
 * defaults into the text that the connection profile keeps.
 */
#include "core/CommonDatas.h"

#include <cstdio>

std::unique_ptr<TCommonDatas> CommonDatas;
std::string Country;
TLan_Parameters GlobalLan_Parameters;

// Atomic, so one thread can change a timing while another reads it without a lock.
std::atomic<int> SocketReadDelay{DefaultTimingMs};
std::atomic<int> SocketResponseTime{DefaultTimingMs};
std::atomic<int> LanCommandHandlingTime{DefaultTimingMs};
std::atomic<int> LeastRequestGap{DefaultLeastRequestGapMs};

std::mutex CSectAddToLog;
std::mutex cSectCheckReadResult;

std::string FormatAddressText(const std::array<std::uint8_t, 4>& octets) {
    std::string text;
    for (std::size_t i = 0; i < octets.size(); ++i) {
        if (i > 0)
            text += '.';
        text += std::to_string(octets[i]);
    }
    return text;
}

std::string FormatMacText(const std::array<std::uint8_t, 6>& bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Room for "0xFF" and its terminating zero; six bytes come out as groups like "0x0A 0xFF"
        // parted by spaces.
        char group[6];
        std::snprintf(group, sizeof group, "0x%02X", bytes[i]);
        if (i > 0)
            text += ' ';
        text += group;
    }
    return text;
}

// The match is exact and case-sensitive; any other code gives an empty name.
std::string CompanyNameForCountry(std::string_view country) {
    if (country == "EU")
        return "VORTANE";
    if (country == "RU")
        return "TARNOVEK";
    return {};
}

TCommonDatas::TCommonDatas() {
    Country = "EU";
    Language = "EN";
    ConnectionFile = "data/default.cnt";
    MotorFile = "data/default.mtr";
    ProgVer = "6.0.3";
    // Country must be set before this, as the name is derived from it.
    CompanyName = CompanyNameForCountry(Country);
    SetDefaultEthernetParameters();
    SocketReadDelay = DefaultTimingMs;
    SocketResponseTime = DefaultTimingMs;
    LanCommandHandlingTime = DefaultTimingMs;
    LeastRequestGap = DefaultLeastRequestGapMs;

    Default_Password = std::string(ShippedDefaultPassword);
    const TLan_Parameters lan = DefaultLanParameters();
    ConnectionProp.ConType = 0;
    // Copies the default set just above, so that assignment has to come first.
    ConnectionProp.Password = Default_Password;
    ConnectionProp.IP = FormatAddressText(lan.ip);
    ConnectionProp.Port = std::to_string(lan.port);
    ConnectionProp.Mac = FormatMacText(lan.mac);
    ConnectionProp.Mask = FormatAddressText(lan.sn);
    ConnectionProp.MainGate = FormatAddressText(lan.gw);
    ConnectionProp.Motor.alias = "Default";
    MotorProp.alias.clear();
}

void TCommonDatas::SetDefaultEthernetParameters() {
    GlobalLan_Parameters = DefaultLanParameters();
}
