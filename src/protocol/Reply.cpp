/*
 * Translates the raw bytes of one controller reply into a TReplyDescription that a link can act
 * on. ReadReply checks the header, then chooses by reply type: result replies go on to
 * ReadResultReply, which combines the bytes with a row of the result-code table, while program and
 * LAN replies are unpacked in place. Lengths are checked before the data is read, so a short reply
 * ends as a log line instead of being decoded. The table is built on first use and then only read;
 * no reply leaves anything behind for the next.
 */
#include "protocol/Reply.h"

#include "protocol/CommandData.h"
#include "protocol/Frame.h"
#include "protocol/Requests.h"

#include <algorithm>
#include <array>

namespace {

using E = TReplyEffect;

TLogMessage LangText(int index, std::uint8_t status) {
    return {index, {}, status};
}

TLogMessage Fixed(const char* text) {
    return {-1, text, LogStatusError};
}

// Never destroyed: a link thread may read it while the process ends.
const std::array<TResultCodeRow, 24>& ResultTable() {
    // clang-format off
    static const auto* const table = new std::array<TResultCodeRow, 24>{{
        /*  0 OK */ {LangText(177, LogStatusNormal), true, LogStatusNormal, {}, -1, {E::PostStatus, E::ShowResult}, true},
        /*  1 OK_ACCESS */ {LangText(TextAccessOk, LogStatusGood), false, LogStatusNormal, 1, TextAccessOk, {}, false},
        /*  2 ERROR_ACCESS */ {LangText(TextAccessNotAllowed, LogStatusError), false, LogStatusError, 0, TextAccessNotAllowed, {}, false},
        /*  3 ERROR_ACCESS_TIMEOUT */ {LangText(TextAccessTimeout, LogStatusError), false, LogStatusError, {}, TextAccessTimeout, {}, false},
        /*  4 ERROR_XOR */ {LangText(181, LogStatusError), false, LogStatusError, {}, -1, {}, false},
        /*  5 ERROR_NO_COMMAND */ {LangText(182, LogStatusError), false, LogStatusError, {}, -1, {E::ShowResult, E::PostStatus}, true},
        /*  6 ERROR_LEN */ {LangText(183, LogStatusError), false, LogStatusError, {}, -1, {}, false},
        /*  7 ERROR_RANGE */ {LangText(184, LogStatusError), false, LogStatusError, {}, -1, {E::ShowResult, E::PostStatus}, true},
        /*  8 ERROR_WRITE */ {LangText(185, LogStatusError), false, LogStatusError, {}, -1, {E::ShowResult}, true},
        /*  9 ERROR_READ */ {LangText(186, LogStatusError), false, LogStatusError, {}, -1, {E::ShowResult}, true},
        /* 10 ERROR_PROGRAMS */ {Fixed("ERROR_PROGRAMS"), false, LogStatusError, {}, -1, {E::ShowResult, E::PostStatus}, true},
        /* 11 ERROR_WRITE_SETUP */ {Fixed("ERROR_WRITE_SETUP"), false, LogStatusError, {}, -1, {}, false},
        /* 12 NO_NEXT */ {Fixed("NO_NEXT"), false, LogStatusError, {}, -1, {E::ShowResult, E::PostStatus}, true},
        /* 13 END_PROGRAMS */ {Fixed("END_PROGRAMS"), false, LogStatusError, {}, -1, {E::ShowResult, E::PostStatus}, true},
        /* 14 COMMAND_GET_STATUS_IN_EVENT */ {{}, false, LogStatusNormal, {}, -1, {E::PostStatus, E::SetInputs, E::ReportStatus}, true},
        /* 15 COMMAND_GET_MODE */ {LangText(187, LogStatusNormal), false, LogStatusNormal, {}, -1, {E::PostStatus, E::UpdateMotorSettings}, true},
        /* 16 COMMAND_GET_ABS_POS */ {{}, false, LogStatusNormal, {}, -1, {E::PostStatus, E::SetAbsolutPosition}, true},
        /* 17 COMMAND_GET_EL_POS */ {{}, false, LogStatusNormal, {}, -1, {E::PostStatus}, true},
        /* 18 COMMAND_GET_SPEED */ {{}, false, LogStatusNormal, {}, -1, {E::PostStatus, E::SetCurrentSpeed}, true},
        /* 19 COMMAND_GET_MIN_SPEED */ {{}, false, LogStatusNormal, {}, -1, {E::PostStatus, E::SetCurrentMinSpeed}, true},
        /* 20 COMMAND_GET_MAX_SPEED */ {{}, false, LogStatusNormal, {}, -1, {E::PostStatus, E::SetCurrentMaxSpeed}, true},
        /* 21 COMMAND_GET_STACK */ {{}, false, LogStatusNormal, {}, -1, {E::PostStatus}, true},
        /* 22 STATUS_RELE_SET */ {{}, false, LogStatusNormal, {}, -1, {E::PostStatus, E::SetRelayOn}, true},
        /* 23 STATUS_RELE_CLR */ {{}, false, LogStatusNormal, {}, -1, {E::PostStatus, E::SetRelayOff}, true},
    }};
    // clang-format on
    return *table;
}

// Needs a reply whose data length is exactly ResultReplyLength, which ReadReply has checked: the
// fixed positions used here run up to byte 12 (status word at 6 and 7, result code at 8, return
// value at 9 to 12).
void ReadResultReply(std::span<const std::uint8_t> reply, TLinkKind kind, bool minSpeedFlag,
                     TReplyDescription& description) {
    const std::uint8_t code = reply[8];
    const TResultCodeRow& row = ResultCodeRow(code);

    description.ResultCode = code;
    // The flag matters for the OK row alone; other rows with a message are logged whatever its
    // value.
    if (row.Log && (!row.LogOnlyWithMinSpeedFlag || minSpeedFlag)) {
        description.Log = row.Log;
        // The message was copied, so changing its status leaves the shared table as it is. The two
        // links differ for OK_ACCESS: green over Ethernet, black over USB.
        if (kind == TLinkKind::USB)
            description.Log->Status = row.UsbLogStatus;
    }
    description.Authorized = row.Authorized;
    description.VerdictText = row.VerdictText;
    // Only a granted access gives the link a protocol version, taken from byte 1 of the reply's
    // header.
    if (code == OK_ACCESS)
        description.ProtocolVersion = reply[1];
    // The two status bytes are taken from this reply type only. The low byte comes first: 0x03
    // then 0x12 gives 0x1203.
    if (reply[2] == CODE_CMD_POWERSTEP01)
        description.StatusWord = static_cast<std::uint16_t>(reply[6] | (reply[7] << 8));

    for (int i = 0; i < 4; ++i)
        description.ReturnData[i] = reply[9 + i];
    // The same four bytes as one signed number, low byte first: FE FF FF FF gives -2.
    description.ReturnValue =
        static_cast<std::int32_t>(ReadWord(std::span<const std::uint8_t, 4>(reply.subspan(9, 4))));
    description.Effects = row.Effects;
    description.ContinuePolling = row.ContinuePolling;
    // An unknown code got the empty row, so it has no log line, no effects and no further polling;
    // this text is what reports it. The return data and any status word stay filled in.
    if (code >= ResultTable().size())
        description.Rejected = "unknown result code " + std::to_string(code);
}

std::string RejectedLength(std::size_t length) {
    return "reply length " + std::to_string(length) + " rejected";
}

} // namespace

const TResultCodeRow& ResultCodeRow(std::uint8_t code) {
    // One shared empty row keeps the returned reference valid for codes past the table; like the
    // table, it is never destroyed.
    static const auto* const none = new TResultCodeRow;
    return code < ResultTable().size() ? ResultTable()[code] : *none;
}

TReplyDescription ReadReply(std::span<const std::uint8_t> reply, TLinkKind kind,
                            bool minSpeedFlag) {
    TReplyDescription description;
    // A reply that failed is a failure on either link kind: red, and among the errors.
    const TLogMessage tooShort = LangText(TextReceivedDataLengthError, LogStatusError);

    // Without a whole header the type and identification stay unset, so the link cannot match the
    // reply to a request.
    if (reply.size() < HeadLength) {
        description.Log = tooShort;
        // Nothing read is no reply; a few bytes are one that stopped short.
        if (!reply.empty())
            description.Rejected = "incomplete reply";
        return description;
    }

    const std::uint8_t type = reply[2];
    const std::size_t length = HeaderLengthData(reply);
    // Result and LAN replies may carry extra bytes after the declared length; only a shortage
    // makes them incomplete. Program replies below demand an exact match.
    const bool complete = reply.size() >= HeadLength + length;
    description.ReceivedType = type;
    description.Identification = reply[3];

    switch (type) {
    case CODE_CMD_RESPONSE:
    case CODE_CMD_POWERSTEP01:
    case CODE_CMD_CONFIG_SET:
        if (!complete) {
            description.Log = tooShort;
            description.Rejected = "incomplete reply";
        } else if (length != ResultReplyLength) {
            // All bytes arrived but the length is wrong for a result, so a Verdict notice is set
            // as well as the log line, unlike for a reply that stopped short.
            description.VerdictText = TextReceivedDataLengthError;
            description.Log = LangText(TextReceivedDataLengthError, LogStatusError);
            description.Rejected = RejectedLength(length);
        } else {
            ReadResultReply(reply, kind, minSpeedFlag, description);
        }
        break;

    case CODE_CMD_POWERSTEP01_R_MEM0:
    case CODE_CMD_POWERSTEP01_R_MEM1:
    case CODE_CMD_POWERSTEP01_R_MEM2:
    case CODE_CMD_POWERSTEP01_R_MEM3:
        if (reply.size() != HeadLength + length) {
            description.Log = LangText(TextReceivedDataLengthError, LogStatusError);
            // Reports the bytes that came after the header, not the declared length.
            description.Rejected = RejectedLength(reply.size() - HeadLength);
        } else if (length > ProgramMaxWords * 4) {
            // More than a memory holds is no program, whatever it carries.
            description.Log = LangText(TextReceivedDataLengthError, LogStatusError);
            description.Rejected = RejectedLength(length) + ": a memory holds " +
                                   std::to_string(ProgramMaxWords) + " words";
        } else {
            // Each four bytes make one word, so 8 data bytes give two words; a reply without data
            // gives none and is still accepted.
            for (std::size_t offset = HeadLength; offset + 4 <= reply.size(); offset += 4)
                description.ProgramWords.push_back(
                    ReadWord(std::span<const std::uint8_t, 4>(reply.subspan(offset, 4))));
            description.ContinuePolling = true;
        }
        break;

    case CODE_CMD_CONFIG_GET:
        if (!complete) {
            description.Log = tooShort;
            description.Rejected = "incomplete reply";
        } else if (length != LanBlockSize) {
            description.Log = LangText(TextWrongLanDataSize, LogStatusError);
            // Unlike the other length failures, this one lets polling go on.
            description.ContinuePolling = true;
        } else {
            TLanArray block{};
            std::copy_n(reply.begin() + HeadLength, LanBlockSize, block.begin());
            description.LanBlock = block;
            description.ContinuePolling = true;
        }
        break;

    case CODE_CMD_ERROR_GET:
        // The data of this reply is not looked at; its arrival lets polling go on.
        description.ContinuePolling = true;
        break;

    default:
        description.Rejected = "unknown reply type " + std::to_string(type);
        break;
    }
    return description;
}
