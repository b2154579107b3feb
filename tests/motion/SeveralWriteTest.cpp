/*
 * Checks one program write sent to several controllers in turn. TSeveralWrite hands each target to
 * a writer; a refusal gives a "not connected" row and moves on at once, while an accepted write
 * waits for its completion before the next goes out. After the last target the done callback runs
 * once and the object can be started again. The fake links stand in for the network and hold each
 * completion until a test answers it.
 */
#include "motion/SeveralWrite.h"

#include "base/Lang.h"
#include "protocol/CommandCatalogue.h"
#include "protocol/LanCommand.h"
#include "protocol/Requests.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// The links of the test: writes to a controller in `unlinked` find no link;
// the others are held until the test answers them.
struct TFakeLinks {
    struct TWrite {
        TControllerId Controller;
        std::uint8_t Memory = 0;
        std::vector<std::uint32_t> Words;
        TRequestCompletion Done;
    };

    // The returned function keeps a pointer to this object, so the links must outlive any write
    // that uses it. False means no link, and then the completion is dropped uncalled.
    TSeveralWrite::TWriter Writer() {
        return [this](const TControllerId& controller, std::uint8_t memory,
                      std::span<const std::uint32_t> words, TRequestCompletion done) {
            if (unlinked.count(controller) != 0)
                return false;
            // The words are copied, since a span does not own them and the test looks at them
            // after the call has returned.
            writes.push_back({controller, memory, {words.begin(), words.end()}, std::move(done)});
            return true;
        };
    }

    // Answers write `index` as its link would.
    void Answer(std::size_t index, TRequestEnd end, std::optional<std::uint8_t> code) {
        // The request type is rebuilt from the memory number, because the row's operation and its
        // W_MEM code are derived from it.
        TRequestOutcome outcome;
        outcome.End = end;
        outcome.Code = code;
        outcome.RequestType = CODE_CMD_POWERSTEP01_W_MEM0 + writes.at(index).Memory;
        writes.at(index).Done(outcome);
    }

    std::set<TControllerId> unlinked;
    std::vector<TWrite> writes;
};

class SeveralWriteTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(Lang.LoadLangFromRes("EN"));
        FillCommandsArray(Lang);
    }

    // Rows are flattened to "text | code" and done is counted, so a test can check order, content
    // and a single ending together.
    bool Start(TSeveralWrite& write, std::vector<TSeveralTarget> targets, std::uint8_t memory = 1,
               std::vector<std::uint32_t> words = {7, 0}) {
        return write.Start(
            std::move(targets), memory, std::move(words),
            [this](const TResultRowCells& row) { rows.push_back(row.Command + " | " + row.Code); },
            [this] { ++done; });
    }

    const TSeveralTarget A{{2, "127.0.0.1: 5000", 1}, "axis A", 0};
    const TSeveralTarget B{{2, "127.0.0.1: 5001", 2}, "axis B", 1};
    // C has no name on purpose: its rows must fall back to "#2", from the number at the end.
    const TSeveralTarget C{{2, "127.0.0.1: 5002", 3}, "", 2};
    TFakeLinks links;
    std::vector<std::string> rows;
    int done = 0;
};

TEST_F(SeveralWriteTest, OneWriteAtATimeEachRowFromItsOwnOutcome) {
    links.unlinked = {B.Controller};
    TSeveralWrite write(Lang, links.Writer());
    ASSERT_TRUE(Start(write, {A, B, C}));
    EXPECT_TRUE(write.Active());
    ASSERT_EQ(links.writes.size(), 1u) << "the second waits for the first";
    EXPECT_EQ(links.writes[0].Controller, A.Controller);
    EXPECT_EQ(links.writes[0].Memory, 1);
    EXPECT_EQ(links.writes[0].Words, std::vector<std::uint32_t>({7, 0}));
    // The refused start must leave the running write alone; the rows below still cover A, B and C
    // once each.
    EXPECT_FALSE(Start(write, {C})) << "one write to several at a time";

    // A answers; B has no link and gets its row at once; C is written to.
    links.Answer(0, TRequestEnd::Answered, OK);
    // B leaves no entry in writes, so the second entry is already C's.
    ASSERT_EQ(links.writes.size(), 2u);
    EXPECT_EQ(links.writes[1].Controller, C.Controller);
    EXPECT_EQ(done, 0);
    links.Answer(1, TRequestEnd::NoAnswer, std::nullopt);

    const std::string write1 = Lang.GetLangAddF(262);
    EXPECT_EQ(rows, std::vector<std::string>({"axis A: " + write1 + ": Ok | W_MEM1",
                                              "axis B: not connected | W_MEM1",
                                              "#2: no answer | W_MEM1"}));
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(write.Active());
    ASSERT_TRUE(Start(write, {A})) << "free again";
}

TEST_F(SeveralWriteTest, NoLinkAtAllEndsAtOnceAndBadWritesNeverStart) {
    links.unlinked = {A.Controller, B.Controller};
    TSeveralWrite write(Lang, links.Writer());
    // With no link to wait for, the whole run ends inside Start: it returns true, but the rows are
    // there and done has been called by then.
    ASSERT_TRUE(Start(write, {A, B}, 3));
    EXPECT_FALSE(write.Active());
    EXPECT_EQ(done, 1);
    EXPECT_EQ(rows, std::vector<std::string>(
                        {"axis A: not connected | W_MEM3", "axis B: not connected | W_MEM3"}));

    rows.clear();
    // Refused in turn: no targets, memory 4 (3 was accepted above), no words, and one word more
    // than a memory holds. C has a link, so a start let through by mistake would show up in
    // writes.
    EXPECT_FALSE(Start(write, {}));
    EXPECT_FALSE(Start(write, {C}, 4));
    EXPECT_FALSE(Start(write, {C}, 1, {}));
    EXPECT_FALSE(Start(write, {C}, 1, std::vector<std::uint32_t>(ProgramMaxWords + 1)));
    EXPECT_TRUE(links.writes.empty());
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(done, 1);
}

TEST_F(SeveralWriteTest, AnAnswerAfterTheWriteIsGoneDoesNothing) {
    auto write = std::make_unique<TSeveralWrite>(Lang, links.Writer());
    ASSERT_TRUE(Start(*write, {A, B}));
    // The completion held by the links outlives the write. Answering it afterwards must not reach
    // the destroyed object, add a row or go on to B, so writes stays at one entry.
    write.reset();
    links.Answer(0, TRequestEnd::Answered, OK);
    EXPECT_EQ(links.writes.size(), 1u);
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(done, 0);
}

} // namespace
