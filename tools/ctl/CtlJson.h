#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// One flat JSON object built field by field, for scripts reading --json.
class TCtlJson {
public:
    TCtlJson& Str(std::string_view key, std::string_view value);
    TCtlJson& Int(std::string_view key, std::int64_t value);
    TCtlJson& Bool(std::string_view key, bool value);
    // A value that is already JSON (an array or an object).
    TCtlJson& Raw(std::string_view key, std::string_view json);
    std::string Text() const { return "{" + FBody + "}"; }

    static std::string Quote(std::string_view text);

private:
    void Key(std::string_view key);
    std::string FBody;
};
