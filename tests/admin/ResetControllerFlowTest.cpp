#include "admin/ResetControllerFlow.h"
#include "core/CommonDatas.h"
#include "link/LanCommand.h"

#include <gtest/gtest.h>

namespace {

TEST(ResetControllerFlowTest, ResultCodesChooseTheStatusText) {
    EXPECT_EQ(TResetControllerFlow::ResultText(OK), 195);
    EXPECT_EQ(TResetControllerFlow::ResultText(ERROR_NO_COMMAND), 196);
}

TEST(ResetControllerFlowTest, NothingIsSentWithoutAConnectedController) {
    ArrayControllers.Clear();
    ArrayControllers.Append(Tcontroller{});
    TResetControllerFlow flow;
    for (int row : {-1, 0, 1}) {
        flow.Choose(row);
        EXPECT_FALSE(flow.Reset()) << row;
    }
    EXPECT_FALSE(flow.Waiting());
    ArrayControllers.Clear();
}

} // namespace
