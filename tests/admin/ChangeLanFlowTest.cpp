/*
 * Tests the LAN change flow without a controller: caret movement in the MAC field, the choice of
 * status text, the give-back of a wait, and refusal when nothing is connected. The last test puts
 * one unconnected row into the registry and drives Set, Get and Plan against it and against rows
 * that do not exist.
 */
#include "admin/ChangeLanFlow.h"
#include "admin/HandlingWait.h"
#include "admin/LanBlockFields.h"
#include "base/Lang.h"
#include "base/TextNumbers.h"
#include "protocol/LanCommand.h"

#include "support/ManagedLinks.h"

#include <gtest/gtest.h>

namespace {

TEST(ChangeLanFlowTest, TypingIntoTheMacFieldStepsOverTheFixedCharacters) {
    // The field reads like "0x00 0xF8", five characters to a group, with digits at offsets 2 and
    // 3. Caret 4 is the space after the first group, so typing goes on at 7, the first digit of
    // the second. Six groups make 29 characters, so 29 is past the end and has no position.
    const struct {
        std::size_t caret;
        std::optional<std::size_t> at;
    } cases[] = {{0, 2}, {1, 2},  {2, 2},   {3, 3},   {4, 7},
                 {5, 7}, {9, 12}, {27, 27}, {28, 28}, {29, std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(MacTypingPosition(c.caret), c.at) << c.caret;
}

TEST(ChangeLanFlowTest, ResultCodesChooseTheStatusText) {
    EXPECT_EQ(TChangeLanFlow::ResultText(OK), 155);
    EXPECT_EQ(TChangeLanFlow::ResultText(ERROR_LEN), 156);
}

TEST(ChangeLanFlowTest, AWaitGivesBackOnceWhenItEndsOrGoesAway) {
    int given = 0;
    {
        THandlingWait wait;
        wait.Begin([&] { ++given; });
        EXPECT_TRUE(wait.Waiting());
        wait.End();
        wait.End();
        EXPECT_FALSE(wait.Waiting());
        EXPECT_EQ(given, 1);
        // This wait is still running when the scope ends, so the second count has to come from the
        // destructor.
        wait.Begin([&] { ++given; });
    }
    EXPECT_EQ(given, 2) << "a window closed during the wait still gives back";
}

TEST(ChangeLanFlowTest, NothingIsSentWithoutAConnectedController) {
    ASSERT_TRUE(Lang.LoadLangFromRes("EN"));
    const TOwnLinkManager links;
    Tcontroller gone;
    gone.alias = "axis";
    gone.Id = {ConTypeEthernet, "127.0.0.1: 5000", 1};
    LinkManager().AppendRow(gone);
    TChangeLanFlow flow;
    int answers = 0;
    const TRequestCompletion count = [&](const TRequestOutcome&) { ++answers; };
    // Row 0 is the one appended above; -1 means no choice and 1 lies past the end.
    for (int row : {-1, 0, 1}) {
        flow.Choose(row);
        // Set changes the fields it is given even when it refuses to send, so they are built
        // afresh for each row.
        TLanFieldTexts fields{"1.2.3", "", "", "300.1.1.1", ""};
        EXPECT_FALSE(flow.Set(fields, 5000, count)) << row;
        EXPECT_FALSE(flow.Get(count)) << row;
        // Only a registry row has its fields repaired.
        EXPECT_EQ(fields.IP, row == 0 ? "1.2.3.0" : "1.2.3") << row;
        // The window is told why.
        const TChangeLanFlow::TPlan plan = flow.Plan(fields, 5000);
        EXPECT_EQ(plan.Step, TChangeLanFlow::TPlan::TStep::Refused) << row;
        EXPECT_EQ(plan.Text, row == 0 ? Lang.GetLangAddF(TextNotConnectedNothingSent) + " axis"
                                      : Lang.GetLangAddF(TextChooseController))
            << row;
    }
    EXPECT_FALSE(flow.Waiting());
    EXPECT_EQ(answers, 0);
}

} // namespace
