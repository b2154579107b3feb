/*
 * Tests the password flow without a controller: when a change is refused and why, how the field's
 * colour follows the results, which row the list selects, and how its items are written. The flow
 * remembers the controller behind the chosen row as well as the row number, and the tests reach
 * that by replacing a row after it was chosen.
 */
#include "admin/SetPasswordFlow.h"
#include "base/Lang.h"
#include "base/TextNumbers.h"
#include "protocol/LanCommand.h"

#include "support/ManagedLinks.h"

#include <gtest/gtest.h>

namespace {

// Without a connected controller nothing is sent, and the operator is told
// why: none chosen, its row gone to another, or not connected, by name.
TEST(SetPasswordFlowTest, NothingIsSentWithoutAConnectedControllerAndTheWindowSaysWhy) {
    ASSERT_TRUE(Lang.LoadLangFromRes("EN"));
    const TOwnLinkManager links;
    Tcontroller disconnected;
    disconnected.Id = {ConTypeUSB, "COM5", 1};
    disconnected.alias = "mill";
    LinkManager().AppendRow(disconnected);
    TSetPasswordFlow flow;
    const struct {
        int row;
        std::string why;
    } cases[] = {{-1, Lang.GetLangAddF(TextChooseController)},
                 {0, Lang.GetLangAddF(TextNotConnectedNothingSent) + " mill"},
                 {1, Lang.GetLangAddF(TextChooseController)}};
    int answers = 0;
    for (const auto& c : cases) {
        flow.SetNewControllerNumber(c.row);
        const auto change = flow.Change("1234", "1234", [&](const TRequestOutcome&) { ++answers; });
        EXPECT_FALSE(change.Sent) << c.row;
        EXPECT_EQ(change.Why, c.why) << c.row;
    }
    // A chosen controller whose row another one took.
    flow.SetNewControllerNumber(0);
    // The row keeps its type and address, and only the serial changes. That is enough to make it
    // another controller, so the choice counts as gone instead of passing to the newcomer.
    Tcontroller taken = *LinkManager().Row(0);
    taken.Id.Serial = 9;
    LinkManager().SetRow(0, taken);
    EXPECT_TRUE(flow.Gone());
    EXPECT_EQ(flow.Change("1234", "1234", {}).Why, Lang.GetLangAddF(TextControllerGone));
    EXPECT_FALSE(flow.Waiting());
    EXPECT_EQ(answers, 0);
}

TEST(SetPasswordFlowTest, TheFieldTurnsWhiteAfterTheFirstSuccess) {
    TSetPasswordFlow flow;
    EXPECT_TRUE(flow.FieldGrey());
    // A failure before any success leaves the field grey. After the first OK a later failure still
    // changes the status text, but no longer the colour.
    EXPECT_EQ(flow.ShowCommandResult(ERROR_ACCESS), 199);
    EXPECT_TRUE(flow.FieldGrey());
    EXPECT_EQ(flow.ShowCommandResult(OK), 198);
    EXPECT_FALSE(flow.FieldGrey());
    EXPECT_TRUE(flow.Changed());
    EXPECT_EQ(flow.ShowCommandResult(ERROR_ACCESS), 199);
    EXPECT_FALSE(flow.FieldGrey()) << "stays white for the window's life";
}

TEST(SetPasswordFlowTest, TheListChoosesTheFirstControllerWhenNoneWasChosen) {
    const TOwnLinkManager links;
    for (std::uint32_t serial : {1u, 2u}) {
        Tcontroller row;
        row.Id = {ConTypeUSB, "COM" + std::to_string(serial), serial};
        LinkManager().AppendRow(row);
    }
    TSetPasswordFlow flow;
    // The argument is the number of rows in the list. With none, the answer is -1 and nothing is
    // chosen.
    EXPECT_EQ(flow.RowToSelect(0), -1);
    EXPECT_EQ(flow.ControllerNumber(), -1);
    // Asking has a side effect: row 0 is stored as the choice, as ControllerNumber shows next. A
    // choice made explicitly is returned unchanged.
    EXPECT_EQ(flow.RowToSelect(2), 0);
    EXPECT_EQ(flow.ControllerNumber(), 0);
    flow.SetNewControllerNumber(1);
    EXPECT_EQ(flow.RowToSelect(2), 1);
}

TEST(SetPasswordFlowTest, DisconnectedControllersAreMarkedAfterTheFirstFilling) {
    ASSERT_TRUE(Lang.LoadLangFromRes("EN"));
    Tcontroller on;
    // The connection type alone tells the two apart: the second controller keeps its default and
    // counts as disconnected.
    on.ConType = ConTypeEthernet;
    on.alias = "A";
    Tcontroller off;
    off.alias = "B";
    // The flag is false for the first filling, which lists bare aliases even for a disconnected
    // controller.
    EXPECT_EQ(SetPasswordControllerItems({on, off}, false), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(SetPasswordControllerItems({on, off}, true),
              (std::vector<std::string>{"A", "Disconnected  B"}));
}

} // namespace
