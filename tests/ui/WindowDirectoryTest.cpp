/*
 * Checks what the process-wide window directory answers and in which order
 * RenewControllerListWindows reaches open windows. A recording directory registers itself while it
 * lives, so a test's scopes decide which directory WindowDirectory() consults. The tests then read
 * back IsOpen or the recorded calls.
 */
#include "ui/WindowDirectory.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

namespace {

// A directory of the windows a test calls open; it records each list renew.
class TRecordingDirectory final : public IWindowDirectory {
public:
    explicit TRecordingDirectory(std::set<TWindowId> open) : FOpen(std::move(open)) {
        SetWindowDirectory(this);
    }
    // Sets null, not the directory registered before, so two of these must not overlap.
    ~TRecordingDirectory() override { SetWindowDirectory(nullptr); }

    bool IsOpen(TWindowId window) const override { return FOpen.count(window) != 0; }
    void RenewControllersList(TWindowId window) override { Renewed.push_back(window); }

    std::vector<TWindowId> Renewed;

private:
    std::set<TWindowId> FOpen;
};

} // namespace

TEST(WindowDirectory, WithoutOneNoWindowIsOpenAndNothingIsRenewed) {
    EXPECT_FALSE(WindowDirectory().IsOpen(TWindowId::Main));
    EXPECT_FALSE(WindowDirectory().IsOpen(TWindowId::ChangeLAN));
    // Nothing records here: the call only has to return without a directory.
    RenewControllerListWindows();
    {
        TRecordingDirectory directory({TWindowId::Log});
        EXPECT_TRUE(WindowDirectory().IsOpen(TWindowId::Log));
    }
    EXPECT_FALSE(WindowDirectory().IsOpen(TWindowId::Log)) << "gone with its owner";
}

TEST(WindowDirectory, TheOpenWindowsThatListControllersRenewInTheirOrder) {
    {
        // Seven are open but five are expected, as Log and Main must be skipped. The set drops the
        // order written here, so the recorded order comes from RenewControllerListWindows.
        TRecordingDirectory directory({TWindowId::SetPassword, TWindowId::Log, TWindowId::ChangeLAN,
                                       TWindowId::DirectControl, TWindowId::ControllerParameters,
                                       TWindowId::Main, TWindowId::ControllersList});
        RenewControllerListWindows();
        const std::vector<TWindowId> order = {TWindowId::ControllerParameters,
                                              TWindowId::DirectControl, TWindowId::ControllersList,
                                              TWindowId::ChangeLAN, TWindowId::SetPassword};
        EXPECT_EQ(directory.Renewed, order);
    }
    // The block above has ended, so its destructor cannot clear this registration.
    TRecordingDirectory all({TWindowId::ConnectNewDevice, TWindowId::ControllerParameters,
                             TWindowId::ProgramLoad, TWindowId::DirectControl,
                             TWindowId::ControllersList, TWindowId::ChangeLAN,
                             TWindowId::ResetController, TWindowId::SetPassword});
    RenewControllerListWindows();
    // ConnectNewDevice, ProgramLoad and ResetController join as second, third and seventh; the
    // other five keep their relative order.
    const std::vector<TWindowId> every = {
        TWindowId::ControllerParameters, TWindowId::ConnectNewDevice, TWindowId::ProgramLoad,
        TWindowId::DirectControl,        TWindowId::ControllersList,  TWindowId::ChangeLAN,
        TWindowId::ResetController,      TWindowId::SetPassword};
    EXPECT_EQ(all.Renewed, every);
}
