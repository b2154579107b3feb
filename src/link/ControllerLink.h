#pragma once

#include "base/LanParameters.h"
#include "core/CommandCodes.h"
#include "link/LanCommand.h"
#include "link/Reply.h"
#include "link/StateWord.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

enum class TMirrorField : std::uint8_t;

// Which window waits for the result of a request.
enum TFlagFormNeedResult : std::uint8_t {
    flag_None = 0,
    flag_DCNeedResult = 1,
    flag_LPNeedResult = 2,
    flag_CPNeedResult = 3,
    flag_CP2NeedResult = 4,
    flag_SetPasswordNeedResult = 5,
    flag_ResetNeedResult = 6,
    flag_ChangeLANNeedResult = 7,
    flag_ConnectNewDeviceNeedResult = 8,
};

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
// sends the frames the windows hand over, polls the controller's state while
// nothing else is to be done, and keeps a mirror of that state. The transport
// (TCP or serial) is the business of the two subclasses.
//
// Ownership: the registries hold links through shared pointers, and a running
// link thread holds one to its own link, so a link is freed only after its
// thread has ended and nobody else refers to it.
//
// Threads: the link thread runs Execute and everything it calls. Windows call
// the request operations, SocketConnect, SetSocketAction, Terminate and the
// mirror getters from the UI thread; the hand-over of a frame is guarded by a
// lock, everything else shared is atomic. The link never touches a window: it
// reaches them through the UI-thread interface and the window directory.
class TControllerLink : public std::enable_shared_from_this<TControllerLink> {
public:
    TControllerLink(const TControllerLink&) = delete;
    TControllerLink& operator=(const TControllerLink&) = delete;
    virtual ~TControllerLink() = default;

    // --- connection, called by the connect flow ---
    void SocketConnect() { SetSocketAction(SocketActionConnect); }
    // Stops the thread and closes the transport; see the subclasses.
    virtual int DoCloseSocket() = 0;
    void ShutThread();
    void Terminate();
    bool Terminated() const { return FTerminated; }
    // Waits until the thread has ended; false when the time ran out first.
    bool WaitFinished(std::chrono::milliseconds limit);

    // --- requests, each handed over to the thread ---
    // Returns the request's number (never 0, unique in the process): the
    // direct control window's result carries it, so an answer finds the row
    // of the command it answers even when more commands followed.
    std::uint32_t Send_ZOLT_CMD_Command(TCOMMANDS_CMD_Type Command_Code, std::uint32_t CMD_Data,
                                        TFlagFormNeedResult wNeedResult);
    // False, and nothing sent, for a memory above 3, an empty program or one
    // longer than a frame can carry (MaxProgramWords).
    bool WriteProgram(std::uint8_t MemNum, std::span<const std::uint32_t> ProgramWriteCMDArray);
    void ReadProgram(std::uint8_t MemNum);
    void ResetController();
    void GetLanParameters();
    void SetLanParameters(const TLanArray& LanArray);
    // Throws EPasswordConversionError when the password is not hexadecimal.
    void SetNewPassword(std::string_view NewPassword);

    // A Write hands the staging frame over; while a handed-over frame waits,
    // no other action replaces Write.
    void SetSocketAction(std::uint8_t val);
    std::uint8_t SocketAction() const { return FSocketAction; }
    std::uint8_t SocketActionMode() const { return FSocketActionMode; }

    // --- waiting-window flags ---
    void SetNeedResult(TFlagFormNeedResult flag, bool value);
    bool NeedResult(TFlagFormNeedResult flag) const;
    bool CmdNeedResult() const { return FNeedResult != 0; }

    // --- state and mirror, readable from any thread ---
    bool SocketConnected() const { return FSocketConnected; }
    std::int8_t SocketAuthorized() const { return FSocketAuthorized; }
    std::uint8_t ERROR_OR_COMMAND() const { return FERROR_OR_COMMAND; }
    std::uint8_t ProtocolVersion() const { return FProtocolVersion; }
    bool PowerStep_Status_Received() const { return FStatusReceived; }
    std::uint16_t powerStep_Status_Structure() const { return FPowerStep_STATUS; }
    bool RelayStatus() const { return FRelayStatus; }
    std::int32_t AbsolutPosition() const { return FAbsolutPosition; }
    std::int32_t ElPositionSteps() const { return FElPositionSteps; }
    std::int32_t ElPositionMicrosteps() const { return FElPositionMicrosteps; }
    std::int32_t CurrentSpeed() const { return FCurrentSpeed; }
    std::int32_t CurrentMinSpeed() const { return FCurrentMinSpeed; }
    std::int32_t CurrentMaxSpeed() const { return FCurrentMaxSpeed; }
    std::uint8_t MaskInputs() const { return FMaskInputs; }
    std::uint8_t WaitInputs() const { return FWaitInputs; }
    std::uint8_t StateInputs() const { return FStateInputs; }
    TZoltState MotorSettings() const;
    std::uint8_t LastSendCMD_Type() const { return FLastSendCMD_Type; }
    // Both 0 from the moment the thread takes a handed-over frame until a
    // reply sets them: a result stored since then is that frame's own.
    std::uint8_t LastExecutedCMD_Type() const { return FLastExecutedCMD_Type; }
    std::uint8_t LastReceivedCMD_Type() const { return FLastReceivedCMD_Type; }
    int LastError() const { return FLastError; }

    const std::string& ControllerName() const { return FControllerName; }
    // The link's own slot in its registry.
    virtual int ObjectIndex() const = 0;

    // Set by the connect flow once the controller is registered.
    std::atomic<int> ControllersArrayIndex{-1};
    std::atomic<bool> AskedStatus{true};
    std::atomic<bool> AskedAllData{false};
    std::atomic<bool> AskedCommandsData{true};

protected:
    TControllerLink(std::string controllerName, std::string password, bool askedStatus);

    // Starts the thread; it keeps the link alive until it ends.
    void Start();

    // --- the transport, per subclass ---
    virtual TLinkKind Kind() const = 0;
    virtual std::uint8_t ConType() const = 0;
    virtual std::uint8_t AuthorizeIdentification() const = 0;
    // SConnect / SOpenPort: 0 on success.
    virtual int ConnectTransport() = 0;
    virtual void AfterConnect() {}
    virtual int SWrite(const TLanCommand& frame) = 0;
    virtual int SRead(std::vector<std::uint8_t>& ReadBuf) = 0;
    // The bytes SWrite put on the wire, for the dump of a command exchange.
    virtual const std::vector<std::uint8_t>& SentBytes() const = 0;
    virtual void PollUnanswered() = 0;
    virtual void AfterPass() {}
    // Closes the transport and clears the link's registry slot when the thread ends.
    virtual void ReleaseTransport() = 0;
    virtual void ClearOwnSlot() = 0;
    // Whether the link's registry slot still holds this very link.
    virtual bool HoldsOwnSlot() const = 0;

    // Runs the reply handler; the USB link serialises it across links.
    virtual void HandleReply(const std::vector<std::uint8_t>& buffer, int RCount);
    void CheckReadResult(const std::vector<std::uint8_t>& RBuffer, int RCount);

    // Builds the authorisation request and hands it over when connected.
    // Throws EPasswordConversionError for a non-hexadecimal password.
    void HandOverAuthorization();

    // --- shared helpers for the subclasses ---
    void AddLogTextInt(std::string_view sender, std::string message, std::uint8_t status);
    void LogText(int textNumber, std::uint8_t status);
    void DumpBytes(std::string_view direction, const std::vector<std::uint8_t>& bytes,
                   bool wrapped);
    void PrintMessage(std::string text);
    void SetSocketAuthorized(std::int8_t value) { FSocketAuthorized = value; }
    const std::atomic<bool>& TerminatedFlag() const { return FTerminated; }
    void RecordSocketError(int error);
    // Disconnects the controller's row, unless the station is closing the link
    // already or the row has gone to another link.
    void DisconnectFromThread(const std::string& message);
    // Sleeps, waking early only when the link is terminated.
    void SleepFor(int milliseconds);

    std::atomic<bool> FSocketConnected{false};
    std::atomic<int> FLastError{0};
    const std::string FPassword;

private:
    void Execute();
    void Destroy();
    void PollCycle();
    // After a reply of no use has stopped the polls: one log line, and the
    // polls resume with the next cycle.
    void NoteStoppedPolling();
    int GetStatus(TCOMMANDS_CMD_Type CmdCode, std::uint32_t CmdData);
    void SetError_or_command(std::uint8_t code, const TReplyDescription& reply);
    void Check_Return_Data(std::uint8_t code, const TReplyDescription& reply);
    void ShowResultOnForms(std::uint8_t code);
    void UpdatePowerStepStatus();
    void ShowMirrorText(TMirrorField field, std::string text);
    // `waiting`: the window the request was handed over for; the thread sets
    // its flag again when it takes the frame, since an earlier answer may have
    // cleared it meanwhile.
    void HandOver(TLanCommand frame, TFlagFormNeedResult waiting = flag_None,
                  std::uint32_t number = 0);
    void ClearNeedResultFlags();
    // Whether registry row `row` is this link's: a row names its link by
    // kind and slot, and the slot must still hold this link.
    bool OwnsRow(int row) const;

    const std::string FControllerName;

    // Hand-over of frames between the windows and the thread.
    std::mutex FHandOverLock;
    TLanCommand wLanCommand;
    TLanCommand LanCommand;
    bool FCommandToSend = false;
    struct TRequestTag {
        std::uint32_t Number = 0;
        TFlagFormNeedResult Waiting = flag_None;
    };
    TRequestTag FHandedOverTag; // guarded by FHandOverLock
    TRequestTag FInFlightTag;   // link thread only: the exchange under way

    std::atomic<std::uint8_t> FSocketAction{SocketActionWait};
    std::atomic<std::uint8_t> FSocketActionMode{SocketActionModeWait};
    std::atomic<bool> FTerminated{false};

    std::atomic<std::int8_t> FSocketAuthorized{-1};
    std::atomic<std::uint8_t> FERROR_OR_COMMAND{ERROR_ACCESS};
    std::atomic<std::uint8_t> FProtocolVersion{CSVersion};
    std::atomic<bool> FStatusReceived{false};
    std::atomic<std::uint16_t> FPowerStep_STATUS{0};
    std::atomic<bool> FRelayStatus{false};
    std::atomic<std::int32_t> FAbsolutPosition{0};
    std::atomic<std::int32_t> FElPositionSteps{0};
    std::atomic<std::int32_t> FElPositionMicrosteps{0};
    std::atomic<std::int32_t> FCurrentSpeed{0};
    std::atomic<std::int32_t> FCurrentMaxSpeed{0};
    std::atomic<std::int32_t> FCurrentMinSpeed{0};
    std::atomic<bool> FMinSpeedBool{true};
    std::atomic<std::uint8_t> FMaskInputs{0};
    std::atomic<std::uint8_t> FWaitInputs{0};
    std::atomic<std::uint8_t> FStateInputs{0};
    mutable std::mutex FMotorLock;
    TZoltState FMotor;

    std::atomic<std::uint8_t> FLastSendCMD_Type{0};
    std::atomic<std::uint8_t> FLastSendPowerstepCommand{0};
    std::atomic<std::uint8_t> FLastExecutedCMD_Type{0};
    std::atomic<std::uint8_t> FLastReceivedCMD_Type{0};

    // Seven waiting-window flags, one bit each, indexed by TFlagFormNeedResult.
    std::atomic<std::uint16_t> FNeedResult{0};

    // Why the last reply handled could not be used; the link thread's alone.
    std::string FRejected;
    bool FResumePolling = false;

    std::vector<std::uint8_t> ReadBufState;
    std::vector<std::uint8_t> ReadBufCMD;

    std::mutex FSleepLock;
    std::condition_variable FSleepWake;
    bool FFinished = false;
};

// The text a speed field shows: "0" while the motor stands, else the speed,
// or "<=" and the minimum speed when the speed is not above it.
std::string CurrentSpeedText(std::int32_t speed, std::int32_t minSpeed, std::uint16_t status);
