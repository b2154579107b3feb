#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

struct mosquitto;

// What the client needs to reach the broker. The password is read by the
// caller from its source; the client keeps it only as the library does.
struct TBrokerLogin {
    std::string Host;
    int Port = 1883;
    std::string ClientId;
    std::string Username;
    std::string Password;
    std::string CaFile;
    std::string CertFile;
    std::string KeyFile;
    int KeepAliveSeconds = 10;
    // The message the broker publishes, retained, when the client vanishes.
    std::string WillTopic;
    std::string WillPayload;
};

// One MQTT session over libmosquitto: a persistent session (the broker keeps
// the subscriptions and the QoS 1 messages meant for the client while it is
// away), reconnection with a growing pause, and a network thread of the
// library's own. The callbacks run on that thread; Publish and the rest may
// be called from any thread.
class TBrokerClient {
public:
    std::function<void(int code, const std::string& text)> OnConnect; // code 0: connected
    std::function<void(int code)> OnDisconnect;
    std::function<void(std::string topic, std::string payload)> OnMessage;

    TBrokerClient();
    ~TBrokerClient();
    TBrokerClient(const TBrokerClient&) = delete;
    TBrokerClient& operator=(const TBrokerClient&) = delete;

    // Sets the session up and starts connecting in the background; false and
    // the reason when the settings are refused (a TLS file that cannot be read).
    bool Start(const TBrokerLogin& login, std::string& error);
    // Ends the session cleanly: the will is not published.
    void Stop();

    bool Subscribe(const std::string& topic, int qos);
    // False when the library did not take the message.
    bool Publish(const std::string& topic, const std::string& payload, int qos, bool retain);
    // Waits, at most `limit`, until the broker has acknowledged every QoS 1
    // message handed over; false when some are still out.
    bool Flush(std::chrono::milliseconds limit);

private:
    mosquitto* FClient = nullptr;
    bool FLoopRunning = false;
    std::mutex FLock;
    std::condition_variable FAcknowledged;
    long FUnacknowledged = 0;
};
