#pragma once

#include "base/LanParameters.h"
#include "base/TextNumbers.h"
#include "protocol/LanCommand.h"
#include "protocol/LogStatus.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// What a link must do with one reply, worked out without touching the link:
// ReadReply turns the bytes read into this plain description and the link
// carries it out in order (log line, authorisation, status word, effects,
// the outcome of the request it answers, continuation).

enum class TLinkKind : std::uint8_t { Ethernet, USB };

// A log line's message: a language-table index or a fixed text.
struct TLogMessage {
    int LangIndex = -1;    // used when >= 0
    std::string FixedText; // used when LangIndex < 0
    std::uint8_t Status = LogStatusNormal;

    bool operator==(const TLogMessage&) const = default;
};

// The "Effect" of a result code, carried out in the order listed.
enum class TReplyEffect : std::uint8_t {
    PostStatus,          // UpdatePowerStepStatus
    ShowResult,          // the code is the result of the request, shown to its caller
    ReportStatus,        // the same, for a status request (the status answer is its result)
    SetInputs,           // StateInputs, MaskInputs, WaitInputs := ReturnData0, 1, 2
    UpdateMotorSettings, // UpdateControllerSettings(ReturnData0..3)
    SetAbsolutPosition,  // := return value
    SetCurrentSpeed,     // := return value
    SetCurrentMinSpeed,  // := return value
    SetCurrentMaxSpeed,  // := return value
    SetRelayOn,          // RelayStatus := on
    SetRelayOff,         // RelayStatus := off
};

// One row of the result-code table.
struct TResultCodeRow {
    std::optional<TLogMessage> Log; // status as on the Ethernet link
    bool LogOnlyWithMinSpeedFlag = false;
    std::uint8_t UsbLogStatus = LogStatusNormal; // status of the same line on a USB link
    std::optional<std::int8_t> Authorized;       // SocketAuthorized := value
    int VerdictText = -1;                        // text number of a Verdict notice, when >= 0
    std::vector<TReplyEffect> Effects;
    bool ContinuePolling = false;
};

// The table row of a result code; codes above 23 get an empty row.
const TResultCodeRow& ResultCodeRow(std::uint8_t code);

inline constexpr std::uint16_t ResultReplyLength = 7;

struct TReplyDescription {
    std::optional<std::uint8_t> ReceivedType;
    // The identification the reply carries, when it has a whole header: the
    // link takes it as the answer to the request with the same one.
    std::optional<std::uint8_t> Identification;
    std::optional<TLogMessage> Log;
    int VerdictText = -1; // text number of a Verdict notice, when >= 0

    // A result reply: SetError_or_command(code) first.
    std::optional<std::uint8_t> ResultCode;
    std::optional<std::int8_t> Authorized;
    std::optional<std::uint8_t> ProtocolVersion; // ProtocolVersion := value
    std::optional<std::uint16_t> StatusWord;     // stored, PowerStep_Status_Received := true
    std::uint8_t ReturnData[4] = {0, 0, 0, 0};
    std::int32_t ReturnValue = 0;
    std::vector<TReplyEffect> Effects;

    // A program read-back: each word goes to the program window, in order.
    // One that declares more words than a memory holds (ProgramMaxWords) is
    // Rejected, and none of its words is taken.
    std::vector<std::uint32_t> ProgramWords;
    // A LAN block reply of the right size, for the LAN parameters window.
    std::optional<TLanArray> LanBlock;

    // Whether the action becomes GetState afterwards (while AskedStatus is set).
    bool ContinuePolling = false;
    // Why the reply is of no use, when it is not: an unknown type or result
    // code, a length that is rejected or a reply that stopped short.
    std::string Rejected;
};

// `reply` holds the RCount bytes read (empty when nothing was read).
// `minSpeedFlag` is the link's FMinSpeedBool: an OK result is logged only while it is set.
TReplyDescription ReadReply(std::span<const std::uint8_t> reply, TLinkKind kind, bool minSpeedFlag);
