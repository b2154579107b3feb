#pragma once

#include "app/StationRuntime.h"
#include "core/CommonDatas.h"
#include "link/ControllerLink.h"
#include "support/RecordingNotices.h"
#include "support/TestUiThread.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// What every link test needs: the station's runtime with short timings, a UI
// thread of the test's own and a recorder of what the links tell. Links put in
// `made` are closed and awaited at the end.
class TLinkTestBase : public ::testing::Test {
protected:
#ifdef _WIN32
    // Under Wine every socket call passes through its server, and a loaded
    // machine delays a reply by more than the 40 ms that suffice on Linux.
    static constexpr int FastMs = 150;
#else
    static constexpr int FastMs = 40;
#endif

    void SetUp() override;
    void TearDown() override;

    // Enters the link into the controller registry and starts its polls.
    int Register(const std::shared_ptr<TControllerLink>& link, std::uint8_t conType, bool poll);
    // Whether a log line with this message (and sender, when given) was written.
    static bool Logged(const std::string& message, const std::string& sender = {});
    static bool Logged(const std::string& message, const std::string& sender, int status);

    TTestUiThread ui;
    TRecordingNotices notices;
    std::unique_ptr<TStationRuntime> runtime;
    std::vector<std::shared_ptr<TControllerLink>> made;
};
