#pragma once

#include "base/LanParameters.h"
#include "core/ControllerId.h"
#include "link/LinkMirror.h"
#include "link/LinkNotices.h"
#include "link/LinkRequest.h"
#include "link/Readout.h"
#include "protocol/CommandCodes.h"
#include "protocol/LanCommand.h"
#include "protocol/Reply.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// What the link thread is to do next, and what it is doing.
inline constexpr std::uint8_t SocketActionWait = 0;
inline constexpr std::uint8_t SocketActionConnect = 1;
inline constexpr std::uint8_t SocketActionWrite = 3;
inline constexpr std::uint8_t SocketActionGetState = 4;
inline constexpr std::uint8_t SocketActionModeWait = 0;
inline constexpr std::uint8_t SocketActionModeConnect = 1;
inline constexpr std::uint8_t SocketActionModeWrite = 3;
inline constexpr std::uint8_t SocketActionModeGetState = 4;

// The start of the line a link logs when a reply it cannot use stops its
// polling for one cycle; the reply's own line comes before it.
inline constexpr std::string_view PollingStoppedText = "polling stopped: ";

// Set by the controller parameters window while it is open: every link then
// skips its status polls, so the window's own exchanges meet no poll.
extern std::atomic<bool> PollsSuspended;

// The link to one controller: a worker thread that connects, authorises,
// sends the requests callers put on its queue, polls the controller's state
// while nothing else is to be done, and hands the replies to its mirror of
// that state (TLinkMirror). The transport (TCP or serial) is the business of
// the two subclasses.
//
// A caller puts a request on the queue with a completion; the completion is
// posted to the UI thread exactly once with the request's outcome. A reply
// is the answer to the request whose identification it carries; one that
// matches nothing under way is logged and dropped. State changes go out as
// notices (LinkNotices) to whoever subscribes. The link knows no window.
//
// Ownership: the link manager holds links through shared pointers, and a
// running link thread holds one to its own link, so a link is freed only
// after its thread has ended and nobody else refers to it. The link never
// touches the manager's list: its end is a call posted to the UI thread.
//
// Threads: the link thread runs Execute and everything it calls. Callers use
// the request operations, SocketConnect, SetSocketAction, Terminate and the
// mirror getters from the UI thread; the queue is guarded by a lock,
// everything else shared is atomic.
class TControllerLink : public std::enable_shared_from_this<TControllerLink> {
public:
    TControllerLink(const TControllerLink&) = delete;
    TControllerLink& operator=(const TControllerLink&) = delete;
    virtual ~TControllerLink() = default;

    // How many requests may wait on a link by default.
    static constexpr std::size_t DefaultQueueLimit = 64;

    // --- connection, called by the link manager ---
    // Opens the transport on the link's thread; `connected` hears on the UI
    // thread whether it could.
    void SocketConnect(std::function<void(bool connected)> connected = {});
    // Told once, on the UI thread, after the thread has ended: `lostWhy` says
    // why when the link found itself lost, and is empty when it was closed.
    using TEndHandler = std::function<void(const std::shared_ptr<TControllerLink>& link,
                                           const std::string& lostWhy)>;
    void OnEnd(TEndHandler handler);
    // Stops the thread and closes the transport; see the subclasses.
    virtual int DoCloseSocket() = 0;
    void ShutThread();
    void Terminate();
    bool Terminated() const { return FTerminated; }
    // Whether its thread was started: a link whose socket could not be made has none.
    bool Started() const { return FStarted; }
    // Waits until the thread has ended; false when the time ran out first.
    bool WaitFinished(std::chrono::milliseconds limit);

    // --- requests, each put on the queue with its completion ---
    // Each returns the request's number (never 0, unique in the process), or
    // 0 when nothing was queued; the completion still runs once, except for
    // the arguments refused below, which queue nothing and complete nothing.
    //
    // The authorisation with the link's password. Not connected: NotSent.
    // Throws EPasswordConversionError for a non-hexadecimal password.
    std::uint32_t SocketAuthorize(TRequestCompletion done = {});
    std::uint32_t SendCommand(TCOMMANDS_CMD_Type Command_Code, std::uint32_t CMD_Data,
                              TRequestCompletion done = {});
    // 0, and nothing queued, for a memory above 3, an empty program or one
    // longer than a program memory holds (ProgramMaxWords).
    std::uint32_t WriteProgram(std::uint8_t MemNum,
                               std::span<const std::uint32_t> ProgramWriteCMDArray,
                               TRequestCompletion done = {});
    // 0, and nothing queued, for a memory above 3.
    std::uint32_t ReadProgram(std::uint8_t MemNum, TRequestCompletion done = {});
    std::uint32_t ResetController(TRequestCompletion done = {});
    std::uint32_t GetLanParameters(TRequestCompletion done = {});
    std::uint32_t SetLanParameters(const TLanArray& LanArray, TRequestCompletion done = {});
    // Throws EPasswordConversionError when the password is not hexadecimal.
    std::uint32_t SetNewPassword(std::string_view NewPassword, TRequestCompletion done = {});
    // Requests waiting to go out (the one under way not counted).
    std::size_t QueuedRequests() const;
    void SetQueueLimit(std::size_t limit);

    // While requests wait, no other action replaces Write.
    void SetSocketAction(std::uint8_t val);
    std::uint8_t SocketAction() const { return FSocketAction; }
    std::uint8_t SocketActionMode() const { return FSocketActionMode; }

    // --- state and mirror, readable from any thread ---
    TLinkState State() const;
    bool SocketConnected() const { return FSocketConnected; }
    std::int8_t SocketAuthorized() const { return FSocketAuthorized; }
    std::uint8_t ProtocolVersion() const { return FMirror.ProtocolVersion(); }
    bool PowerStep_Status_Received() const { return FMirror.PowerStep_Status_Received(); }
    std::uint16_t powerStep_Status_Structure() const {
        return FMirror.powerStep_Status_Structure();
    }
    std::int32_t AbsolutPosition() const { return FMirror.AbsolutPosition(); }
    std::int32_t CurrentSpeed() const { return FMirror.CurrentSpeed(); }
    TZoltState MotorSettings() const { return FMirror.MotorSettings(); }
    // How current the mirror's polled values are at `now`, as far as the link
    // knows: lost or closed, its polling off or paused, and when a poll was
    // last answered.
    TReadout Readout(std::chrono::steady_clock::time_point now) const;
    int LastError() const { return FLastError; }

    const std::string& ControllerName() const { return FControllerName; }
    // The row's connection kind of this link.
    virtual std::uint8_t ConType() const = 0;
    // Who the controller is: the same for every link to the same address or port.
    const TControllerId& Identity() const { return FIdentity; }

    std::atomic<bool> AskedStatus{true};
    std::atomic<bool> AskedAllData{false};
    std::atomic<bool> AskedCommandsData{true};

protected:
    TControllerLink(std::string controllerName, std::string password, bool askedStatus);

    // Starts the thread; it keeps the link alive until it ends.
    void Start();

    // --- the transport, per subclass ---
    virtual TLinkKind Kind() const = 0;
    virtual std::uint8_t AuthorizeIdentification() const = 0;
    // SConnect / SOpenPort: 0 on success.
    virtual int ConnectTransport() = 0;
    // Puts one frame on the wire: the number of bytes written, -1 when it did
    // not go out.
    virtual int SWrite(const TLanCommand& frame) = 0;
    virtual int SRead(std::vector<std::uint8_t>& ReadBuf) = 0;
    // The bytes SWrite put on the wire, for the dump of a command exchange.
    virtual const std::vector<std::uint8_t>& SentBytes() const = 0;
    virtual void PollUnanswered() = 0;
    virtual void AfterPass() {}
    // Closes the transport when the thread ends.
    virtual void ReleaseTransport() = 0;

    // Runs the reply handler; the USB link serialises it across links.
    // `expected` is the identification of the request the reply answers.
    virtual TReplyDescription HandleReply(const std::vector<std::uint8_t>& buffer, int RCount,
                                          std::uint8_t expected);
    TReplyDescription CheckReadResult(const std::vector<std::uint8_t>& RBuffer, int RCount,
                                      std::uint8_t expected);

    // --- shared helpers for the subclasses ---
    void AddLogTextInt(std::string_view sender, std::string message, std::uint8_t status);
    void LogText(int textNumber, std::uint8_t status);
    void DumpBytes(std::string_view direction, const std::vector<std::uint8_t>& bytes,
                   bool wrapped);
    // A line for whoever is connecting this link.
    void PrintMessage(std::string text);
    void SetSocketAuthorized(std::int8_t value) { FSocketAuthorized = value; }
    const std::atomic<bool>& TerminatedFlag() const { return FTerminated; }
    void RecordSocketError(int error);
    // The link is lost: its thread ends, and its end tells why. Nothing when
    // the station is closing the link already.
    void DisconnectFromThread(const std::string& message);
    // The identity is set once, by the subclass's constructor.
    void SetIdentity(std::string address);
    // The identification of the request or poll under way: the one its reply
    // must carry. The link thread's alone.
    std::uint8_t ExpectedIdentification() const { return FExpected; }
    // Logs a reply that carries another identification than the one expected.
    void NoteForeignReply(std::uint8_t identification);

    std::atomic<bool> FSocketConnected{false};
    std::atomic<int> FLastError{0};
    const std::string FPassword;

private:
    struct TRequest {
        std::uint32_t Number = 0;
        TLanCommand Frame;
        std::uint8_t Command = 0;
        TRequestCompletion Done;
    };

    using Clock = std::chrono::steady_clock;

    void Execute();
    void Destroy();
    // Tells the end handler, once it is known, that the thread has ended.
    void TellEnd();
    void PollCycle();
    // Waits until `due`. A queued request goes out meanwhile as soon as the
    // least gap after the last answer has passed, so callers never wait for
    // the polls' pacing.
    void PaceUntil(Clock::time_point due);
    // Waits up to `span` while the link has nothing to do; a request or an
    // action to take ends the wait.
    void IdleFor(std::chrono::milliseconds span);
    // Sends the first queued request and completes it; false when none waits.
    bool ServeRequest();
    // After a reply of no use: one log line, the cycle ends, and the polls
    // resume with the next one.
    void NoteStoppedPolling();
    // After a motion command's answer: the speed, the status and the
    // position read before anything else is polled, each pair told at once.
    void FollowMotion();
    // When the next status poll may go out.
    Clock::time_point NextPollDue() const;
    // A status poll in its turn: PaceNextPoll, then Poll.
    void GetStatus(TCOMMANDS_CMD_Type CmdCode, std::uint32_t CmdData);
    void PaceNextPoll();
    void Poll(TCOMMANDS_CMD_Type CmdCode, std::uint32_t CmdData = 0);
    void SetError_or_command(const TReplyDescription& reply);
    void Publish(TLinkChange change, int textNumber = -1, std::string text = {});
    // Queues a request; 0 when the queue was full (the completion is told).
    std::uint32_t Enqueue(TLanCommand frame, std::uint8_t command, TRequestCompletion done);
    static void Complete(TRequest& request, TRequestOutcome outcome);
    static TRequestOutcome OutcomeOf(const TRequest& request, TRequestEnd end);
    TRequestOutcome AnswerOf(const TRequest& request, int RCount,
                             const TReplyDescription& reply) const;
    // Ends every waiting request with `end`.
    void EndQueued(TRequestEnd end);
    const std::string FControllerName;
    TControllerId FIdentity;

    // The queue between the callers and the thread.
    mutable std::mutex FHandOverLock;
    std::deque<TRequest> FQueue;
    // FQueue's size, for the link thread's waits, which hold FSleepLock.
    std::atomic<std::size_t> FQueued{0};
    std::size_t FQueueLimit = DefaultQueueLimit;
    // Set once the thread has ended: later requests are not sent.
    bool FClosed = false;
    // The request under way; the link thread's alone.
    std::optional<TRequest> FInFlight;
    std::uint8_t FExpected = 0;

    std::atomic<std::uint8_t> FSocketAction{SocketActionWait};
    std::atomic<std::uint8_t> FSocketActionMode{SocketActionModeWait};
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FStarted{false};

    std::atomic<std::int8_t> FSocketAuthorized{-1};
    TLinkMirror FMirror;

    // Why the last reply handled could not be used; the link thread's alone.
    std::string FRejected;
    bool FResumePolling = false;
    // A reply of no use ended the cycle under way.
    bool FCycleStopped = false;
    // A motion command was answered: its state is read next. The link thread's alone.
    bool FFollowUp = false;
    bool FFollowing = false;
    // Set while a reply of no use holds the polls until the next cycle.
    std::atomic<bool> FPollsHeld{false};
    // When a poll was last answered (the steady clock's count); 0 before the first.
    std::atomic<Clock::rep> FReadAt{0};

    // When the last status poll went out and the last answer came: the
    // controller sees polls at least SocketReadDelay apart and every frame at
    // least LeastRequestGap after an answer. The link thread's alone.
    Clock::time_point FLastPollStart{};
    Clock::time_point FLastAnswer{};

    std::vector<std::uint8_t> ReadBufState;
    std::vector<std::uint8_t> ReadBufCMD;

    std::mutex FSleepLock;
    std::condition_variable FSleepWake;
    bool FFinished = false;

    // Who hears of the connection and of the end, and why the link was lost.
    mutable std::mutex FEndLock;
    std::function<void(bool)> FConnected;
    TEndHandler FEndHandler;
    std::string FLostWhy;
    bool FEnded = false;
};

// The serial number of the controller at this kind and address: given once,
// the same for every later link to it.
TControllerId ControllerIdentity(std::uint8_t kind, const std::string& address);
