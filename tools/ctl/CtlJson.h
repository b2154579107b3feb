#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>

// One JSON object built field by field, for scripts reading --json. Fields
// keep the order they were added in.
class TCtlJson {
public:
    TCtlJson& Str(std::string_view key, std::string_view value);
    TCtlJson& Int(std::string_view key, std::int64_t value);
    TCtlJson& Bool(std::string_view key, bool value);
    // A value that is already JSON text (an array, an object, a number); text
    // that is not JSON throws nlohmann::json::parse_error.
    TCtlJson& Raw(std::string_view key, std::string_view json);
    std::string Text() const;

    static std::string Quote(std::string_view text);

private:
    nlohmann::ordered_json FObject = nlohmann::ordered_json::object();
};
