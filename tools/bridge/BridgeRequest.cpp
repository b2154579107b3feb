/*
 * Turns a request's JSON text into a TBridgeRequest and the way it ended into a JSON reply.
 * ParseBridgeRequest checks size, shape, id and keys, then ParseAction hands the one action to its
 * own checks. A fault is kept as a text in Invalid, and the id is read before the action so that a
 * reply to a faulty request can still carry it. The result functions all start from Begin, which
 * puts id and outcome first.
 */
#include "BridgeRequest.h"

#include "CliChecks.h"
#include "CtlNames.h"

#include "base/Lang.h"
#include "model/ProgramWords.h"
#include "protocol/CommandCatalogue.h"
#include "protocol/CommandData.h"
#include "protocol/LanCommand.h"

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// ParseAction needs a branch for each name here. Its last branch takes whatever is left as stop or
// status_and_clear, so a new name without a branch would run as status_and_clear.
constexpr const char* Actions[] = {"send",  "write_program", "read_program",
                                   "start", "stop",          "status_and_clear"};

// Callers wrap this in void() so that one statement can both set the reason and leave a function
// that returns nothing.
std::string Invalid(TBridgeRequest& request, std::string reason) {
    request.Invalid = std::move(reason);
    return request.Invalid;
}

// At most `most` bytes of `text`, cut between characters, marked when cut:
// what a reason quotes from the request stays a quote.
std::string Clipped(std::string_view text, std::size_t most) {
    if (text.size() <= most)
        return std::string(text);
    // Bytes of the form 10xxxxxx continue a character, so the cut moves back to where one begins.
    // With a limit of 40 and a two-byte character at 39 and 40, `end` becomes 39. The three dots
    // come on top of the limit.
    std::size_t end = most;
    while (end > 0 && (static_cast<std::uint8_t>(text[end]) & 0xC0) == 0x80)
        --end;
    return std::string(text.substr(0, end)) + "...";
}

// What a reason quotes of a code, key or data text the caller gave.
constexpr std::size_t QuoteBytes = 40;
// Rows named one by one in a program's reason; the rest are counted.
constexpr std::size_t NamedRows = 4;

bool ReadMemory(const json& value, std::uint8_t& memory) {
    // Compared as it was written: a huge unsigned number read as a signed one
    // would wrap.
    const bool inRange = (value.is_number_unsigned() && value.get<std::uint64_t>() <= 3) ||
                         (value.is_number_integer() && !value.is_number_unsigned() &&
                          value.get<std::int64_t>() >= 0 && value.get<std::int64_t>() <= 3);
    // true, 1.0 and "1" are no whole numbers in JSON and end here too; `memory` then keeps its
    // value.
    if (!inRange)
        return false;
    memory = static_cast<std::uint8_t>(value.get<std::int64_t>());
    return true;
}

// A command's data as the editor's cell holds it.
bool DataText(const json& value, std::string& text) {
    // Read as it was written: a huge unsigned number must not wrap into a
    // small signed one that passes the range check.
    if (value.is_number_unsigned()) {
        // Only the text is made here. Whether the value suits the command is decided later, so a
        // huge number arrives there with all its digits and can be quoted in the reason.
        text = std::to_string(value.get<std::uint64_t>());
        return true;
    }
    if (value.is_number_integer()) {
        text = std::to_string(value.get<std::int64_t>());
        return true;
    }
    if (value.is_string()) {
        text = value.get<std::string>();
        return true;
    }
    return false;
}

// A data text as xqj-ctl takes its values: the cell's rule allows blanks
// around the number, a request does not.
bool PlainData(const std::string& text) {
    return IsPlainWholeNumber(text, /*negative=*/true);
}

// Needs the key "send" to be present: on a const json, operator[] does not add a missing key and
// must not be used for one. ParseBridgeRequest ensures this by passing on an action it found among
// the keys.
void ParseSend(const json& request, TBridgeRequest& out) {
    if (!request["send"].is_string())
        return void(Invalid(out, "send must be a command code"));
    const std::string code = request["send"].get<std::string>();
    const TCOMMANDS_CMD_Type command = GetCommandCode(code);
    // The code must come back from the catalogue exactly as given, so a spelling that merely leads
    // to a known command is refused as well.
    if (GetCommandText(code) == UnknownCommandText || GetCommandTextCode(command) != code)
        return void(Invalid(out, "unknown command code " + Clipped(code, QuoteBytes)));
    out.Code = command;
    // Data is optional here: without it out.Data keeps its initial value and nothing about data is
    // checked.
    if (!request.contains("data"))
        return;
    std::string text;
    if (!DataText(request["data"], text))
        return void(Invalid(out, "data must be a whole number"));
    // A text that is not a plain number gets its fault here, without reaching ParseCommandData, so
    // both kinds of fault share the one message below.
    const TDataText data =
        PlainData(text) ? ParseCommandData(command, text) : TDataText{0, TDataFault::NotWhole};
    if (data.Fault)
        return void(Invalid(out, "data " + Clipped(text, QuoteBytes) + " of " + code + " " +
                                     DataFaultText(command, *data.Fault, Lang)));
    out.Data = CommandDataField(data.Value);
}

void ParseWrite(const json& request, TBridgeRequest& out) {
    if (!ReadMemory(request["write_program"], out.Memory))
        return void(Invalid(out, "write_program must be the memory 0, 1, 2 or 3"));
    const auto rows = request.find("rows");
    if (rows == request.end() || !rows->is_array() || rows->empty() ||
        rows->size() > ProgramMaxWords)
        return void(Invalid(out, "rows must be a list of 1.." + std::to_string(ProgramMaxWords) +
                                     " {\"code\", \"data\"}"));
    // The editor's check, row by row: the whole program or nothing.
    std::vector<std::uint32_t> words;
    std::vector<std::string> faults;
    for (const json& row : *rows) {
        // The row's number, counted from 0. It relies on each earlier row having left exactly one
        // entry, either a word or a fault.
        const int number = static_cast<int>(words.size() + faults.size());
        // A row without data carries 0, as END and the stops do.
        std::string data = "0";
        // The order matters: "code" may be read only after contains has found it, and DataText
        // fills `data` while it tests it. The size tests catch stray keys: {"code": "END", "date":
        // 5} has two keys but no data. A row of the wrong shape ends the parse at once, while
        // faults of content are gathered.
        if (!row.is_object() || !row.contains("code") || !row["code"].is_string() ||
            (row.contains("data") && !DataText(row["data"], data)) || row.size() > 2 ||
            (row.size() == 2 && !row.contains("data")))
            return void(Invalid(out, "row " + std::to_string(number) +
                                         ": must be {\"code\": TEXT, \"data\": NUMBER}"));
        // Blanks must be caught before AddCmdToArray, since the cell's rule would let them pass.
        // The code is clipped before that call, so one of more than 40 bytes is looked up in its
        // shortened form with the dots.
        if (!PlainData(data))
            faults.push_back("row " + std::to_string(number) + ": data " +
                             Clipped(data, QuoteBytes) + " is not a plain whole number");
        else if (auto fault = AddCmdToArray(Clipped(row["code"].get<std::string>(), QuoteBytes),
                                            data, 0, 0, number, words, Lang))
            faults.push_back(std::move(*fault));
    }
    // With six faults the reason holds the first four, joined by semicolons, and then "and 2
    // more". The words gathered so far are dropped with the function, so out.Words is not touched.
    if (!faults.empty()) {
        std::string reason;
        for (std::size_t i = 0; i < faults.size() && i < NamedRows; ++i)
            reason += (reason.empty() ? "" : "; ") + faults[i];
        if (faults.size() > NamedRows)
            reason += "; and " + std::to_string(faults.size() - NamedRows) + " more";
        return void(Invalid(out, reason));
    }
    out.Words = std::move(words);
}

// Sets the action even when its value turns out invalid, so Invalid must be looked at before
// anything is run.
void ParseAction(const json& request, const std::string& action, TBridgeRequest& out) {
    if (action == "send") {
        out.Action = TBridgeAction::Send;
        ParseSend(request, out);
    } else if (action == "write_program") {
        out.Action = TBridgeAction::WriteProgram;
        ParseWrite(request, out);
    } else if (action == "read_program") {
        out.Action = TBridgeAction::ReadProgram;
        if (!ReadMemory(request["read_program"], out.Memory))
            Invalid(out, "read_program must be the memory 0, 1, 2 or 3");
    } else if (action == "start") {
        out.Action = TBridgeAction::Start;
        if (!ReadMemory(request["start"], out.Memory))
            Invalid(out, "start must be the memory 0, 1, 2 or 3");
        // Memory 2 gives the MEM0 code plus 2, which relies on the four start codes following one
        // another in order.
        out.Code = static_cast<TCOMMANDS_CMD_Type>(CMD_PowerSTEP01_START_PROGRAM_MEM0 + out.Memory);
    } else {
        const bool stop = action == "stop";
        out.Action = stop ? TBridgeAction::Stop : TBridgeAction::StatusAndClear;
        out.Code = stop ? CMD_PowerSTEP01_STOP_PROGRAM_MEM : CMD_PowerSTEP01_GET_STATUS_AND_CLR;
        // Only the JSON value true will do; 1 and "true" are refused.
        if (request[action] != true)
            Invalid(out, action + " must be true");
    }
}

// An ordered_json keeps keys in the order they were added, so every reply begins with id and
// outcome.
ordered_json Begin(const json& id, const char* outcome) {
    ordered_json result;
    result["id"] = id;
    result["outcome"] = outcome;
    return result;
}

// These words are part of the reply. The fixed results below write "refused" and "not sent"
// themselves, so a change here must be made there too.
const char* EndName(TRequestEnd end) {
    switch (end) {
    case TRequestEnd::Answered:
        return "answered";
    case TRequestEnd::Refused:
        return "refused";
    case TRequestEnd::NoAnswer:
        return "no answer";
    case TRequestEnd::Unusable:
        return "unusable answer";
    case TRequestEnd::LinkLost:
        return "link lost";
    case TRequestEnd::NotSent:
        return "not sent";
    case TRequestEnd::QueueFull:
        return "busy";
    }
    return "not sent";
}

} // namespace

TBridgeRequest ParseBridgeRequest(const std::string& payload) {
    TBridgeRequest out;
    // Tested before parsing, so an oversized payload costs no parse. Its id stays unread, and the
    // reply cannot name it.
    if (payload.size() > MaxRequestBytes) {
        Invalid(out, "the request is larger than " + std::to_string(MaxRequestBytes) + " bytes");
        return out;
    }
    const json request = json::parse(payload, nullptr, false);
    if (request.is_discarded() || !request.is_object()) {
        Invalid(out, "the request is not a JSON object");
        return out;
    }
    const auto id = request.find("id");
    // A missing id, a null and one of the wrong kind all leave out.Id null and share one reason.
    // An empty text is accepted, a fraction such as 2.5 is not.
    if (id != request.end() &&
        ((id->is_string() && id->get_ref<const std::string&>().size() <= 128) ||
         id->is_number_integer()))
        out.Id = *id;
    if (out.Id.is_null()) {
        Invalid(out, "id must be a text of at most 128 characters or a whole number");
        return out;
    }
    std::string action;
    // A json object hands out its keys in sorted order, not as they were written: {"stop": true,
    // "start": 1} is refused with "start and stop".
    for (const auto& [key, value] : request.items()) {
        const bool known =
            std::find(std::begin(Actions), std::end(Actions), key) != std::end(Actions);
        if (known && !action.empty()) {
            Invalid(out, "one action per request: " + action + " and " + key);
            return out;
        }
        if (known)
            action = key;
        else if (key != "id" && key != "data" && key != "rows") {
            Invalid(out, "unknown key " + Clipped(key, QuoteBytes));
            return out;
        }
    }
    if (action.empty()) {
        Invalid(out, "no action: give one of send, write_program, read_program, start, stop, "
                     "status_and_clear");
        return out;
    }
    // This waits until the loop is done because "data" and "rows" sort before "send" and
    // "write_program": when they come up there, the action is not known yet.
    if ((request.contains("data") && action != "send") ||
        (request.contains("rows") && action != "write_program")) {
        Invalid(out, "data goes with send and rows with write_program only");
        return out;
    }
    ParseAction(request, action, out);
    return out;
}

std::string InvalidResult(const json& id, const std::string& reason) {
    ordered_json result = Begin(id, "invalid request");
    // Clipped leaves whole characters, and dump depends on that: it throws on a text that is not
    // valid UTF-8.
    result["reason"] = Clipped(reason, MaxReasonBytes);
    return result.dump();
}

// The outcome is the same word as for a command the controller refused; only the reason tells them
// apart, and here no result code is given.
std::string RetainedResult(const json& id) {
    ordered_json result = Begin(id, "refused");
    result["reason"] = "a retained request is never run";
    return result.dump();
}

std::string DisabledResult(const json& id) {
    ordered_json result = Begin(id, "refused");
    result["reason"] = "commands are disabled";
    return result.dump();
}

std::string NotConnectedResult(const json& id) {
    ordered_json result = Begin(id, "not sent");
    result["reason"] = "the controller is not connected";
    return result.dump();
}

// Builds the reply from how the request ended, adding the result code, value and program rows only
// where the outcome has them.
std::string OutcomeResult(const TBridgeRequest& request, const TRequestOutcome& outcome) {
    TRequestEnd end = outcome.End;
    // A command the controller answered with an error code was refused.
    if (end == TRequestEnd::Answered && outcome.Code && !IsHopedForResult(*outcome.Code))
        end = TRequestEnd::Refused;
    ordered_json result = Begin(request.Id, EndName(end));
    // The other ends carry no reason; for them the outcome and, where there is one, the code must
    // do.
    if (end == TRequestEnd::Unusable)
        result["reason"] = outcome.Reason;
    if (outcome.Code) {
        result["code"] = *outcome.Code;
        result["result"] = ResultName(*outcome.Code);
        // The value is reported only for result codes in this range; for the others the reply
        // leaves it out.
        if (*outcome.Code >= COMMAND_GET_STATUS_IN_EVENT && *outcome.Code <= COMMAND_GET_STACK)
            result["value"] = outcome.Value;
    }
    // Rows are added only to an answered read without a result code. If no words came back, the
    // list is present but empty.
    if (request.Action == TBridgeAction::ReadProgram && outcome.Answered() && !outcome.Code) {
        ordered_json rows = ordered_json::array();
        for (const std::uint32_t word : outcome.Words) {
            // Splits the word lowest byte first: 0x04030201 becomes 01, 02, 03, 04. The row then
            // gets the two keys that ParseWrite reads, "code" and "data".
            const TReadCommandRow row = DecodeReadCommand(
                {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
                 static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 24)});
            rows.push_back(
                {{"code", row.TextCode}, {"data", CommandDataValue(row.Command, row.Data)}});
        }
        result["rows"] = std::move(rows);
    }
    return result.dump();
}
