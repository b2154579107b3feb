#pragma once

#include "core/ControllerId.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// The mirror a link keeps of its controller, as one value.
struct TLinkState {
    bool Connected = false;
    std::int8_t Authorized = -1;
    bool StatusReceived = false;
    std::uint16_t Status = 0;
    bool Relay = false;
    std::int32_t AbsolutPosition = 0;
    std::int32_t ElPositionSteps = 0;
    std::int32_t ElPositionMicrosteps = 0;
    std::int32_t CurrentSpeed = 0;
    std::int32_t CurrentMinSpeed = 0;
    std::int32_t CurrentMaxSpeed = 0;
    std::uint8_t MaskInputs = 0;
    std::uint8_t WaitInputs = 0;
    std::uint8_t StateInputs = 0;

    bool operator==(const TLinkState&) const = default;
};

// What changed, so that a subscriber does what it did for that change alone.
enum class TLinkChange : std::uint8_t {
    Status,        // a driver status word arrived
    Inputs,        // the inputs were read
    Relay,         // the relay was read
    Position,      // the absolute position was read
    Speed,         // the speed was read
    MotorSettings, // the motor settings were read
    CycleDone,     // a whole status-poll cycle has been answered
    MotionRead,    // the speed and status (then the position) read after a motion command
    Verdict,       // an authorisation verdict or a reply of the wrong size (TextNumber)
    Message,       // a line for whoever is connecting (Text)
};

struct TLinkNotice {
    // The controller, once it is registered; empty before.
    TControllerId Id;
    TLinkChange Change = TLinkChange::Status;
    TLinkState State;
    int TextNumber = -1;
    std::string Text;
    // When the link told it, on its own thread: how late a subscriber hears
    // of a reply is measured from here.
    std::chrono::system_clock::time_point At{};
};

// Where the links publish their notices. Subscribers are called on the UI
// thread, in the order they subscribed; one may subscribe or unsubscribe
// any subscriber from inside a call, and one unsubscribed is not called again.
class TLinkNotices {
public:
    using THandler = std::function<void(const TLinkNotice&)>;

    std::uint64_t Subscribe(THandler handler);
    void Unsubscribe(std::uint64_t token);
    void Deliver(const TLinkNotice& notice);

private:
    struct TSubscriber {
        std::uint64_t Token;
        std::shared_ptr<THandler> Handler;
    };
    std::shared_ptr<THandler> Find(std::uint64_t token) const;

    mutable std::mutex FLock;
    std::vector<TSubscriber> FSubscribers;
    std::uint64_t FLastToken = 0;
};

// The process's notices; they live as long as the process, since link
// threads may still publish while it ends.
TLinkNotices& LinkNotices();

// A subscription that ends with its owner.
class TNoticeSubscription {
public:
    TNoticeSubscription() = default;
    explicit TNoticeSubscription(TLinkNotices::THandler handler)
        : FToken(LinkNotices().Subscribe(std::move(handler))) {}
    ~TNoticeSubscription() { Reset(); }
    TNoticeSubscription(const TNoticeSubscription&) = delete;
    TNoticeSubscription& operator=(const TNoticeSubscription&) = delete;
    TNoticeSubscription(TNoticeSubscription&& other) noexcept
        : FToken(std::exchange(other.FToken, 0)) {}
    TNoticeSubscription& operator=(TNoticeSubscription&& other) noexcept {
        if (this != &other) {
            Reset();
            FToken = std::exchange(other.FToken, 0);
        }
        return *this;
    }

    void Reset() {
        if (FToken != 0)
            LinkNotices().Unsubscribe(std::exchange(FToken, 0));
    }

private:
    std::uint64_t FToken = 0;
};
