#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>

// The requests the bridge took lately, each by its controller and id, with
// the first result it got: a request that comes again (a QoS 1 redelivery,
// a line controller asking twice) is answered with that result and never
// run again, and no request is answered twice. It keeps the last `capacity`
// ids; an older one counts as new. Loop thread only.
class TRequestLedger {
public:
    static constexpr std::size_t DefaultCapacity = 4096;

    explicit TRequestLedger(std::size_t capacity = DefaultCapacity) : FCapacity(capacity) {}

    // The key of request `id` (its JSON text: 1 and "1" are two ids) on
    // controller `name`.
    static std::string Key(const std::string& name, const std::string& id);

    enum class TSeen : std::uint8_t { New, UnderWay, Answered };
    TSeen Seen(const std::string& key) const;
    // The first result of an answered request.
    const std::string& Result(const std::string& key) const;

    // Takes a new request; the oldest id goes when the window is full.
    void Take(const std::string& key);
    // Keeps the request's first result; false when it already had one, so
    // the caller drops the second.
    bool Answer(const std::string& key, const std::string& result);

private:
    std::size_t FCapacity;
    std::unordered_map<std::string, std::optional<std::string>> FResults;
    std::deque<std::string> FOrder; // oldest first
};
