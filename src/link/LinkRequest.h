#pragma once

#include "base/LanParameters.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// How one request ended. Every request a caller puts on a link's queue ends
// in exactly one of these.
enum class TRequestEnd : std::uint8_t {
    Answered,  // the controller answered; Code, Value, Words or Lan hold the answer
    Refused,   // the controller answered with an error code (Code)
    NoAnswer,  // nothing came back within the allowance
    Unusable,  // an answer came that could not be used (Reason says why)
    LinkLost,  // the link was lost while the request was under way
    NotSent,   // the link closed before it went out
    QueueFull, // refused at once: the link's queue was full
};

struct TRequestOutcome {
    TRequestEnd End = TRequestEnd::NotSent;
    // The request's own number, type and command (0 for frames of other
    // types), whatever else happened on the link meanwhile.
    std::uint32_t Number = 0;
    std::uint8_t RequestType = 0;
    std::uint8_t Command = 0;
    // The reply's result code, when it carried one.
    std::optional<std::uint8_t> Code;
    // Whether the code is one the windows show as the result of a request
    // (the result table's ShowResult effect).
    bool ShowsResult = false;
    std::int32_t Value = 0;
    std::array<std::uint8_t, 4> ReturnData{};
    // A program memory read back, in order.
    std::vector<std::uint32_t> Words;
    // A LAN block of the right size.
    std::optional<TLanArray> Lan;
    // Why an Unusable answer was of no use.
    std::string Reason;

    bool Answered() const { return End == TRequestEnd::Answered; }
};

// Called once per request, on the UI thread (or, where no UI thread is
// installed, on the link's own thread).
using TRequestCompletion = std::function<void(const TRequestOutcome&)>;

// Lets a caller hand out completions that do nothing once it is gone: its
// requests may be answered after a window closed. UI thread only.
class TCallerLife {
public:
    TRequestCompletion Guard(TRequestCompletion fn) const {
        return [alive = std::weak_ptr<const int>(FAlive),
                fn = std::move(fn)](const TRequestOutcome& outcome) {
            if (!alive.expired())
                fn(outcome);
        };
    }

private:
    std::shared_ptr<const int> FAlive = std::make_shared<const int>(0);
};
