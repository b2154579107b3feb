#include "support/LinkTestBase.h"

#include "base/Lang.h"
#include "link/EventLog.h"
#include "link/Log.h"

using namespace std::chrono_literals;

void TLinkTestBase::SetUp() {
    CommonDatas = std::make_unique<TCommonDatas>(); // sets the timing defaults
    SocketReadDelay = FastMs;
    SocketResponseTime = FastMs;
    LanCommandHandlingTime = 3 * FastMs;
    SetControllerLinks(&links);
    EventLog().Clear();
    Lang.LoadLangFromRes("EN");
    windows.Open(TWindowId::ConnectNewDevice);
}

void TLinkTestBase::TearDown() {
    CloseAllLinks(3s);
    for (const auto& link : made) {
        link->DoCloseSocket();
        EXPECT_TRUE(link->WaitFinished(3s));
    }
    made.clear();
    ui.Run([] {}); // let posted work finish before the shared objects go
    ArrayEthernet.Clear();
    ArrayUSB.Clear();
    ArrayControllers.Clear();
    SetControllerLinks(nullptr);
    CommonDatas.reset();
    PollsSuspended = false;
    SocketReadDelay = DefaultTimingMs;
    SocketResponseTime = DefaultTimingMs;
    LanCommandHandlingTime = DefaultTimingMs;
}

int TLinkTestBase::Register(const std::shared_ptr<TControllerLink>& link, std::uint8_t conType,
                            bool poll) {
    Tcontroller row;
    row.ConType = conType;
    row.ConNum = link->ObjectIndex();
    row.alias = "bench";
    const int index = static_cast<int>(ArrayControllers.AddController(row));
    link->ControllersArrayIndex = index;
    link->AskedStatus = poll;
    link->AskedAllData = false;
    if (poll)
        link->SetSocketAction(SocketActionGetState);
    return index;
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
            found =
                found || (line.Message == message && lineSender == sender && line.Status == status);
        });
    return found;
}
