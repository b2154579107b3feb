#pragma once

#include "SimServer.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The password every controller leaves the factory with; the station's
// settings carry the same default. Override it with --password.
inline constexpr std::string_view FactoryDefaultPassword = "9E4B1D7A0C3F6285";

struct TSimOptions {
    TSimServerConfig Server;
    double MaxSeconds = 0; // 0: until SIGINT or SIGTERM
    bool Help = false;
};

// Parses the command line (without the program name). On an error returns
// nothing and fills `error`.
std::optional<TSimOptions> ParseSimOptions(const std::vector<std::string_view>& args,
                                           std::string& error);

// The text of --help.
std::string SimHelpText();
