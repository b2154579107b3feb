#pragma once

#include <chrono>
#include <cstdint>
#include <string>

// Why the values shown of a controller are not current.
enum class TReadoutWhy : std::uint8_t {
    Live,    // its polls read them
    Lost,    // its link was lost
    Stopped, // its link was closed, or its polling is switched off
    Paused,  // its polling is paused: the parameters window is open, or a reply was refused
};

// How current a controller's polled values are. The link manager works it
// out (TLinkManager::Readout); every view that shows the values shows it too,
// so none guesses from the silence of its notices.
struct TReadout {
    TReadoutWhy Why = TReadoutWhy::Stopped;
    // Whether a poll was ever answered; Age counts from the last answer.
    bool Known = false;
    std::chrono::milliseconds Age{0};

    bool Live() const { return Why == TReadoutWhy::Live; }
    bool operator==(const TReadout&) const = default;
};

// An age in whole seconds, minutes or hours: "12 s", "3 min", "2 h".
std::string AgeText(std::chrono::milliseconds age);
// What the operator reads beside values that are not current: why, and how
// old they are ("Link lost · last read 12 s ago"); empty while they are live.
std::string ReadoutText(const TReadout& readout);
// The reason alone, in the bridge's words: "live", "lost", "stopped", "paused".
const char* ReadoutWhyName(TReadoutWhy why);
