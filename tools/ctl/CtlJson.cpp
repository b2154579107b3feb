#include "CtlJson.h"

#include <cstdio>

std::string TCtlJson::Quote(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
        switch (c) {
        case '"':
            quoted += "\\\"";
            break;
        case '\\':
            quoted += "\\\\";
            break;
        case '\n':
            quoted += "\\n";
            break;
        case '\r':
            quoted += "\\r";
            break;
        case '\t':
            quoted += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                quoted += escaped;
            } else {
                quoted += c;
            }
        }
    }
    return quoted + "\"";
}

void TCtlJson::Key(std::string_view key) {
    if (!FBody.empty())
        FBody += ",";
    FBody += Quote(key) + ":";
}

TCtlJson& TCtlJson::Str(std::string_view key, std::string_view value) {
    Key(key);
    FBody += Quote(value);
    return *this;
}

TCtlJson& TCtlJson::Int(std::string_view key, std::int64_t value) {
    Key(key);
    FBody += std::to_string(value);
    return *this;
}

TCtlJson& TCtlJson::Bool(std::string_view key, bool value) {
    Key(key);
    FBody += value ? "true" : "false";
    return *this;
}

TCtlJson& TCtlJson::Raw(std::string_view key, std::string_view json) {
    Key(key);
    FBody += json;
    return *this;
}
