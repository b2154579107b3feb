#include "CtlWindows.h"

#include "base/Lang.h"
#include "link/Reply.h"

namespace {

// Whatever a controller sends, the client keeps a bounded record of it.
constexpr std::size_t MaxKept = 64;

template <typename T> void KeepBounded(std::vector<T>& list, T value) {
    if (list.size() >= MaxKept)
        list.erase(list.begin());
    list.push_back(std::move(value));
}

bool IsByteDump(const std::string& message) {
    return message.starts_with("send[") || message.starts_with("Read[");
}

} // namespace

bool PollingStopped(const TControllerLink& link) {
    return link.SocketAction() == SocketActionWait &&
           link.SocketActionMode() == SocketActionModeWait;
}

TCtlState ReadLinkState(const TControllerLink& link) {
    TCtlState state;
    state.StatusWord = link.powerStep_Status_Structure();
    state.StatusReceived = link.PowerStep_Status_Received();
    state.StateInputs = link.StateInputs();
    state.MaskInputs = link.MaskInputs();
    state.WaitInputs = link.WaitInputs();
    state.Speed = link.CurrentSpeed();
    state.MinSpeed = link.CurrentMinSpeed();
    state.SpeedText = CurrentSpeedText(state.Speed, state.MinSpeed, state.StatusWord);
    state.AbsolutPosition = link.AbsolutPosition();
    state.ElPositionSteps = link.ElPositionSteps();
    state.ElPositionMicrosteps = link.ElPositionMicrosteps();
    state.Relay = link.RelayStatus();
    return state;
}

void TCtlWindows::Attach(std::shared_ptr<TControllerLink> link) {
    std::lock_guard guard(FLock);
    FLink = std::move(link);
}

void TCtlWindows::Detach() {
    std::lock_guard guard(FLock);
    FLink.reset();
}

bool TCtlWindows::IsOpen(TWindowId window) const {
    switch (window) {
    case TWindowId::ConnectNewDevice:
    case TWindowId::ProgramLoad:
    case TWindowId::DirectControl:
    case TWindowId::ChangeLAN:
    case TWindowId::ResetController:
    case TWindowId::SetPassword:
        return true;
    default:
        // Not the controller parameters window: while it is open, status
        // words and results would go to it alone.
        return false;
    }
}

bool TCtlWindows::InExchange() const {
    // Every report comes on the link thread, so the mode read here is the
    // pass that made it.
    return FExchangeOpen && FLink && FLink->SocketActionMode() == SocketActionModeWrite;
}

void TCtlWindows::Touch() {
    // The link forgets the last result when it takes the request, so a result
    // stored since is the reply's own; a malformed reply stores none.
    if (InExchange() && FLink->LastExecutedCMD_Type() != 0)
        FExchange.ResultCode = FLink->ERROR_OR_COMMAND();
    FChanged.notify_all();
}

void TCtlWindows::WMAuthorization(int textNumber) {
    std::lock_guard guard(FLock);
    KeepBounded(FAuthorizationTexts, textNumber);
    if (InExchange())
        KeepBounded(FExchange.AuthorizationTexts, textNumber);
    Touch();
}

void TCtlWindows::PrintMessage(const std::string& text) {
    std::lock_guard guard(FLock);
    KeepBounded(FConnectMessages, text);
    Touch();
}

void TCtlWindows::WMPowerStepStatus(TWindowId, std::uint16_t, int) {
    std::lock_guard guard(FLock);
    Touch();
}

void TCtlWindows::WMHandleCommandResult(TWindowId, std::uint8_t code, std::uint32_t) {
    std::lock_guard guard(FLock);
    if (InExchange())
        FExchange.ShownResult = code;
    Touch();
}

void TCtlWindows::SetMirrorText(TWindowId, TMirrorField, const std::string&) {
    std::lock_guard guard(FLock);
    Touch();
}

void TCtlWindows::ShowInputsStatus(TWindowId window, std::uint8_t, std::uint8_t, std::uint8_t) {
    if (window != TWindowId::ProgramLoad)
        return; // the same values go to both windows; count them once
    std::lock_guard guard(FLock);
    Touch();
}

void TCtlWindows::ShowRelayStatus(TWindowId window, int, bool) {
    // The relay is the last poll of a cycle; the link serves the program
    // window first, so its call marks the end of the cycle once.
    if (window != TWindowId::ProgramLoad)
        return;
    std::lock_guard guard(FLock);
    if (FLink)
        FLastState = ReadLinkState(*FLink);
    ++FCycles;
    FPollFailed = false;
    Touch();
}

void TCtlWindows::ShowReadedCommand(const std::array<std::uint8_t, 4>& word) {
    std::lock_guard guard(FLock);
    if (InExchange() && FExchange.ProgramWords.size() < MaxProgramWords)
        FExchange.ProgramWords.push_back(word[0] | (static_cast<std::uint32_t>(word[1]) << 8) |
                                         (static_cast<std::uint32_t>(word[2]) << 16) |
                                         (static_cast<std::uint32_t>(word[3]) << 24));
    Touch();
}

void TCtlWindows::UpdateLanParameters(const TLanArray& block) {
    std::lock_guard guard(FLock);
    if (InExchange())
        FExchange.LanBlock = block;
    Touch();
}

void TCtlWindows::GetMotorParameters() {
    std::lock_guard guard(FLock);
    Touch();
}

void TCtlWindows::RenewControllersList(TWindowId) {}

void TCtlWindows::OnLogLine(const TLogLine& line, std::string_view) {
    std::lock_guard guard(FLock);
    // The dump of the request goes out before any answer: it says nothing
    // about the reply.
    if (line.Message.starts_with("send["))
        return;
    // The link's own follow-up to a rejected reply: the rejection itself was
    // the line before, and is the reason to give.
    if (line.Message.starts_with(PollingStoppedText)) {
        Touch();
        return;
    }
    if (!IsByteDump(line.Message)) {
        // The colour of a rejection differs between the two links; its text
        // does not.
        if (InExchange())
            KeepBounded(FExchange.ReplyLines, line.Message);
        else if (FLink && FLink->SocketActionMode() == SocketActionModeGetState) {
            FLastPollLine = line.Message;
            if (line.Message == Lang.GetLangAddF(TextReceivedDataLengthError))
                FPollFailed = true;
        }
    }
    Touch();
}

std::vector<int> TCtlWindows::AuthorizationTexts() const {
    std::lock_guard guard(FLock);
    return FAuthorizationTexts;
}

std::vector<std::string> TCtlWindows::ConnectMessages() const {
    std::lock_guard guard(FLock);
    return FConnectMessages;
}

void TCtlWindows::BeginExchange() {
    std::lock_guard guard(FLock);
    FExchange = {};
    FExchangeOpen = true;
}

TCtlExchange TCtlWindows::WaitExchange(TClock::time_point deadline) {
    std::unique_lock lock(FLock);
    const auto finished = [this] {
        if (!FLink)
            return true;
        // A link that is told to end still carries out the reply in hand;
        // once its thread has ended, it has reported all it will.
        if (FLink->Terminated()) {
            FExchange.LinkEnded = true;
            return FLink->WaitFinished(std::chrono::milliseconds(0));
        }
        // The hand-over keeps the action at Write until the thread has taken
        // the frame and handled its reply; the mode leaves Write only when the
        // thread starts its next pass, after everything the reply caused.
        if (FLink->SocketAction() != SocketActionWrite &&
            FLink->SocketActionMode() != SocketActionModeWrite) {
            FExchange.Completed = true;
            return true;
        }
        return false;
    };
    // Woken by every report of the link; the short slice also sees a link
    // that went quiet (a reply that stops polling reports nothing more).
    while (!finished()) {
        const auto now = TClock::now();
        if (now >= deadline)
            break;
        FChanged.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(2)));
    }
    FExchangeOpen = false;
    return FExchange;
}

std::uint64_t TCtlWindows::Cycles() const {
    std::lock_guard guard(FLock);
    return FCycles;
}

std::optional<TCtlState> TCtlWindows::WaitCycle(std::uint64_t& seen, TClock::time_point deadline) {
    std::unique_lock lock(FLock);
    while (FCycles <= seen) {
        if (!FLink || FLink->Terminated() || PollingStopped(*FLink))
            return std::nullopt;
        const auto now = TClock::now();
        if (now >= deadline)
            return std::nullopt;
        FChanged.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(10)));
    }
    seen = FCycles;
    return FLastState;
}

bool TCtlWindows::PollFailedSinceCycle() const {
    std::lock_guard guard(FLock);
    return FPollFailed;
}

std::string TCtlWindows::LastPollLine() const {
    std::lock_guard guard(FLock);
    return FLastPollLine;
}

bool TCtlWindows::WaitFor(const std::function<bool()>& condition, TClock::time_point deadline) {
    // The condition may ask this directory itself, so it runs unlocked; a
    // report that slips in between is seen after one short slice at most.
    for (;;) {
        if (condition())
            return true;
        const auto now = TClock::now();
        if (now >= deadline)
            return condition();
        std::unique_lock lock(FLock);
        FChanged.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(2)));
    }
}
