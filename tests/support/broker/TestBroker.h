#pragma once

#include "support/broker/ChildProcess.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

// mosquitto on a free loopback port, for the tests and benchmarks: its
// configuration, password file (made with mosquitto_passwd -b), ACL and
// data in a folder of the caller's. Stopped with a bound when it goes.
class TTestBroker {
public:
    struct TSettings {
        std::filesystem::path Folder;
        bool Anonymous = false;
        std::vector<std::pair<std::string, std::string>> Users; // name, password
        std::string Acl;
    };

    explicit TTestBroker(TSettings settings) : FSettings(std::move(settings)) {}

    // Writes the files once, then starts the broker and waits (bounded) until
    // it listens; false and the reason when it does not.
    bool Start(std::string& error);
    void Stop() { FProcess.End(); }
    std::uint16_t Port() const { return FPort; }

private:
    bool WriteFiles(std::string& error);

    TSettings FSettings;
    std::uint16_t FPort = 0;
    TChildProcess FProcess;
};
