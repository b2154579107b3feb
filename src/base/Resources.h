#pragma once

#include <optional>
#include <span>
#include <string_view>

// The data resources carried inside the binaries (language tables and the
// language list), found by name. Generated at build time from resources/.
std::optional<std::span<const unsigned char>> FindEmbeddedResource(std::string_view name);
