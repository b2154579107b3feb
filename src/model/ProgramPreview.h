#pragma once

#include "model/ControllerModel.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class TLang;

// The motion a program would make, predicted before it is written: the rows
// of the program tables become words by the write's own rule (AddCmdToArray)
// and run on the controller model the simulator uses.

// One row of a program table: its Code and Param. cells.
struct TPreviewRow {
    std::string Code;
    std::string Param;
};

using TPreviewMemories = std::array<std::vector<TPreviewRow>, ProgramMemories>;

// What the preview cannot know and assumes.
struct TPreviewSettings {
    // The driver's settings when the program starts, unless it sets them.
    std::uint32_t MinSpeed = MotionDefaultMinSpeed;
    std::uint32_t MaxSpeed = MotionDefaultMaxSpeed;
    std::uint32_t Acc = MotionDefaultAccel;
    std::uint32_t Dec = MotionDefaultAccel;
    std::uint8_t Inputs = 0; // the inputs' levels, bit per input
    std::int32_t LabelPosition = DefaultLabelPosition;
    // A wait for a signal is drawn as a pause this long.
    std::uint32_t SignalWaitMs = 1000;
    // The longest run predicted.
    std::uint64_t LimitMs = 120000;
    std::uint32_t SampleMs = 10;
};

struct TPreviewSample {
    std::uint64_t TimeMs = 0;
    std::int32_t Position = 0;
    std::int32_t Speed = 0; // steps/s, negative backward
};

enum class TPreviewNoteKind : std::uint8_t {
    WriteRejected, // a row the write refuses; Detail holds the write's message
    MemoryRefused, // the controller would refuse the memory's words
    Empty,         // nothing to run in the started memory
    SignalWait,    // a wait for an input, drawn as a pause; Value: its ms
    UnknownInput,  // a decision on an input or a run until one; assumed as set
    CommandError,  // the controller stops the program at this word
    RunsOn,        // the program ended, the motor still runs
    NoEnd,         // still running at the limit; Value: the limit in s
};

struct TPreviewNote {
    TPreviewNoteKind Kind = TPreviewNoteKind::Empty;
    int Memory = 0;
    int Row = -1; // 0-based, -1 when the note concerns no row
    std::uint64_t TimeMs = 0;
    std::uint64_t Value = 0;
    std::string Detail;
};

// A stretch in which the program waits for a signal.
struct TPreviewPause {
    std::uint64_t StartMs = 0;
    std::uint64_t EndMs = 0;
    int Memory = 0;
    int Row = 0;
};

struct TProgramPreview {
    std::vector<TPreviewSample> Samples; // every SampleMs, and the last moment
    std::uint64_t TotalMs = 0;
    std::uint64_t Travel = 0; // steps moved, either way
    std::int32_t EndPosition = 0;
    bool Finished = false; // the program ended and the motor stopped in time
    // The active table's first row the write would reject (0-based): the
    // program is predicted as the rows above it.
    std::optional<int> StopRow;
    std::vector<TPreviewNote> Notes;
    std::vector<TPreviewPause> Pauses;
};

// Runs the program of memory `active` from position 0, the other memories
// there for its calls and go-tos. Trailing rows with neither cell filled are
// no part of a table.
TProgramPreview ComputeProgramPreview(const TPreviewMemories& memories, int active,
                                      const TPreviewSettings& settings, const TLang& lang);

// The operator's line for a note: "<memory>:<row> text".
std::string PreviewNoteText(const TPreviewNote& note, const TLang& lang);
