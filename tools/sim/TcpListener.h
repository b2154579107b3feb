#pragma once

#include "PosixFd.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct TTcpAddress {
    std::string Host; // a numeric IPv4 address
    std::uint16_t Port = 0;
};

// "HOST:PORT" with a numeric IPv4 host ("localhost" stands for 127.0.0.1).
std::optional<TTcpAddress> ParseTcpAddress(std::string_view text);

// A non-blocking listening socket on host:port (port 0 picks a free one).
// On failure returns an invalid descriptor and fills `error`.
TFd ListenTcp(const TTcpAddress& address, std::uint16_t& boundPort, std::string& error);

// Accepts one pending connection, non-blocking with Nagle's delay off so that
// every reply leaves at once; invalid when none waits.
TFd AcceptTcp(int listener);
