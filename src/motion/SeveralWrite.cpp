/*
 * Writes one program to a list of controllers, starting each write only when the one before it is
 * settled. Start stores the job and calls Next, which hands the front target to FWriter and
 * returns; the completion reports through Finished and calls Next again. A target the writer
 * refuses is reported at once and the loop moves on.
 */
#include "motion/SeveralWrite.h"

#include "core/CommonDatas.h"
#include "link/ControllerLink.h"
#include "link/LinkManager.h"
#include "protocol/LanCommand.h"
#include "protocol/Requests.h"

#include <utility>

// One target per row, in the order given, duplicates kept. A negative row or one without an entry
// gets an empty alias.
std::vector<TSeveralTarget> SeveralTargetsOfRows(const std::vector<int>& rows) {
    std::vector<TSeveralTarget> targets;
    for (const int row : rows) {
        const auto entry = row >= 0 ? LinkManager().Row(row) : std::nullopt;
        targets.push_back(
            {LinkManager().ControllerOfRow(row), entry ? entry->alias : std::string(), row});
    }
    return targets;
}

TSeveralWrite::TSeveralWrite(const TLang& lang, TWriter writer)
    : FLang(lang), FWriter(std::move(writer)) {}

bool TSeveralWrite::WriteThroughLink(const TControllerId& controller, std::uint8_t memory,
                                     std::span<const std::uint32_t> words,
                                     TRequestCompletion done) {
    const auto link = LinkManager().Find(controller);
    if (!link)
        return false;
    link->WriteProgram(memory, words, std::move(done));
    return true;
}

bool TSeveralWrite::Start(std::vector<TSeveralTarget> targets, std::uint8_t memory,
                          std::vector<std::uint32_t> words, TRowSink onRow,
                          std::function<void()> onDone) {
    // The link refuses such a write without an outcome: it is never started.
    if (FActive || targets.empty() || memory > 3 || words.empty() || words.size() > ProgramMaxWords)
        return false;
    FActive = true;
    FWaiting.assign(targets.begin(), targets.end());
    FMemory = memory;
    FWords = std::move(words);
    FOnRow = std::move(onRow);
    FOnDone = std::move(onDone);
    // When no target has a link, all the rows and onDone come from inside this call, before Start
    // returns.
    Next();
    return true;
}

void TSeveralWrite::Next() {
    while (!FWaiting.empty()) {
        const TSeveralTarget target = FWaiting.front();
        FWaiting.pop_front();
        const bool sent = FWriter(target.Controller, FMemory, FWords,
                                  FLife.Guard([this, target](const TRequestOutcome& outcome) {
                                      Finished(target, outcome);
                                      Next();
                                  }));
        if (sent)
            return;
        // A default outcome with only the type filled in: for memory 2 that is
        // CODE_CMD_POWERSTEP01_W_MEM0 + 2.
        TRequestOutcome none;
        none.RequestType = static_cast<std::uint8_t>(CODE_CMD_POWERSTEP01_W_MEM0 + FMemory);
        Finished(target, none);
    }
    // The job is cleared and FOnDone moved out before the call, so the callback may itself call
    // Start without its new job being wiped.
    FActive = false;
    FWords.clear();
    FOnRow = nullptr;
    if (auto done = std::exchange(FOnDone, nullptr))
        done();
}

void TSeveralWrite::Finished(const TSeveralTarget& target, const TRequestOutcome& outcome) {
    FOnRow(TargetResultRow(target.Alias, target.Row, outcome, FLang));
}
