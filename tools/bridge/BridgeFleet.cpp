/*
 * Turns the fleet file's JSON text into a checked TFleet, or into one reason why it cannot.
 * ReadFleetFile loads the bytes and hands them to ParseFleet, which takes the broker, then the
 * common settings, then the controllers in list order, and stops at the first fault. The small
 * readers write only keys that are present, so the defaults in TFleet stand for what the file
 * leaves out. A fleet is returned only when all checks have passed; a half-filled one never leaves
 * here.
 */
#include "BridgeFleet.h"

#include "devices/ConnectFields.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

namespace {

using nlohmann::json;

// Reads one optional text key; false with a reason when the key holds
// something else.
bool Take(const json& object, const char* key, std::string& into, const std::string& where,
          std::string& error) {
    // A missing key leaves `into` as it was, which is how defaults survive. A key that is present
    // replaces it even with an empty text: an empty host displaces the default and is then turned
    // down by ParseBroker.
    const auto found = object.find(key);
    if (found == object.end())
        return true;
    if (!found->is_string()) {
        error = where + key + " must be a text";
        return false;
    }
    into = found->get<std::string>();
    return true;
}

// Reads one optional whole number of least..most; compared as it was
// written, so a number beyond the type never wraps into the range.
template <typename T>
bool TakeNumber(const json& object, const char* key, T& into, std::int64_t least, std::int64_t most,
                const std::string& where, const std::string& unit, std::string& error) {
    const auto found = object.find(key);
    if (found == object.end())
        return true;
    // The unsigned case is compared before any cast to signed: 18446744073709551615 would become
    // -1, but it already fails against `most`. `most` itself must not be negative, as it is cast
    // to unsigned here. Fractions, even 10.0, and texts fail both cases.
    const bool inRange =
        (found->is_number_unsigned() &&
         found->get<std::uint64_t>() <= static_cast<std::uint64_t>(most) &&
         static_cast<std::int64_t>(found->get<std::uint64_t>()) >= least) ||
        (found->is_number_integer() && !found->is_number_unsigned() &&
         found->get<std::int64_t>() >= least && found->get<std::int64_t>() <= most);
    if (!inRange) {
        error = where + key + " must be a whole number " + std::to_string(least) + ".." +
                std::to_string(most) + unit;
        return false;
    }
    into = static_cast<T>(found->get<std::int64_t>());
    return true;
}

bool TakeMs(const json& object, const char* key, int& into, int most, std::string& error) {
    return TakeNumber(object, key, into, 0, most, "", "", error);
}

// Digits only and no leading zero, so each number has one spelling and 0 is out. The checks on
// length and digits come before stol, which then cannot throw: the largest text left is 99999, and
// the range test refuses that. ParseController reads COM numbers with it too.
bool ParsePort(const std::string& text, std::uint16_t& port) {
    if (text.empty() || text.size() > 5 || text[0] == '0')
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    const long value = std::stol(text);
    if (value < 1 || value > 65535)
        return false;
    port = static_cast<std::uint16_t>(value);
    return true;
}

// Fills `controller` as it goes and leaves it partly filled on failure, so the caller must drop it
// then. Errors name the controller once its name has been read.
bool ParseController(const json& item, TFleetController& controller, std::string& error) {
    if (!item.is_object()) {
        error = "every controller must be an object";
        return false;
    }
    const std::string where = "controller: ";
    std::string tcp;
    std::string serial;
    if (!Take(item, "name", controller.Name, where, error) ||
        !Take(item, "tcp", tcp, where, error) || !Take(item, "serial", serial, where, error) ||
        !Take(item, "password_env", controller.PasswordEnv, where, error) ||
        !Take(item, "password_protected", controller.PasswordProtected, where, error))
        return false;
    // Refused whatever its value. The reason names the key but does not repeat the value, so the
    // secret does not travel on into a message.
    if (item.contains("password")) {
        error = "controller " + controller.Name +
                ": no password in the fleet file; name password_env or password_protected";
        return false;
    }
    const std::string named = "controller " + controller.Name + ": ";
    if (!IsTopicLevel(controller.Name)) {
        error = "controller name \"" + controller.Name +
                "\" must be letters, digits, '-', '_' or '.', not beginning with '_'";
        return false;
    }
    // Equal means both given or both missing, and either way the link is undecided. An empty text
    // counts as missing. The password sources below follow the same pattern.
    if (tcp.empty() == serial.empty()) {
        error = named + "give either tcp (HOST:PORT) or serial (COMn)";
        return false;
    }
    if (controller.PasswordEnv.empty() == controller.PasswordProtected.empty()) {
        error = named + "give either password_env or password_protected";
        return false;
    }
    if (!tcp.empty()) {
        const std::size_t colon = tcp.rfind(':');
        controller.Host = tcp.substr(0, colon);
        if (colon == std::string::npos || TestIPString(controller.Host) != controller.Host ||
            !ParsePort(tcp.substr(colon + 1), controller.Port)) {
            error = named + "tcp must be IPv4-ADDRESS:PORT: " + tcp;
            return false;
        }
        return true;
    }
    std::uint16_t number = 0;
    // The prefix is tested first, since substr(3) throws on a text shorter than three characters.
    // COM07 and COM0 fail in ParsePort; COM256 passes there and is stopped by the 255 limit.
    if (!serial.starts_with("COM") || !ParsePort(serial.substr(3), number) || number > 255) {
        error = named + "serial must be COM1..COM255: " + serial;
        return false;
    }
    controller.Serial = true;
    controller.ComNumber = number;
    return true;
}

bool ParseBroker(const json& item, TFleetBroker& broker, std::string& error) {
    if (!item.is_object()) {
        error = "broker must be an object";
        return false;
    }
    const std::string where = "broker: ";
    if (!Take(item, "host", broker.Host, where, error) ||
        !TakeNumber(item, "port", broker.Port, 1, 65535, where, "", error) ||
        !Take(item, "client_id", broker.ClientId, where, error) ||
        !Take(item, "username", broker.Username, where, error) ||
        !Take(item, "password_env", broker.PasswordEnv, where, error) ||
        !Take(item, "password_file", broker.PasswordFile, where, error) ||
        !Take(item, "ca_file", broker.CaFile, where, error) ||
        !Take(item, "cert_file", broker.CertFile, where, error) ||
        !Take(item, "key_file", broker.KeyFile, where, error) ||
        !TakeNumber(item, "keepalive", broker.KeepAliveSeconds, 5, 3600, where, " seconds", error))
        return false;
    if (item.contains("password")) {
        error = "broker: no password in the fleet file; name password_env or password_file";
        return false;
    }
    // The client id obeys the rule for topic levels, but with 23 bytes as its limit instead of 64.
    if (broker.Host.empty() || !IsTopicLevel(broker.ClientId) || broker.ClientId.size() > 23) {
        error = "broker: host must be given and client_id be 1..23 letters, digits, '-', '_', '.'";
        return false;
    }
    if (!broker.PasswordEnv.empty() && !broker.PasswordFile.empty()) {
        error = "broker: give password_env or password_file, not both";
        return false;
    }
    // Each side is true when that half is missing, so only a mismatch is refused. Both missing
    // means no credentials; both present makes HasCredentials true.
    if (broker.Username.empty() != (broker.PasswordEnv.empty() && broker.PasswordFile.empty())) {
        error = "broker: a username needs a password source and a password source a username";
        return false;
    }
    if (broker.CertFile.empty() != broker.KeyFile.empty()) {
        error = "broker: cert_file and key_file go together";
        return false;
    }
    return true;
}

} // namespace

bool IsTopicLevel(const std::string& text) {
    // The length is in bytes. An underscore is refused only in front: line_2 passes, _line does
    // not.
    if (text.empty() || text.size() > 64 || text[0] == '_')
        return false;
    for (char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '_' || c == '.'))
            return false;
    return true;
}

// Cuts the text at each slash and tests every piece: plant/line1 gives plant, then line1. Empty
// pieces fail in IsTopicLevel, which rules out an empty prefix, a slash at either end and two in a
// row. After a final slash `begin` equals the size, which substr still accepts.
bool IsTopicPrefix(const std::string& text) {
    std::size_t begin = 0;
    for (;;) {
        const std::size_t slash = text.find('/', begin);
        if (!IsTopicLevel(text.substr(begin, slash - begin)))
            return false;
        if (slash == std::string::npos)
            return true;
        begin = slash + 1;
    }
}

std::optional<TFleet> ParseFleet(const std::string& text, std::string& error) {
    // The `false` makes malformed text come back as a discarded value instead of an exception.
    const json document = json::parse(text, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        error = "the fleet file is not a JSON object";
        return std::nullopt;
    }
    TFleet fleet;
    if (const auto broker = document.find("broker"); broker != document.end()) {
        if (!ParseBroker(*broker, fleet.Broker, error))
            return std::nullopt;
    }
    if (!Take(document, "topic_prefix", fleet.TopicPrefix, "", error) ||
        !Take(document, "ports_folder", fleet.PortsFolder, "", error) ||
        !TakeMs(document, "state_interval_ms", fleet.StateIntervalMs, 60000, error) ||
        !TakeMs(document, "read_delay_ms", fleet.ReadDelayMs, 10000, error) ||
        !TakeMs(document, "response_time_ms", fleet.ResponseTimeMs, 10000, error) ||
        !TakeMs(document, "handling_time_ms", fleet.HandlingTimeMs, 10000, error))
        return std::nullopt;
    if (!IsTopicPrefix(fleet.TopicPrefix)) {
        error = "topic_prefix must be levels of letters, digits, '-', '_', '.' joined by '/'";
        return std::nullopt;
    }
    const auto controllers = document.find("controllers");
    if (controllers == document.end() || !controllers->is_array() || controllers->empty()) {
        error = "controllers must be a list of at least one controller";
        return std::nullopt;
    }
    for (const json& item : *controllers) {
        TFleetController controller;
        if (!ParseController(item, controller, error))
            return std::nullopt;
        // Names are compared exactly, so Pump and pump are two controllers.
        for (const TFleetController& other : fleet.Controllers)
            if (other.Name == controller.Name) {
                error = "controller " + controller.Name + " is named twice";
                return std::nullopt;
            }
        fleet.Controllers.push_back(std::move(controller));
    }
    return fleet;
}

std::optional<TFleet> ReadFleetFile(const std::string& path, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = path + ": cannot be read";
        return std::nullopt;
    }
    std::ostringstream text;
    // An empty file leaves `text` empty, and ParseFleet then gives the reason.
    text << file.rdbuf();
    auto fleet = ParseFleet(text.str(), error);
    if (!fleet)
        error = path + ": " + error;
    return fleet;
}
