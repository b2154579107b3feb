/*
 * Drives one mosquitto client whose network thread hands answers and messages to callbacks. These
 * store them under FLock and notify, and the calling thread waits on the same condition. Connect
 * starts that thread, so it comes before Subscribe and WaitFor. Messages are appended and not
 * removed, so a Count taken before an action serves as `from` for what follows it.
 */
#include "support/broker/MqttProbe.h"

#include <mosquitto.h>

#include <algorithm>

TMqttProbe::TMqttProbe(std::string clientId, bool persistent) {
    mosquitto_lib_init();
    // The library asks for a clean session, the opposite of a persistent one. `this` comes back to
    // the callbacks as `self`, since C callbacks cannot capture.
    FClient = mosquitto_new(clientId.c_str(), !persistent, this);
    // Waits one second before each reconnect, without growing.
    mosquitto_reconnect_delay_set(FClient, 1, 1, false);
    mosquitto_connect_callback_set(FClient, [](mosquitto*, void* self, int code) {
        auto* probe = static_cast<TMqttProbe*>(self);
        {
            std::lock_guard guard(probe->FLock);
            probe->FConnack = code;
        }
        probe->FChanged.notify_all();
    });
    mosquitto_subscribe_callback_set(FClient, [](mosquitto*, void* self, int, int, const int*) {
        auto* probe = static_cast<TMqttProbe*>(self);
        {
            std::lock_guard guard(probe->FLock);
            probe->FSubscribed = true;
        }
        probe->FChanged.notify_all();
    });
    mosquitto_message_callback_set(
        FClient, [](mosquitto*, void* self, const mosquitto_message* message) {
            auto* probe = static_cast<TMqttProbe*>(self);
            // Copied because the library frees the message after the callback. The payload has a
            // length and no closing zero.
            TMessage kept{message->topic,
                          std::string(static_cast<const char*>(message->payload),
                                      static_cast<std::size_t>(message->payloadlen)),
                          message->retain, std::chrono::system_clock::now()};
            {
                std::lock_guard guard(probe->FLock);
                probe->FMessages.push_back(std::move(kept));
            }
            probe->FChanged.notify_all();
        });
}

TMqttProbe::~TMqttProbe() {
    // The network thread ends on the disconnect, which lets the unforced stop join it; the client
    // may be destroyed after that.
    mosquitto_disconnect(FClient);
    mosquitto_loop_stop(FClient, false);
    mosquitto_destroy(FClient);
    mosquitto_lib_cleanup();
}

std::optional<int> TMqttProbe::Connect(std::uint16_t port, const std::string& user,
                                       const std::string& password) {
    // Set before connecting, as the name and password travel in the connection request.
    if (!user.empty())
        mosquitto_username_pw_set(FClient, user.c_str(), password.c_str());
    if (mosquitto_connect(FClient, "127.0.0.1", port, 30) != MOSQ_ERR_SUCCESS ||
        mosquitto_loop_start(FClient) != MOSQ_ERR_SUCCESS)
        return std::nullopt;
    std::unique_lock lock(FLock);
    // Success above means the request went out; the broker's answer arrives on the network thread.
    // Without one in ten seconds the result stays empty.
    FChanged.wait_for(lock, std::chrono::seconds(10), [&] { return FConnack.has_value(); });
    return FConnack;
}

bool TMqttProbe::Subscribe(const std::string& topic) {
    {
        // Cleared before the request, since clearing it afterwards could wipe out an answer
        // already received.
        std::lock_guard guard(FLock);
        FSubscribed = false;
    }
    if (mosquitto_subscribe(FClient, nullptr, topic.c_str(), 1) != MOSQ_ERR_SUCCESS)
        return false;
    std::unique_lock lock(FLock);
    return FChanged.wait_for(lock, std::chrono::seconds(10), [&] { return FSubscribed; });
}

bool TMqttProbe::Publish(const std::string& topic, const std::string& payload, bool retain) {
    // True means the library took the message, not that the broker has it.
    return mosquitto_publish(FClient, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                             payload.data(), 1, retain) == MOSQ_ERR_SUCCESS;
}

std::optional<TMqttProbe::TMessage>
TMqttProbe::WaitFor(const std::string& topic, const std::function<bool(const std::string&)>& match,
                    std::chrono::milliseconds timeout, std::size_t from) {
    std::unique_lock lock(FLock);
    std::optional<TMessage> found;
    // `match` runs with FLock held, so it must not call Count or Messages on this probe. Each wake
    // searches again from `from`.
    FChanged.wait_for(lock, timeout, [&] {
        for (std::size_t i = from; i < FMessages.size(); ++i)
            if (FMessages[i].Topic == topic && match(FMessages[i].Payload)) {
                found = FMessages[i];
                return true;
            }
        return false;
    });
    return found;
}

std::size_t TMqttProbe::Count() const {
    std::lock_guard guard(FLock);
    return FMessages.size();
}

std::vector<TMqttProbe::TMessage> TMqttProbe::Messages(std::size_t from) const {
    std::lock_guard guard(FLock);
    // A `from` past the end is cut to the size: 5 with three messages gives an empty list.
    return {FMessages.begin() + static_cast<std::ptrdiff_t>(std::min(from, FMessages.size())),
            FMessages.end()};
}
