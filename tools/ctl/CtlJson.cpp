#include "CtlJson.h"

#include <cstdio>

namespace {

// Bytes that are not UTF-8 (a controller's text, a file name) become U+FFFD
// rather than making the whole line unreadable. The dump escapes the C0
// controls; DEL and the C1 controls, which it leaves as they are, are escaped
// too, so that a terminal shown the line takes none of them as an action.
std::string Dump(const nlohmann::ordered_json& value) {
    const std::string dumped =
        value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    std::string out;
    out.reserve(dumped.size());
    for (std::size_t i = 0; i < dumped.size(); ++i) {
        const auto byte = static_cast<unsigned char>(dumped[i]);
        const auto next = i + 1 < dumped.size() ? static_cast<unsigned char>(dumped[i + 1]) : 0;
        unsigned control = 0;
        if (byte == 0x7F)
            control = byte;
        else if (byte == 0xC2 && next >= 0x80 && next < 0xA0)
            control = next;
        if (!control) {
            out += dumped[i];
            continue;
        }
        char code[8];
        std::snprintf(code, sizeof code, "\\u%04x", control);
        out += code;
        i += control == 0x7F ? 0 : 1;
    }
    return out;
}

} // namespace

std::string TCtlJson::Text() const {
    return Dump(FObject);
}

std::string TCtlJson::Quote(std::string_view text) {
    return Dump(std::string(text));
}

TCtlJson& TCtlJson::Str(std::string_view key, std::string_view value) {
    FObject[std::string(key)] = std::string(value);
    return *this;
}

TCtlJson& TCtlJson::Int(std::string_view key, std::int64_t value) {
    FObject[std::string(key)] = value;
    return *this;
}

TCtlJson& TCtlJson::Bool(std::string_view key, bool value) {
    FObject[std::string(key)] = value;
    return *this;
}

TCtlJson& TCtlJson::Raw(std::string_view key, std::string_view json) {
    FObject[std::string(key)] = nlohmann::ordered_json::parse(json);
    return *this;
}
