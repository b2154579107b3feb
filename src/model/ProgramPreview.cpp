/*
 * Predicts a program's motion by running its table rows on a simulated controller, one millisecond
 * at a time. The rows of the memories become words and are loaded first, then the active memory is
 * started and a loop advances the model, collecting samples, travel, pauses and notes until
 * program and motor have stopped, the motor runs on by itself, the program spins or the limit is
 * reached. A callback on the model counts the words executed and remembers the last one, which the
 * loop uses to spot spinning and to place notes. PreviewNoteText turns the notes into lines for
 * the operator.
 */
#include "model/ProgramPreview.h"

#include "base/Lang.h"
#include "base/TextNumbers.h"
#include "model/ProgramWords.h"
#include "protocol/CommandCodes.h"
#include "protocol/LanCommand.h"

#include <algorithm>
#include <set>
#include <utility>

namespace {

constexpr int SpinTicks = 1000;

bool DependsOnInput(std::uint8_t code) {
    switch (code) {
    case CMD_PowerSTEP01_GO_UNTIL_F:
    case CMD_PowerSTEP01_GO_UNTIL_R:
    case CMD_PowerSTEP01_GOTO_PROGRAM_IF_IN0:
    case CMD_PowerSTEP01_GOTO_PROGRAM_IF_IN1:
    case CMD_PowerSTEP01_GOTO_PROGRAM_IF_IN_ZERO:
        return true;
    default:
        return false;
    }
}

// Only the tail is trimmed: an empty row above a filled one still counts and goes to
// AddCmdToArray.
std::size_t FilledRows(const std::vector<TPreviewRow>& rows) {
    std::size_t n = rows.size();
    while (n > 0 && rows[n - 1].Code.empty() && rows[n - 1].Param.empty())
        --n;
    return n;
}

// The words the write would send, up to the first row it rejects.
std::vector<std::uint32_t> RowsToWords(const std::vector<TPreviewRow>& rows, int memory,
                                       bool active, TProgramPreview& preview, const TLang& lang) {
    std::vector<std::uint32_t> words;
    const std::size_t n = FilledRows(rows);
    for (std::size_t i = 0; i < n; ++i) {
        const int row = static_cast<int>(i);
        // Stopping at the first rejected row, rather than skipping it, keeps each word's index
        // equal to its row, which lets the model's word indexes serve as rows in notes.
        if (auto message = AddCmdToArray(rows[i].Code, rows[i].Param, 0, 0, row, words, lang)) {
            if (active)
                preview.StopRow = row;
            preview.Notes.push_back(
                {TPreviewNoteKind::WriteRejected, memory, row, 0, 0, std::move(*message)});
            break;
        }
    }
    return words;
}

std::int32_t SignedSpeed(const TMotionModel& motion) {
    const auto speed = static_cast<std::int32_t>(motion.Speed());
    return motion.Forward() ? speed : -speed;
}

} // namespace

TProgramPreview ComputeProgramPreview(const TPreviewMemories& memories, int active,
                                      const TPreviewSettings& settings, const TLang& lang) {
    TProgramPreview preview;
    TControllerModel model(settings.LabelPosition, settings.Inputs);
    model.Execute(CMD_PowerSTEP01_SET_MIN_SPEED, settings.MinSpeed, false);
    model.Execute(CMD_PowerSTEP01_SET_MAX_SPEED, settings.MaxSpeed, false);
    model.Execute(CMD_PowerSTEP01_SET_ACC, settings.Acc, false);
    model.Execute(CMD_PowerSTEP01_SET_DEC, settings.Dec, false);

    for (int m = 0; m < ProgramMemories; ++m) {
        const auto& rows = memories[static_cast<std::size_t>(m)];
        std::vector<std::uint32_t> words = RowsToWords(rows, m, m == active, preview, lang);
        if (words.empty())
            continue;
        if (model.WriteProgram(m, std::move(words)) != OK)
            preview.Notes.push_back({TPreviewNoteKind::MemoryRefused, m, -1, 0, 0, {}});
    }

    // This first sample also guarantees that Samples.back() below has an element when the limit is
    // 0.
    preview.Samples.push_back({0, 0, 0});
    if (active < 0 || active >= ProgramMemories ||
        model.Execute(static_cast<std::uint8_t>(CMD_PowerSTEP01_START_PROGRAM_MEM0 + active), 0,
                      false)
                .Code != OK) {
        preview.Notes.push_back({TPreviewNoteKind::Empty, active, -1, 0, 0, {}});
        preview.Finished = true;
        return preview;
    }

    std::pair<int, int> last{active, 0};
    std::set<std::pair<int, int>> inputNoted;
    int wordsThisTick = 0;
    model.OnWord = [&](int memory, int index, std::uint8_t code, std::uint32_t) {
        ++wordsThisTick;
        last = {memory, index};
        // insert reports whether the word is new, so a decision inside a loop is noted once, at
        // its first time.
        if (DependsOnInput(code) && inputNoted.insert(last).second)
            preview.Notes.push_back(
                {TPreviewNoteKind::UnknownInput, memory, index, model.TimeMs(), 0, {}});
    };

    // A period of 0 would divide by zero in the modulo below.
    const std::uint32_t sampleMs = std::max<std::uint32_t>(1, settings.SampleMs);
    std::optional<TPreviewPause> pause;
    std::int32_t position = 0;
    std::uint64_t t = 0;
    bool runsOn = false;
    bool spins = false;
    int fullTicks = 0;
    while (t < settings.LimitMs) {
        ++t;
        wordsThisTick = 0;
        model.AdvanceTo(t);
        // A program that uses every tick's words for a whole second never
        // waits: it would spin like this to the limit, at great cost and to no
        // new insight. (The longest loop of the memories ends well before.)
        fullTicks = wordsThisTick >= ProgramWordsPerTick ? fullTicks + 1 : 0;
        spins = fullTicks >= SpinTicks;
        const TMotionModel& motion = model.Motion();
        const std::int32_t now = motion.Position();
        // Widened to 64 bits, neither this subtraction nor the negation below can overflow. Travel
        // adds magnitudes: 100 steps forward and 100 back give 200, with an end position of 0.
        const std::int32_t step = WrapPosition(std::int64_t{now} - position);
        preview.Travel += static_cast<std::uint64_t>(step < 0 ? -std::int64_t{step} : step);
        position = now;

        // Tests bit WaitInput of the levels: with inputs 4 (binary 100), a wait for input 2 is met
        // and draws no pause.
        const bool signalMissing = ((model.Inputs() >> model.WaitInput()) & 1) == 0;
        // The test for an open pause keeps the end fixed from the first tick of the wait; begun at
        // 250 ms with 1000 ms to wait, it is released at 1250.
        if (model.Running() && model.Wait() == TProgramWait::Input && signalMissing && !pause) {
            pause = TPreviewPause{t, t + settings.SignalWaitMs, model.Memory(), last.second};
            preview.Notes.push_back({TPreviewNoteKind::SignalWait,
                                     model.Memory(),
                                     last.second,
                                     t,
                                     settings.SignalWaitMs,
                                     {}});
        }
        if (pause && t >= pause->EndMs) {
            model.ReleaseInputWait();
            preview.Pauses.push_back(*pause);
            pause.reset();
        }
        if (t % sampleMs == 0)
            preview.Samples.push_back({t, now, SignedSpeed(motion)});
        if (spins)
            break;
        if (!model.Running()) {
            // The program may end while the motor is still finishing a move; such a busy motor is
            // followed further until it stands.
            preview.Finished = motion.IsStopped();
            // A run at its speed has no end of its own.
            runsOn = !motion.IsStopped() && !motion.IsBusy();
            if (preview.Finished || runsOn)
                break;
        }
    }
    // The run ended inside a wait, so the pause is cut to the time actually simulated.
    if (pause) {
        pause->EndMs = t;
        preview.Pauses.push_back(*pause);
    }
    // Adds the last moment unless the period already hit it: at 10 ms a run of 237 ms ends with
    // samples at 230 and 237.
    if (preview.Samples.back().TimeMs != t)
        preview.Samples.push_back({t, model.Motion().Position(), SignedSpeed(model.Motion())});

    preview.TotalMs = t;
    preview.EndPosition = model.Motion().Position();
    if (model.CommandError())
        preview.Notes.push_back(
            {TPreviewNoteKind::CommandError, last.first, last.second, t, 0, {}});
    // A run cut short for spinning has neither flag set and so gets the NoEnd note as well.
    if (runsOn)
        preview.Notes.push_back({TPreviewNoteKind::RunsOn, last.first, last.second, t, 0, {}});
    else if (!preview.Finished)
        preview.Notes.push_back({TPreviewNoteKind::NoEnd,
                                 model.Memory(),
                                 model.Counter(),
                                 t,
                                 settings.LimitMs / 1000,
                                 {}});
    return preview;
}

std::string PreviewNoteText(const TPreviewNote& note, const TLang& lang) {
    std::string where = std::to_string(note.Memory);
    if (note.Row >= 0)
        where += ":" + std::to_string(note.Row); // as the table numbers its rows
    const auto line = [&](int text) { return where + " " + lang.GetLangAddF(text); };
    switch (note.Kind) {
    case TPreviewNoteKind::WriteRejected:
        // Detail already begins with the row number, so only the memory is put before it.
        return std::to_string(note.Memory) + ":" + note.Detail;
    case TPreviewNoteKind::MemoryRefused:
        return line(TextPreviewMemoryRefused);
    case TPreviewNoteKind::Empty:
        return line(TextPreviewEmpty);
    case TPreviewNoteKind::SignalWait:
        return line(TextPreviewSignalWait) + " " + std::to_string(note.Value);
    case TPreviewNoteKind::UnknownInput:
        return line(TextPreviewUnknownInput);
    case TPreviewNoteKind::CommandError:
        return line(TextPreviewCommandError);
    case TPreviewNoteKind::RunsOn:
        return line(TextPreviewRunsOn);
    case TPreviewNoteKind::NoEnd:
        return line(TextPreviewNoEnd) + " " + std::to_string(note.Value);
    }
    return where;
}
