/*
 * Runs one persistent MQTT session on a network thread of libmosquitto, and a separate one-off
 * probe on the caller's thread. Start makes the settings the connection depends on before it
 * connects; after that the library's callbacks hand events to the std::function members. Publish
 * and the acknowledgement callback share a counter under FLock, and Flush waits on it. Stop ends
 * the thread, which the destructor relies on before it frees the client. CheckAnonymous uses none
 * of this state: it makes, drives and destroys a client of its own.
 */
#include "BrokerClient.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

// The library's global state, made once for the process.
struct TLibrary {
    TLibrary() { mosquitto_lib_init(); }
    ~TLibrary() { mosquitto_lib_cleanup(); }
};

void Library() {
    // A function-local static is built at the first call, by one thread even if several arrive
    // together; later calls do nothing, and the cleanup runs at process exit.
    static TLibrary library;
}

// An unset path must reach the library as null, its sign for "not given"; an empty string would be
// taken as a file name.
const char* Nullable(const std::string& text) {
    return text.empty() ? nullptr : text.c_str();
}

// Pauses between reconnection attempts: 1 s doubling up to 30 s.
constexpr unsigned ReconnectFirstS = 1;
constexpr unsigned ReconnectMostS = 30;
// How long the broker keeps the session of a bridge that is away: as long as
// it may (an MQTT 5 session without it ends with its connection).
constexpr std::uint32_t SessionExpiryS = 0xFFFFFFFF;

// Owns the property list, so it is freed on each way out of Start.
struct TProperties {
    mosquitto_property* List = nullptr;
    ~TProperties() { mosquitto_property_free_all(&List); }
};

// A broker's refusal of who the client is.
bool RefusesWho(int code) {
    // Other refusals, such as a rejected client id, say nothing about anonymous access, so
    // CheckAnonymous reports them as Unknown.
    return code == MQTT_RC_BAD_USERNAME_OR_PASSWORD || code == MQTT_RC_NOT_AUTHORIZED;
}

} // namespace

TBrokerClient::TBrokerClient() {
    Library();
}

TBrokerClient::~TBrokerClient() {
    // The network thread must have ended before the client is freed, as its callbacks use both the
    // client and this object. A client left by a failed Start has no thread and is simply
    // destroyed.
    Stop();
    if (FClient)
        mosquitto_destroy(FClient);
}

// The On... callbacks are read on the network thread without a lock, so they must be assigned
// before this call. After a failure FClient stays allocated until the destructor, and FLoopRunning
// stays false, so Stop does nothing.
bool TBrokerClient::Start(const TBrokerLogin& login, std::string& error) {
    // False asks the broker to keep the session. `this` comes back as `self` in each callback, so
    // the object must stay at its address while the client exists.
    FClient = mosquitto_new(login.ClientId.c_str(), false, this);
    if (!FClient) {
        error = "the MQTT client cannot be made";
        return false;
    }
    mosquitto_int_option(FClient, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    // Without a user name the password is not used at all.
    if (!login.Username.empty() &&
        mosquitto_username_pw_set(FClient, login.Username.c_str(), login.Password.c_str()) !=
            MOSQ_ERR_SUCCESS) {
        error = "the broker login is refused by the MQTT library";
        return false;
    }
    // A key file alone does not turn TLS on; a CA or a certificate does.
    if (!login.CaFile.empty() || !login.CertFile.empty()) {
        const int result =
            mosquitto_tls_set(FClient, Nullable(login.CaFile), nullptr, Nullable(login.CertFile),
                              Nullable(login.KeyFile), nullptr);
        if (result != MOSQ_ERR_SUCCESS) {
            error = std::string("TLS: ") + mosquitto_strerror(result);
            return false;
        }
    }
    // The will travels in the connect packet, so it has to be set before connecting; it goes out
    // with QoS 1 and retained.
    if (!login.WillTopic.empty())
        mosquitto_will_set(FClient, login.WillTopic.c_str(),
                           static_cast<int>(login.WillPayload.size()), login.WillPayload.data(), 1,
                           true);
    mosquitto_reconnect_delay_set(FClient, ReconnectFirstS, ReconnectMostS, true);
    mosquitto_connect_callback_set(FClient, [](mosquitto*, void* self, int code) {
        auto* client = static_cast<TBrokerClient*>(self);
        if (client->OnConnect)
            client->OnConnect(code, mosquitto_reason_string(code));
    });
    mosquitto_disconnect_callback_set(FClient, [](mosquitto*, void* self, int code) {
        auto* client = static_cast<TBrokerClient*>(self);
        if (client->OnDisconnect)
            client->OnDisconnect(code);
    });
    mosquitto_publish_callback_set(FClient, [](mosquitto*, void* self, int) {
        auto* client = static_cast<TBrokerClient*>(self);
        {
            // The network thread runs this while Publish may be counting on another, hence the
            // lock. It is released before the wake-up, so Flush can take it at once.
            std::lock_guard guard(client->FLock);
            --client->FUnacknowledged;
        }
        client->FAcknowledged.notify_all();
    });
    mosquitto_message_callback_set(
        FClient, [](mosquitto*, void* self, const mosquitto_message* message) {
            auto* client = static_cast<TBrokerClient*>(self);
            if (!client->OnMessage)
                return;
            // The library frees the message after the callback, so the payload is copied, by
            // length because it may hold zero bytes. An empty message can have a null payload and
            // becomes an empty string.
            std::string payload;
            if (message->payload && message->payloadlen > 0)
                payload.assign(static_cast<const char*>(message->payload),
                               static_cast<std::size_t>(message->payloadlen));
            client->OnMessage(message->topic ? message->topic : "", std::move(payload),
                              message->retain);
        });
    TProperties properties;
    mosquitto_property_add_int32(&properties.List, MQTT_PROP_SESSION_EXPIRY_INTERVAL,
                                 SessionExpiryS);
    // The library keeps the properties for its reconnections; a broker that
    // is away now is tried again by the network thread.
    const int connected = mosquitto_connect_bind_v5(
        FClient, login.Host.c_str(), login.Port, login.KeepAliveSeconds, nullptr, properties.List);
    if (connected == MOSQ_ERR_INVAL) {
        error = "the broker address is not valid: " + login.Host;
        return false;
    }
    const int loop = mosquitto_loop_start(FClient);
    if (loop != MOSQ_ERR_SUCCESS) {
        error = std::string("the MQTT network thread: ") + mosquitto_strerror(loop);
        return false;
    }
    FLoopRunning = true;
    return true;
}

void TBrokerClient::Stop() {
    if (!FLoopRunning)
        return;
    // The disconnect must come first: loop_stop without force waits for the network thread, which
    // ends only once a disconnect was asked for. For the same reason Stop must not be called from
    // a callback.
    mosquitto_disconnect(FClient);
    mosquitto_loop_stop(FClient, false);
    FLoopRunning = false;
}

bool TBrokerClient::Subscribe(const std::string& topic, int qos) {
    // True means that the request was handed over; the broker's answer to it is not looked at
    // here.
    return FClient &&
           mosquitto_subscribe_v5(FClient, nullptr, topic.c_str(), qos,
                                  MQTT_SUB_OPT_RETAIN_AS_PUBLISHED, nullptr) == MOSQ_ERR_SUCCESS;
}

bool TBrokerClient::Publish(const std::string& topic, const std::string& payload, int qos,
                            bool retain) {
    if (!FClient)
        return false;
    // Counted before it is handed over: the acknowledgement may come first.
    if (qos > 0) {
        std::lock_guard guard(FLock);
        ++FUnacknowledged;
    }
    const bool taken =
        mosquitto_publish(FClient, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                          payload.data(), qos, retain) == MOSQ_ERR_SUCCESS;
    // Flush must not wait for a message that was not taken, so its count is withdrawn.
    if (!taken && qos > 0) {
        std::lock_guard guard(FLock);
        --FUnacknowledged;
    }
    return taken;
}

bool TBrokerClient::Flush(std::chrono::milliseconds limit) {
    std::unique_lock lock(FLock);
    // Returns at once when nothing is out. Not for use in a callback: it would block the thread
    // that brings the acknowledgements and wait out the limit.
    return FAcknowledged.wait_for(lock, limit, [this] { return FUnacknowledged <= 0; });
}

TBrokerClient::TAnonymousCheck TBrokerClient::CheckAnonymous(const TBrokerLogin& login,
                                                             std::chrono::milliseconds limit) {
    Library();
    // Handed to the client as its user data, so it is declared first and outlives the client. It
    // stays empty until the broker answers.
    std::optional<int> answer;
    // A client id of the library's making: a broker that wants ids of a
    // pattern answers "identifier rejected", which proves nothing.
    const std::unique_ptr<mosquitto, void (*)(mosquitto*)> client(
        mosquitto_new(nullptr, true, &answer), mosquitto_destroy);
    if (!client)
        return {TAnonymous::Unknown, "the MQTT client cannot be made"};
    mosquitto_int_option(client.get(), MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    if (!login.CaFile.empty() && mosquitto_tls_set(client.get(), login.CaFile.c_str(), nullptr,
                                                   nullptr, nullptr, nullptr) != MOSQ_ERR_SUCCESS)
        return {TAnonymous::Unknown, "TLS cannot be set up"};
    mosquitto_connect_callback_set(client.get(), [](mosquitto*, void* self, int code) {
        *static_cast<std::optional<int>*>(self) = code;
    });
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int result = mosquitto_connect_async(client.get(), login.Host.c_str(), login.Port,
                                         login.KeepAliveSeconds);
    // No network thread here: the caller drives the connection in slices of at most 100 ms, so a
    // limit of 250 ms gives waits of up to 100, 100 and 50 when nothing happens. An answer, an
    // error or the deadline ends the loop.
    while (result == MOSQ_ERR_SUCCESS && !answer) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        result = mosquitto_loop(client.get(),
                                static_cast<int>(std::min<long long>(left.count(), 100)), 1);
    }
    // The answer is weighed before `result`, because a broker that refuses also closes the
    // connection and the loop may end with an error as well.
    if (answer && *answer == 0) {
        mosquitto_disconnect(client.get());
        return {TAnonymous::Accepted, "it let an anonymous client in"};
    }
    if (answer && RefusesWho(*answer))
        return {TAnonymous::Refused, mosquitto_reason_string(*answer)};
    if (answer)
        return {TAnonymous::Unknown, mosquitto_reason_string(*answer)};
    // A broker that asks every client for a certificate refuses one without.
    if (result == MOSQ_ERR_TLS)
        return {TAnonymous::Refused, "no TLS session without a client certificate"};
    if (result != MOSQ_ERR_SUCCESS)
        return {TAnonymous::Unknown, mosquitto_strerror(result)};
    return {TAnonymous::Unknown, "no answer within " + std::to_string(limit.count()) + " ms"};
}
