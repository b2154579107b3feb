/*
 * Tests the reset flow without a controller: the status text for a result code, and the refusal to
 * send when the chosen row is absent or not connected.
 */
#include "admin/ResetControllerFlow.h"
#include "base/Lang.h"
#include "base/TextNumbers.h"
#include "core/CommonDatas.h"
#include "protocol/LanCommand.h"

#include "support/ManagedLinks.h"

#include <gtest/gtest.h>

namespace {

TEST(ResetControllerFlowTest, ResultCodesChooseTheStatusText) {
    EXPECT_EQ(TResetControllerFlow::ResultText(OK), 195);
    EXPECT_EQ(TResetControllerFlow::ResultText(ERROR_NO_COMMAND), 196);
}

TEST(ResetControllerFlowTest, NothingIsSentWithoutAConnectedController) {
    ASSERT_TRUE(Lang.LoadLangFromRes("EN"));
    const TOwnLinkManager links;
    Tcontroller gone;
    gone.Id = {ConTypeUSB, "COM5", 1};
    gone.alias = "mill";
    LinkManager().AppendRow(gone);
    TResetControllerFlow flow;
    int answers = 0;
    // Only row 0 exists, so it alone gets the text that ends in the controller's alias. The other
    // two ask the operator to choose. The completion must stay uncalled, because a refused request
    // has no outcome to report.
    for (int row : {-1, 0, 1}) {
        flow.Choose(row);
        EXPECT_FALSE(flow.Reset([&](const TRequestOutcome&) { ++answers; })) << row;
        EXPECT_EQ(flow.Unreachable(), row == 0
                                          ? Lang.GetLangAddF(TextNotConnectedNothingSent) + " mill"
                                          : Lang.GetLangAddF(TextChooseController))
            << row;
    }
    EXPECT_FALSE(flow.Waiting());
    EXPECT_EQ(answers, 0);
}

} // namespace
