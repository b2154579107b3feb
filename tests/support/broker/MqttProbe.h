#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct mosquitto;

// A dashboard or a line controller in the tests: one MQTT client on the
// test's broker that keeps every message it receives.
class TMqttProbe {
public:
    struct TMessage {
        std::string Topic;
        std::string Payload;
        bool Retained = false;
        // When it arrived here.
        std::chrono::system_clock::time_point At;
    };

    // A persistent probe's session (its subscriptions and the QoS 1
    // messages for it) outlives its connection; the library reconnects it.
    explicit TMqttProbe(std::string clientId, bool persistent = false);
    ~TMqttProbe();
    TMqttProbe(const TMqttProbe&) = delete;
    TMqttProbe& operator=(const TMqttProbe&) = delete;

    // The broker's answer to the connection (0: accepted), or nothing when it
    // gave none in time. Empty user: anonymous.
    std::optional<int> Connect(std::uint16_t port, const std::string& user,
                               const std::string& password);
    bool Subscribe(const std::string& topic);
    // At QoS 1; `retain`: the broker keeps it for later subscribers.
    bool Publish(const std::string& topic, const std::string& payload, bool retain = false);

    // The first message since `from` on `topic` whose payload satisfies
    // `match`, waiting at most `timeout`.
    std::optional<TMessage> WaitFor(const std::string& topic,
                                    const std::function<bool(const std::string&)>& match,
                                    std::chrono::milliseconds timeout = std::chrono::seconds(15),
                                    std::size_t from = 0);
    std::size_t Count() const;
    // The messages from the `from`th on.
    std::vector<TMessage> Messages(std::size_t from = 0) const;

private:
    mosquitto* FClient = nullptr;
    mutable std::mutex FLock;
    std::condition_variable FChanged;
    std::vector<TMessage> FMessages;
    std::optional<int> FConnack;
    bool FSubscribed = false;
};
