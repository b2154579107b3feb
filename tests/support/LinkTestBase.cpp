/*
 * Builds the station runtime around the test's UI thread before each test and takes it down
 * afterwards. Set-up shortens the global timings through the runtime's settings hook, and
 * tear-down puts the defaults back, since those globals outlive the fixture. The log helpers scan
 * the shared event log, which set-up clears so that lines of an earlier test don't match.
 */
#include "support/LinkTestBase.h"

#include "link/EventLog.h"
#include "link/LinkManager.h"
#include "link/Log.h"
#include "support/ManagedLinks.h"

using namespace std::chrono_literals;

void TLinkTestBase::SetUp() {
    TStationRuntimeParts parts;
    parts.UiThread = &ui;
    parts.ReadSettings = [](TCommonDatas&) {
        SocketReadDelay = FastMs;
        SocketResponseTime = FastMs;
        // Three times the base delay: 120 ms where FastMs is 40, 450 ms where it is 150.
        LanCommandHandlingTime = 3 * FastMs;
    };
    runtime = std::make_unique<TStationRuntime>(std::move(parts));
    LinkManager().OnControllerListsChanged = [this] { notices.Record("renew"); };
    EventLog().Clear();
}

void TLinkTestBase::TearDown() {
    runtime->StopLinks();
    for (const auto& link : made) {
        link->DoCloseSocket();
        // An expectation rather than an assertion, so one link that fails to finish doesn't keep
        // the rest of the tear-down from running.
        EXPECT_TRUE(link->WaitFinished(3s));
    }
    made.clear();
    ui.Run([] {}); // let posted work finish before the shared objects go
    runtime.reset();
    PollsSuspended = false;
    SocketReadDelay = DefaultTimingMs;
    SocketResponseTime = DefaultTimingMs;
    LanCommandHandlingTime = DefaultTimingMs;
    LeastRequestGap = DefaultLeastRequestGapMs;
}

int TLinkTestBase::Register(const std::shared_ptr<TControllerLink>& link, std::uint8_t conType,
                            bool poll) {
    return ListLink(ui, link, conType, poll);
}

bool TLinkTestBase::Logged(const std::string& message, const std::string& sender) {
    bool found = false;
    EventLog().Read(
        0, EventLog().End(), [&](std::uint64_t, const TLogLine& line, std::string_view lineSender) {
            found = found || (line.Message == message && (sender.empty() || lineSender == sender));
        });
    return found;
}

bool TLinkTestBase::Logged(const std::string& message, const std::string& sender, int status) {
    bool found = false;
    EventLog().Read(
        0, EventLog().End(), [&](std::uint64_t, const TLogLine& line, std::string_view lineSender) {
            // Here an empty sender matches only lines whose sender is empty; the overload without
            // a status takes it as any sender.
            found =
                found || (line.Message == message && lineSender == sender && line.Status == status);
        });
    return found;
}
