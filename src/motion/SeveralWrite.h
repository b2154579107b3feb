#pragma once

#include "core/ControllerId.h"
#include "link/LinkRequest.h"
#include "motion/ProgramEditorRules.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <string>
#include <vector>

class TLang;

// A controller of a write to several, as the list named it.
struct TSeveralTarget {
    TControllerId Controller;
    std::string Alias;
    int Row = -1;

    bool operator==(const TSeveralTarget&) const = default;
};

// The targets of registry rows `rows`, as they are now.
std::vector<TSeveralTarget> SeveralTargetsOfRows(const std::vector<int>& rows);

// One program written to the same memory of several controllers, one
// controller after the other in the order chosen, so that the result rows
// come in that order. Each controller's row comes from its own write's
// outcome; a controller without a link gets its "not connected" row at once.
// UI thread only.
class TSeveralWrite {
public:
    // Puts one write on the controller's link with its completion; false,
    // and the completion dropped, when the controller has no link.
    using TWriter =
        std::function<bool(const TControllerId& controller, std::uint8_t memory,
                           std::span<const std::uint32_t> words, TRequestCompletion done)>;
    using TRowSink = std::function<void(const TResultRowCells& row)>;

    // The station's writer goes through the controller's link.
    explicit TSeveralWrite(const TLang& lang, TWriter writer = WriteThroughLink);

    // Starts the writes; `onRow` gets each target's result row and `onDone`
    // runs after the last. False, and nothing written, while a write is
    // under way, without targets, for a memory above 3 or for words that
    // are none or more than a write carries.
    bool Start(std::vector<TSeveralTarget> targets, std::uint8_t memory,
               std::vector<std::uint32_t> words, TRowSink onRow, std::function<void()> onDone);
    bool Active() const { return FActive; }

    static bool WriteThroughLink(const TControllerId& controller, std::uint8_t memory,
                                 std::span<const std::uint32_t> words, TRequestCompletion done);

private:
    // Writes to the next target that has a link, giving the others their rows.
    void Next();
    void Finished(const TSeveralTarget& target, const TRequestOutcome& outcome);

    const TLang& FLang;
    TWriter FWriter;
    bool FActive = false;
    std::deque<TSeveralTarget> FWaiting;
    std::uint8_t FMemory = 0;
    std::vector<std::uint32_t> FWords;
    TRowSink FOnRow;
    std::function<void()> FOnDone;
    // Answers that come after the window closed find nothing.
    TCallerLife FLife;
};
