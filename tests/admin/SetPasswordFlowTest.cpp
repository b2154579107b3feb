#include "admin/SetPasswordFlow.h"
#include "base/Lang.h"
#include "protocol/LanCommand.h"

#include <gtest/gtest.h>

namespace {

TEST(SetPasswordFlowTest, TheEntryIsNormalisedAndNothingIsSentWithoutAConnectedController) {
    ArrayControllers.Clear();
    Tcontroller gone;
    gone.Id = {ConTypeUSB, "COM5", 1};
    ArrayControllers.Append(gone);
    TSetPasswordFlow flow;
    // A row the registry does not have names no controller.
    const struct {
        int row;
        TSetPasswordFlow::TChange change;
    } cases[] = {{-1, TSetPasswordFlow::TChange::NoController},
                 {0, TSetPasswordFlow::TChange::NotSent},
                 {1, TSetPasswordFlow::TChange::NoController}};
    int answers = 0;
    for (const auto& c : cases) {
        flow.SetNewControllerNumber(c.row);
        std::string typed = "12.34.56";
        EXPECT_EQ(flow.Change(typed, [&](const TRequestOutcome&) { ++answers; }), c.change)
            << c.row;
        EXPECT_EQ(typed, "0000000000123456");
    }
    EXPECT_FALSE(flow.Waiting());
    EXPECT_EQ(answers, 0);
    ArrayControllers.Clear();
}

TEST(SetPasswordFlowTest, TheFieldTurnsWhiteAfterTheFirstSuccess) {
    TSetPasswordFlow flow;
    EXPECT_TRUE(flow.FieldGrey());
    EXPECT_EQ(flow.ShowCommandResult(ERROR_ACCESS), 199);
    EXPECT_TRUE(flow.FieldGrey());
    EXPECT_EQ(flow.ShowCommandResult(OK), 198);
    EXPECT_FALSE(flow.FieldGrey());
    EXPECT_TRUE(flow.Changed());
    EXPECT_EQ(flow.ShowCommandResult(ERROR_ACCESS), 199);
    EXPECT_FALSE(flow.FieldGrey()) << "stays white for the window's life";
}

TEST(SetPasswordFlowTest, TheListChoosesTheFirstControllerWhenNoneWasChosen) {
    ArrayControllers.Clear();
    for (std::uint32_t serial : {1u, 2u}) {
        Tcontroller row;
        row.Id = {ConTypeUSB, "COM" + std::to_string(serial), serial};
        ArrayControllers.Append(row);
    }
    TSetPasswordFlow flow;
    EXPECT_EQ(flow.RowToSelect(0), -1);
    EXPECT_EQ(flow.ControllerNumber(), -1);
    EXPECT_EQ(flow.RowToSelect(2), 0);
    EXPECT_EQ(flow.ControllerNumber(), 0);
    flow.SetNewControllerNumber(1);
    EXPECT_EQ(flow.RowToSelect(2), 1);
    ArrayControllers.Clear();
}

TEST(SetPasswordFlowTest, DisconnectedControllersAreMarkedAfterTheFirstFilling) {
    ASSERT_TRUE(Lang.LoadLangFromRes("EN"));
    Tcontroller on;
    on.ConType = ConTypeEthernet;
    on.alias = "A";
    Tcontroller off;
    off.alias = "B";
    EXPECT_EQ(SetPasswordControllerItems({on, off}, false), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(SetPasswordControllerItems({on, off}, true),
              (std::vector<std::string>{"A", "Disconnected  B"}));
}

} // namespace
