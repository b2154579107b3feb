#pragma once

#include <cstdint>
// <string> brings the comparison categories; <compare> named on its own ahead
// of it stops Qt's moc in every window header that includes this one.
#include <string>

// Last: moc's preprocessor cannot read <compare> before the library's
// configuration, and window headers include this one first.
#include <compare>

// Connection kinds of a controller, of its row and of a profile.
inline constexpr std::uint8_t ConTypeUSB = 0;
inline constexpr std::uint8_t ConTypeComPort = 1;
inline constexpr std::uint8_t ConTypeEthernet = 2;
inline constexpr std::uint8_t ConTypeDisconnected = 255;

// Who a controller is for as long as the station runs: its connection kind,
// its address ("127.0.0.1: 5000") or port ("COM3"), and a serial number the
// station gives each such pair once. A controller connected again, in
// whatever registry row, keeps its identity, so whoever watches it keeps
// watching the same motor.
struct TControllerId {
    std::uint8_t Kind = 255;
    std::string Address;
    std::uint32_t Serial = 0; // 0: no controller

    bool Empty() const { return Serial == 0; }
    bool operator==(const TControllerId&) const = default;
    auto operator<=>(const TControllerId&) const = default;
};
