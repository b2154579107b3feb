#pragma once

#include "ui/WindowDirectory.h"
#include "link/ControllerLink.h"
#include "link/EventLog.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The controller's state after one complete poll cycle, copied on the link
// thread as the cycle ends.
struct TCtlState {
    std::uint16_t StatusWord = 0;
    bool StatusReceived = false;
    std::uint8_t StateInputs = 0;
    std::uint8_t MaskInputs = 0;
    std::uint8_t WaitInputs = 0;
    std::int32_t Speed = 0;
    std::int32_t MinSpeed = 0;
    std::string SpeedText;
    std::int32_t AbsolutPosition = 0;
    std::int32_t ElPositionSteps = 0;
    std::int32_t ElPositionMicrosteps = 0;
    bool Relay = false;

    bool operator==(const TCtlState&) const = default;
};

TCtlState ReadLinkState(const TControllerLink& link);

// What one request brought back: only what the link reported while it sent
// that request and handled its reply (its Write pass), never what a poll or
// an earlier reply left behind.
struct TCtlExchange {
    bool Completed = false;                  // the link handled the reply (or found none)
    bool LinkEnded = false;                  // the link thread stopped (connection lost)
    std::optional<std::uint8_t> ShownResult; // $0402 to the waiting window
    std::optional<std::uint8_t> ResultCode;  // result code of the reply, however delivered
    std::vector<int> AuthorizationTexts;     // $0400 texts
    std::vector<std::string> ReplyLines;     // the link's log lines, byte dumps aside
    std::vector<std::uint32_t> ProgramWords; // read-back words, in order
    std::optional<TLanArray> LanBlock;
};

// The command-line client's window directory: it treats the windows a
// request reports to as open and turns what the link hands them into values
// the commands wait for. Every call comes on the link thread (no UI thread is
// installed); the main thread waits with deadlines.
class TCtlWindows final : public IWindowDirectory {
public:
    using TClock = std::chrono::steady_clock;

    void Attach(std::shared_ptr<TControllerLink> link);
    void Detach();

    bool IsOpen(TWindowId window) const override;
    void WMAuthorization(int textNumber) override;
    void PrintMessage(const std::string& text) override;
    void WMPowerStepStatus(TWindowId window, std::uint16_t status, int row) override;
    void WMHandleCommandResult(TWindowId window, std::uint8_t code,
                               std::uint32_t argument) override;
    void SetMirrorText(TWindowId window, TMirrorField field, const std::string& text) override;
    void ShowInputsStatus(TWindowId window, std::uint8_t mask, std::uint8_t wait,
                          std::uint8_t state) override;
    void ShowRelayStatus(TWindowId window, int linkIndex, bool on) override;
    void ShowReadedCommand(const std::array<std::uint8_t, 4>& word) override;
    void UpdateLanParameters(const TLanArray& block) override;
    void GetMotorParameters() override;
    void RenewControllersList(TWindowId window) override;

    // Fed by the event log's listener.
    void OnLogLine(const TLogLine& line, std::string_view sender);

    // $0400 verdicts and connect-box messages seen so far.
    std::vector<int> AuthorizationTexts() const;
    std::vector<std::string> ConnectMessages() const;

    // Call right after handing a request to the link.
    void BeginExchange();
    // Waits until the link has handled the reply to that request (it has
    // taken the frame, handled the answer and moved on), the link ended, or
    // the deadline passed.
    TCtlExchange WaitExchange(TClock::time_point deadline);

    // Complete poll cycles seen so far, and the state after the last one.
    std::uint64_t Cycles() const;
    // Waits until more than `seen` cycles have completed; the state after the
    // newest, or nothing at the deadline, when the link ended or when it
    // stopped polling.
    std::optional<TCtlState> WaitCycle(std::uint64_t& seen, TClock::time_point deadline);
    // Whether a poll went without a usable answer since the last complete
    // cycle, and the link's last log line about a poll's answer.
    bool PollFailedSinceCycle() const;
    std::string LastPollLine() const;

    // Waits for a condition, woken by anything the link reports; the
    // condition runs without the directory's lock.
    bool WaitFor(const std::function<bool()>& condition, TClock::time_point deadline);

    // Largest read-back the client keeps: what one frame can carry.
    static constexpr std::size_t MaxProgramWords = 0xFFFF / 4;

private:
    // Whether what the link reports now belongs to the open exchange: the
    // link is in the Write pass of its request; FLock held.
    bool InExchange() const;
    // Notes what the link is doing while an exchange is open; FLock held.
    void Touch();

    mutable std::mutex FLock;
    std::condition_variable FChanged;
    std::shared_ptr<TControllerLink> FLink;
    std::vector<int> FAuthorizationTexts;
    std::vector<std::string> FConnectMessages;
    bool FExchangeOpen = false;
    TCtlExchange FExchange;
    std::uint64_t FCycles = 0;
    TCtlState FLastState;
    bool FPollFailed = false;
    std::string FLastPollLine;
};

// The link polls no more: its thread idles with no request waiting.
bool PollingStopped(const TControllerLink& link);
