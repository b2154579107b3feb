#include "admin/ResetControllerFlow.h"
#include "core/CommonDatas.h"
#include "protocol/LanCommand.h"

#include <gtest/gtest.h>

namespace {

TEST(ResetControllerFlowTest, ResultCodesChooseTheStatusText) {
    EXPECT_EQ(TResetControllerFlow::ResultText(OK), 195);
    EXPECT_EQ(TResetControllerFlow::ResultText(ERROR_NO_COMMAND), 196);
}

TEST(ResetControllerFlowTest, NothingIsSentWithoutAConnectedController) {
    ArrayControllers.Clear();
    Tcontroller gone;
    gone.Id = {ConTypeUSB, "COM5", 1};
    ArrayControllers.Append(gone);
    TResetControllerFlow flow;
    int answers = 0;
    for (int row : {-1, 0, 1}) {
        flow.Choose(row);
        EXPECT_FALSE(flow.Reset([&](const TRequestOutcome&) { ++answers; })) << row;
    }
    EXPECT_FALSE(flow.Waiting());
    EXPECT_EQ(answers, 0);
    ArrayControllers.Clear();
}

} // namespace
