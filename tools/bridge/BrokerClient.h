#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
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

// One MQTT 5 session over libmosquitto: a persistent session (the broker keeps
// the subscriptions and the QoS 1 messages meant for the client while it is
// away), reconnection with a growing pause, and a network thread of the
// library's own. MQTT 5 because only its subscriptions tell a retained
// message from a live one. The callbacks run on that thread; Publish and the
// rest may be called from any thread.
class TBrokerClient {
public:
    std::function<void(int code, const std::string& text)> OnConnect; // code 0: connected
    std::function<void(int code)> OnDisconnect;
    // `retained`: the broker kept the message and hands it on as it was kept.
    std::function<void(std::string topic, std::string payload, bool retained)> OnMessage;

    TBrokerClient();
    ~TBrokerClient();
    TBrokerClient(const TBrokerClient&) = delete;
    TBrokerClient& operator=(const TBrokerClient&) = delete;

    // Sets the session up, tries to connect once (the address's own bound)
    // and leaves further attempts to the network thread; false and the reason
    // when the settings are refused (a TLS file that cannot be read).
    bool Start(const TBrokerLogin& login, std::string& error);
    // Ends the session cleanly: the will is not published.
    void Stop();

    // Messages come with the retain flag they were published with.
    bool Subscribe(const std::string& topic, int qos);
    // False when the library did not take the message.
    bool Publish(const std::string& topic, const std::string& payload, int qos, bool retain);
    // Waits, at most `limit`, until the broker has acknowledged every QoS 1
    // message handed over; false when some are still out.
    bool Flush(std::chrono::milliseconds limit);

    // Whether the broker lets in a client that names no one: one bounded
    // attempt at the login's address, with its CA but without its user,
    // password or client certificate.
    enum class TAnonymous : std::uint8_t {
        Refused,  // the broker refused it: not authorised, or no TLS without a certificate
        Accepted, // the broker let it in
        Unknown,  // no answer within `limit`, or a refusal for another reason
    };
    struct TAnonymousCheck {
        TAnonymous Answer = TAnonymous::Unknown;
        std::string Detail;
    };
    static TAnonymousCheck CheckAnonymous(const TBrokerLogin& login,
                                          std::chrono::milliseconds limit);

private:
    mosquitto* FClient = nullptr;
    bool FLoopRunning = false;
    std::mutex FLock;
    std::condition_variable FAcknowledged;
    long FUnacknowledged = 0;
};
