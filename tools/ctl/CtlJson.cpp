#include "CtlJson.h"

namespace {

// Bytes that are not UTF-8 (a controller's text, a file name) become U+FFFD
// rather than making the whole line unreadable.
std::string Dump(const nlohmann::ordered_json& value) {
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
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
