/*
 * Tests the prediction of what a stored program will do: its motion over time, its pauses, its end
 * and the notes on what had to be assumed. A test writes rows of command name and data, the
 * fixture runs them through ComputeProgramPreview, and the samples, totals and notes of the result
 * are compared. Time is simulated, so programs that would run for seconds or never end can be
 * checked at once, within the limit given in the settings.
 */
#include "model/ProgramPreview.h"

#include "base/Lang.h"
#include "protocol/CommandCatalogue.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class ProgramPreviewTest : public ::testing::Test {
protected:
    // The command table and the English texts are shared by the whole suite and must be there
    // before a preview is computed, since the expected messages are compared word for word.
    static void SetUpTestSuite() {
        ASSERT_TRUE(Lang.LoadLangFromRes("EN"));
        FillCommandsArray(Lang);
    }
    static TProgramPreview Preview(std::vector<TPreviewRow> rows, TPreviewSettings settings = {}) {
        TPreviewMemories memories;
        // The rows go into memory 0, which is also where the preview starts; the other memories
        // stay empty.
        memories[0] = std::move(rows);
        return ComputeProgramPreview(memories, 0, settings, Lang);
    }
};

bool HasNote(const TProgramPreview& p, TPreviewNoteKind kind, int row) {
    return std::any_of(p.Notes.begin(), p.Notes.end(),
                       [&](const TPreviewNote& n) { return n.Kind == kind && n.Row == row; });
}

TEST_F(ProgramPreviewTest, AMoveRampsUpAndDownAndCountsItsTravel) {
    const TProgramPreview p = Preview({{"MOVE_F", "2000"}, {"MOVE_R", "500"}, {"END", "0"}});
    ASSERT_TRUE(p.Finished);
    // The end position counts direction, 2000 - 500 = 1500, while the travel adds both ways, 2000
    // + 500 = 2500.
    EXPECT_EQ(p.EndPosition, 1500);
    EXPECT_EQ(p.Travel, 2500u);
    EXPECT_FALSE(p.StopRow);
    EXPECT_TRUE(p.Notes.empty());
    const auto fastest = std::max_element(
        p.Samples.begin(), p.Samples.end(),
        [](const TPreviewSample& a, const TPreviewSample& b) { return a.Speed < b.Speed; });
    // Reaching the full speed shows that 2000 steps leave enough room for the whole ramp.
    EXPECT_EQ(fastest->Speed, static_cast<std::int32_t>(MotionDefaultMaxSpeed));
    EXPECT_EQ(p.Samples.front().Speed, 0);
    EXPECT_EQ(p.Samples.back().TimeMs, p.TotalMs);
    EXPECT_EQ(p.Samples.back().Speed, 0);
    // Backward motion has negative speed, so the smallest sample is the fastest one of MOVE_R.
    const auto slowest = std::min_element(
        p.Samples.begin(), p.Samples.end(),
        [](const TPreviewSample& a, const TPreviewSample& b) { return a.Speed < b.Speed; });
    EXPECT_EQ(slowest->Speed, -static_cast<std::int32_t>(MotionDefaultMaxSpeed)) << "backward";
}

TEST_F(ProgramPreviewTest, TheFirstRowTheWriteRejectsEndsThePredictedProgram) {
    const TProgramPreview p =
        Preview({{"MOVE_F", "300"}, {"MOVE_F", "4194304"}, {"MOVE_F", "5000"}, {"", ""}, {"", ""}});
    ASSERT_TRUE(p.StopRow);
    EXPECT_EQ(*p.StopRow, 1);
    // 4194304 is one above the limit, so prediction stops before row 1: the first move counts, and
    // the 5000 steps after it do not.
    EXPECT_EQ(p.EndPosition, 300);
    ASSERT_TRUE(HasNote(p, TPreviewNoteKind::WriteRejected, 1));
    EXPECT_EQ(PreviewNoteText(p.Notes.front(), Lang),
              "0:1: Wrong command data: MOVE_F data: 4194304: is out of range; allowed: 0 .. "
              "4194303");

    EXPECT_FALSE(Preview({{"MOVE_F", "300"}, {"", ""}}).StopRow)
        << "empty rows at the end are no part of the table";
    EXPECT_EQ(*Preview({{"NO_SUCH", "1"}}).StopRow, 0);
}

TEST_F(ProgramPreviewTest, WhatThePreviewAssumesIsNoted) {
    TPreviewSettings settings;
    // The limit keeps the cases without an end short, and it is the very total that the endless
    // loop must reach.
    settings.LimitMs = 5000;
    struct TCase {
        const char* Name;
        std::vector<TPreviewRow> Rows;
        TPreviewNoteKind Kind;
        int Row;
        bool Finished;
    };
    // A row of -1 is what the note on an empty program carries. The -2 is a mark of this table
    // only: the note's row is then not compared.
    const TCase cases[] = {
        {"a signal wait",
         {{"WAIT_IN1", "0"}, {"MOVE_F", "10"}},
         TPreviewNoteKind::SignalWait,
         0,
         true},
        {"a jump on an input",
         {{"MOVE_F", "10"}, {"GOTO_PROGRAM_IF_IN0", "0"}},
         TPreviewNoteKind::UnknownInput,
         1,
         true},
        {"a run that outlives the program", {{"RUN_R", "300"}}, TPreviewNoteKind::RunsOn, 0, false},
        {"a jump to a word that is not there",
         {{"MOVE_F", "10"}, {"GOTO_PROGRAM", "9"}},
         TPreviewNoteKind::CommandError,
         1,
         true},
        {"an endless loop",
         {{"MOVE_F", "10"}, {"GOTO_PROGRAM", "0"}},
         TPreviewNoteKind::NoEnd,
         -2,
         false},
        {"nothing to run", {}, TPreviewNoteKind::Empty, -1, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TProgramPreview p = Preview(c.Rows, settings);
        EXPECT_EQ(p.Finished, c.Finished);
        if (c.Row == -2) {
            ASSERT_FALSE(p.Notes.empty());
            // The note about the missing end has to come last, after those gathered while the
            // program ran.
            EXPECT_EQ(p.Notes.back().Kind, c.Kind);
            EXPECT_EQ(p.TotalMs, settings.LimitMs);
        } else {
            EXPECT_TRUE(HasNote(p, c.Kind, c.Row));
        }
        for (const TPreviewNote& n : p.Notes)
            EXPECT_FALSE(PreviewNoteText(n, Lang).empty());
    }
}

TEST_F(ProgramPreviewTest, AJumpLoopWithoutAWaitIsCutShort) {
    const TProgramPreview p = Preview({{"SET_RELE", "0"}, {"GOTO_PROGRAM", "0"}});
    EXPECT_FALSE(p.Finished);
    ASSERT_FALSE(p.Notes.empty());
    EXPECT_EQ(p.Notes.back().Kind, TPreviewNoteKind::NoEnd);
    // Neither word takes up time by waiting or moving, so the loop is recognised as endless after
    // about a second of simulated time.
    EXPECT_LE(p.TotalMs, 1001u) << "no need to run it to the limit";

    // Two words 1023 times: more than a tick runs, and yet an end.
    const TProgramPreview loop =
        Preview({{"SET_RELE", "0"}, {"CLR_RELE", "0"}, {"LOOP_PROGRAM", "1047554"}, {"END", "0"}});
    // 1047554 is 1023 * 1024 + 2, the repeat count above the length in words. The cut-off must
    // therefore tell a long loop that ends from one that never does.
    EXPECT_TRUE(loop.Finished);
}

TEST_F(ProgramPreviewTest, ASignalWaitIsAMarkedPauseOfTheAssumedLength) {
    TPreviewSettings settings;
    settings.SignalWaitMs = 700;
    const TProgramPreview p = Preview({{"WAIT_IN0", "0"}, {"SET_RELE", "0"}}, settings);
    ASSERT_EQ(p.Pauses.size(), 1u);
    EXPECT_EQ(p.Pauses[0].Row, 0);
    EXPECT_EQ(p.Pauses[0].EndMs - p.Pauses[0].StartMs, 700u);
    // The pause makes up nearly the whole run; the few milliseconds allowed are for the commands
    // themselves.
    EXPECT_NEAR(static_cast<double>(p.TotalMs), 700.0, 3.0);

    // Bit 0 stands for input IN0, the one the program waits for.
    settings.Inputs = 0x01; // the signal is there already: no pause
    EXPECT_TRUE(Preview({{"WAIT_IN0", "0"}, {"SET_RELE", "0"}}, settings).Pauses.empty());
}

} // namespace
