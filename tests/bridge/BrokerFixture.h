#pragma once

#include "support/broker/ChildProcess.h"
#include "support/broker/MqttProbe.h"

#include "SimServer.h"
#include "support/TempFolder.h"
#include "support/broker/TestBroker.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

inline constexpr const char* BridgeSimPassword = "9E4B1D7A0C3F6285";

// A real broker (mosquitto on a free loopback port, with its own
// configuration, password, ACL and data files in a temporary folder),
// virtual controllers in-process and xqj-bridge as a child process: the
// bridge as a site runs it. Everything is stopped, with a bound, at the end.
class BrokerFixture : public ::testing::Test {
protected:
    struct TBridgeStart {
        bool AllowCommands = true;
        bool Credentials = true;
        int Controllers = 1;
        int ReadDelayMs = 0; // 0: the station's
    };

    void TearDown() override;

    // Broker users: the bridge, and a line controller that may publish on cmd.
    static constexpr const char* BridgeUser = "bridge";
    static constexpr const char* BridgePassword = "bridge-secret-3";
    static constexpr const char* LineUser = "line";
    static constexpr const char* LinePassword = "line-secret-7";

    void StartBroker(bool anonymous = false);
    void StopBroker();
    // `replyDelayMs`: each controller answers that late.
    void StartSims(int count, int replyDelayMs = 0);
    // Starts the controller `index` again on its port.
    void RestartSim(int index);
    void StartBridge(const TBridgeStart& start);
    std::string BridgeLog() const;

    // A probe logged in as the line controller, subscribed to every topic.
    std::unique_ptr<TMqttProbe> LineProbe(const std::string& clientId = "probe",
                                          bool persistent = false);

    static std::string Name(int index) { return "m" + std::to_string(index); }
    static std::string Topic(int index, const std::string& leaf) {
        return "site/" + Name(index) + "/" + leaf;
    }
    // The result of request `id` on controller `index`, as JSON.
    nlohmann::json Request(TMqttProbe& probe, int index, const nlohmann::json& request);
    // Command codes of the command frames controller `index` received.
    std::vector<int> ReceivedCodes(int index) const;
    // Program-write frames controller `index` received.
    int ProgramWrites(int index) const;

    TTempFolder temporary{"xqj-bridge"};
    std::unique_ptr<TTestBroker> broker;
    std::uint16_t brokerPort = 0;
    TChildProcess bridge;
    std::vector<std::unique_ptr<TSimServer>> sims;
    std::vector<std::uint16_t> simPorts;
    int simReplyDelayMs = 0;
};

// Whether a JSON text has `key` equal to `value`.
bool Has(const std::string& payload, const std::string& key, const nlohmann::json& value);
