#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The fleet file: which broker, which controllers, where their secrets come
// from. Secrets are never read from the file itself: a password is named by
// an environment variable, a file of its own, or (for a controller) stored
// protected for this user as the station stores it.

struct TFleetController {
    std::string Name; // the topic level under the prefix
    bool Serial = false;
    std::string Host; // tcp: four decimal octets
    std::uint16_t Port = 0;
    int ComNumber = 0; // serial: COMn
    std::string PasswordEnv;
    std::string PasswordProtected; // the station's protected form
};

struct TFleetBroker {
    std::string Host = "127.0.0.1";
    std::uint16_t Port = 1883;
    std::string ClientId = "xqj-bridge";
    std::string Username;
    std::string PasswordEnv;
    std::string PasswordFile;
    std::string CaFile;
    std::string CertFile;
    std::string KeyFile;
    int KeepAliveSeconds = 10;

    // The bridge logs in as someone: only then may it take commands.
    bool HasCredentials() const {
        return !Username.empty() && (!PasswordEnv.empty() || !PasswordFile.empty());
    }
};

struct TFleet {
    TFleetBroker Broker;
    std::string TopicPrefix = "xqj";
    // The least time between two state messages of one controller.
    int StateIntervalMs = 100;
    // Timing of the links (0: the station's defaults).
    int ReadDelayMs = 0;
    int ResponseTimeMs = 0;
    int HandlingTimeMs = 0;
    std::string PortsFolder;
    std::vector<TFleetController> Controllers;
};

// The fleet from the file's JSON text; nothing and the reason when it is
// not a valid fleet.
std::optional<TFleet> ParseFleet(const std::string& text, std::string& error);
std::optional<TFleet> ReadFleetFile(const std::string& path, std::string& error);

// Whether a text may stand as one topic level: no wildcards, separators or
// control characters, and not a name the bridge keeps for itself.
bool IsTopicLevel(const std::string& text);
// The same for a prefix of several levels.
bool IsTopicPrefix(const std::string& text);
