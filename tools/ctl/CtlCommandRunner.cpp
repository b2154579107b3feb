/*
 * Carries out one parsed command over an open link and turns what comes back into an exit status,
 * a JSON object and plain text lines. Run picks a method by the command's kind. Status and Watch
 * wait for finished poll cycles, while the other commands send a request through Exchange and sort
 * its failures through ExchangeFailure. Those whose reply is just a result code finish in
 * ResultExchange; Send, the program reads and the LAN read take values out of the outcome
 * themselves. The session's events object, filled by the link while it works, is the shared record
 * that these waits and failure messages read.
 */
#include "CtlCommandRunner.h"

#include "CtlNames.h"

#include "admin/LanBlockFields.h"
#include "base/Lang.h"
#include "core/CommonDatas.h"
#include "devices/ConnectFields.h"
#include "model/ProgramWords.h"
#include "motion/ProgramFile.h"
#include "motion/ProgramFileLines.h"
#include "motion/ProgramVerify.h"
#include "protocol/CommandData.h"
#include "protocol/LanCommand.h"
#include "protocol/PasswordBlock.h"
#include "protocol/StateWord.h"

namespace {

using TClock = std::chrono::steady_clock;

} // namespace

// Each kind has its own method, and the status it gives is returned unchanged. A new
// TCtlCommandKind needs a case here, or it ends in the usage status below the switch.
int TCtlCommandRunner::Run() {
    switch (FCommand.Kind) {
    case TCtlCommandKind::Status:
        return Status();
    case TCtlCommandKind::Watch:
        return Watch();
    case TCtlCommandKind::Send:
        return Send();
    case TCtlCommandKind::WriteProgram:
        return WriteProgram();
    case TCtlCommandKind::ReadProgram:
        return ReadProgram();
    case TCtlCommandKind::VerifyProgram:
        return VerifyProgram();
    case TCtlCommandKind::LanGet:
        return LanGet();
    case TCtlCommandKind::LanSet:
        return LanSet();
    case TCtlCommandKind::PasswordSet:
        return PasswordSet();
    case TCtlCommandKind::Reset:
        return Reset();
    }
    // Reached only when Kind holds a value that no case names, which an enum with a fixed
    // underlying type can do.
    return CtlExitUsage;
}

// Hands back a status, so a caller can report and leave in one return statement. The message goes
// out under the name the command was given by.
int TCtlCommandRunner::Fail(int exitCode, const std::string& reason) {
    return FOutput.Fail(exitCode, FCommand.Name, reason);
}

template <typename Request> TCtlExchange TCtlCommandRunner::Exchange(Request request) {
    // The exchange is opened before the request is queued, because opening clears the previous
    // record. The other way round, an outcome that came at once would be wiped and the wait would
    // run to its deadline.
    TRequestCompletion done = FSession.Events->BeginExchange();
    const std::uint32_t number = request(std::move(done));
    FSession.StartPolling();
    // A number of 0 means nothing was queued, so WaitExchange closes the exchange without waiting.
    // Otherwise it returns on the outcome or at the deadline, and an outcome that comes later is
    // dropped by its exchange number.
    return FSession.Events->WaitExchange(FSession.Deadline(), number != 0);
}

// The order of the checks matters: a request that was never queued has no outcome either, so it
// must be told apart before the missing outcome is called a timeout.
std::optional<int> TCtlCommandRunner::ExchangeFailure(const TCtlExchange& exchange) {
    if (!exchange.Queued)
        return Fail(CtlExitUsage, "the link refused the request's arguments");
    if (!exchange.Outcome)
        return Fail(CtlExitConnection, "no answer within " + std::to_string(FTimeoutMs) + " ms");
    // A link that ended comes before verdicts and unusable answers, so the loss of the connection
    // is the reason given even when a verdict was recorded as well.
    if (exchange.LinkEnded) {
        if (exchange.ReplyLines.empty()) {
            // The link ended in a poll before the request went out.
            const std::string line = FSession.Events->LastPollLine();
            // Only the end of the line is compared, so a poll line with other text before the
            // unanswered wording still counts.
            if (line.ends_with(CtlUnansweredLine))
                return Fail(CtlExitConnection, FSession.UnansweredText("a poll"));
            return Fail(CtlExitConnection,
                        line.empty() ? "connection lost" : "connection lost (" + line + ")");
        }
        // The line the link writes when a request goes unanswered.
        if (exchange.ReplyLines.back() == CtlUnansweredLine)
            return Fail(CtlExitConnection, FSession.UnansweredText("the request"));
        return Fail(CtlExitConnection, "connection lost (" + exchange.ReplyLines.back() + ")");
    }
    // The loop returns in its first pass: it reports the oldest verdict kept for this exchange and
    // does nothing when there is none.
    for (int text : exchange.VerdictTexts)
        return Fail(CtlExitRefused, Lang.GetLangAddF(text));
    if (exchange.Outcome->End == TRequestEnd::Unusable)
        return Fail(CtlExitRefused, "unusable answer: " + exchange.Outcome->Reason);
    // Nothing here means only that no failure was recognised, not that the controller agreed.
    // Callers may now dereference Outcome, but must still check the code or data in it: a request
    // that ended without an answer while the link stayed up also gets this far.
    return std::nullopt;
}

// Empty both when there is no outcome and when the outcome carries no code, so callers need a
// single test.
std::optional<std::uint8_t> TCtlCommandRunner::ResultOf(const TCtlExchange& exchange) {
    return exchange.Outcome ? exchange.Outcome->Code : std::nullopt;
}

std::string TCtlCommandRunner::LastReplyLine(const TCtlExchange& exchange) {
    return exchange.ReplyLines.empty() ? "" : " (" + exchange.ReplyLines.back() + ")";
}

// `json` comes by value with the caller's own fields already in it. Fields keep their order, so
// for write-program the object starts with memory, file and words, and command, ok, result and
// result_code follow.
int TCtlCommandRunner::ResultExchange(const TCtlExchange& exchange, const std::string& what,
                                      TCtlJson json, const std::string& doneText) {
    if (auto failed = ExchangeFailure(exchange))
        return *failed;
    const auto code = ResultOf(exchange);
    if (!code)
        return Fail(CtlExitRefused, what + ": no result in the answer" + LastReplyLine(exchange));
    json.Str("command", FCommand.Name)
        .Bool("ok", *code == OK)
        .Str("result", ResultName(*code))
        .Int("result_code", *code);
    // Any code but OK is a refusal. The object is still printed, with ok false and the exit status
    // added, before the failure is reported.
    if (*code != OK) {
        FOutput.Result(json.Int("exit", CtlExitRefused));
        return Fail(CtlExitRefused, what + ": the controller answered " + ResultName(*code) + " (" +
                                        std::to_string(*code) + ")");
    }
    FOutput.Result(json);
    FOutput.Text(doneText + ": OK");
    return CtlExitOk;
}

// The JSON object and the text lines are made from the same list, so both show the same fields in
// the same order.
void TCtlCommandRunner::PrintState(const TLinkState& state, const std::string& command) {
    const auto fields = StateFields(state);
    TCtlJson json;
    json.Str("command", command).Bool("ok", true);
    AddStateFields(json, fields);
    FOutput.Result(json);
    for (const auto& [key, value] : fields)
        FOutput.Text(key + ": " + value);
}

// Called after WaitCycle gave nothing, to find out why. An ended link is tested first, then
// stopped polling; what remains is a link that still runs but finished no usable cycle in time.
int TCtlCommandRunner::PollFailure() {
    const std::string line = FSession.Events->LastPollLine();
    const std::string reason = line.empty() ? "" : " (" + line + ")";
    if (Link().Terminated())
        return Fail(CtlExitConnection, "connection lost" + reason);
    if (FSession.Events->PollingStopped())
        return Fail(CtlExitConnection, "polling stopped" + reason);
    return Fail(CtlExitConnection,
                "no complete poll cycle within " + std::to_string(FTimeoutMs) + " ms");
}

int TCtlCommandRunner::Status() {
    FSession.StartPolling();
    // With 0 as the count already seen, the first complete cycle is accepted, even one that
    // finished before the wait began.
    std::uint64_t seen = 0;
    const auto state = FSession.Events->WaitCycle(seen, FSession.Deadline());
    if (!state)
        return PollFailure();
    PrintState(*state, "status");
    return CtlExitOk;
}

// Prints the whole state once, then only the fields that change, until the given seconds are over.
// Two limits run side by side: the end of the watch, and the timeout since the last cycle.
int TCtlCommandRunner::Watch() {
    const auto started = TClock::now();
    const auto end = started + std::chrono::seconds(FCommand.Seconds);
    const auto limit = std::chrono::milliseconds(FTimeoutMs);
    FSession.StartPolling();
    std::uint64_t seen = 0;
    // The first cycle has to come before the end of the watch as well as before the session's
    // deadline, whichever is earlier; without it there is nothing to compare with and the watch
    // fails.
    auto previous = FSession.Events->WaitCycle(seen, std::min(end, FSession.Deadline()));
    if (!previous)
        return PollFailure();
    PrintState(*previous, "watch");
    auto lastCycle = TClock::now();
    for (;;) {
        // Each cycle renews the timeout. With 60 seconds and a timeout of 3000 ms, a cycle at 10 s
        // allows the next until 13 s, while one at 58.5 s allows it only until 60 s. WaitCycle
        // moves `seen` to the newest count, so cycles that finish while a line is printed are
        // compared as one.
        const auto state = FSession.Events->WaitCycle(seen, std::min(end, lastCycle + limit));
        if (!state) {
            // No cycle is a normal end only when the watch time is over and the link still polls.
            // In the example above, silence at 13 s is a failure and silence at 60 s leaves the
            // loop.
            if (Link().Terminated() || FSession.Events->PollingStopped() || TClock::now() < end)
                return PollFailure();
            break;
        }
        lastCycle = TClock::now();
        // The two lists are compared by position, so StateFields must give the same fields in the
        // same order for every state. A field that comes and goes would shift the comparison and
        // could index past the end of `before`.
        const auto before = StateFields(*previous);
        const auto after = StateFields(*state);
        std::vector<std::pair<std::string, std::string>> changed;
        for (std::size_t i = 0; i < after.size(); ++i)
            if (after[i].second != before[i].second)
                changed.push_back(after[i]);
        // Moved on before the empty check, so each line shows the change since the last cycle
        // taken, not since the last line printed.
        previous = state;
        if (changed.empty())
            continue;
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - started).count();
        TCtlJson json;
        json.Str("command", "watch").Bool("ok", true).Int("elapsed_ms", elapsed);
        AddStateFields(json, changed);
        FOutput.Result(json);
        std::string line = "+" + std::to_string(elapsed) + " ms";
        for (const auto& [key, value] : changed)
            line += " " + key + "=" + value;
        FOutput.Text(line);
    }
    // A serial link keeps polling a controller that no longer answers: the
    // watch ends well only if the controller answered since its last miss.
    if (FSession.Events->PollFailedSinceCycle())
        return Fail(CtlExitConnection, "the controller stopped answering its polls (" +
                                           FSession.Events->LastPollLine() + ")");
    return CtlExitOk;
}

// Chooses by the code in the reply, not by the command that was sent. Codes that carry no value
// give nothing, and Send then adds no field.
std::optional<std::pair<std::string, std::string>>
TCtlCommandRunner::ReplyValue(const TRequestOutcome& outcome) {
    if (!outcome.Code)
        return std::nullopt;
    const auto& data = outcome.ReturnData;
    switch (*outcome.Code) {
    case COMMAND_GET_STATUS_IN_EVENT:
        return std::pair{std::string("inputs_state"), Bits(data[0])};
    case COMMAND_GET_MODE: {
        // Every field of the motor settings comes with the answer.
        TZoltState mode;
        // The settings arrive as separate return bytes; a temporary state object puts them
        // together into the one word that is shown as eight hex digits.
        mode.UpdateControllerSettings(data[0], data[1], data[2], data[3]);
        return std::pair{std::string("mode"), Hex(mode.ZOLT_STATE(), 8)};
    }
    case COMMAND_GET_ABS_POS:
        return std::pair{std::string("abs_position"), std::to_string(outcome.Value)};
    case COMMAND_GET_SPEED:
        return std::pair{std::string("speed"), std::to_string(outcome.Value)};
    case COMMAND_GET_MIN_SPEED:
        return std::pair{std::string("min_speed"), std::to_string(outcome.Value)};
    case COMMAND_GET_MAX_SPEED:
        return std::pair{std::string("max_speed"), std::to_string(outcome.Value)};
    // For the relay the code itself is the answer, so no return data is read.
    case STATUS_RELE_SET:
        return std::pair{std::string("relay"), std::string("on")};
    case STATUS_RELE_CLR:
        return std::pair{std::string("relay"), std::string("off")};
    default:
        return std::nullopt;
    }
}

int TCtlCommandRunner::Send() {
    // The data as given, a position with its sign; the word carries its field.
    const std::int32_t value = CommandDataValue(FCommand.Code, FCommand.Data);
    const std::string request = FCommand.TextCode + " " + std::to_string(value);
    const TCtlExchange exchange = Exchange([&](TRequestCompletion done) {
        return Link().SendCommand(FCommand.Code, FCommand.Data, std::move(done));
    });
    if (auto failed = ExchangeFailure(exchange))
        return *failed;
    const auto code = ResultOf(exchange);
    if (!code)
        return Fail(CtlExitRefused,
                    request + ": no result in the answer" + LastReplyLine(exchange));
    // Success is not simply OK here: a GET command is answered with a code of its own, such as
    // COMMAND_GET_SPEED, and comparing with OK would turn that answer into a refusal.
    const bool hoped = IsHopedForResult(*code);
    TCtlJson json;
    json.Str("command", "send")
        .Str("code", FCommand.TextCode)
        .Int("data", value)
        .Bool("ok", hoped)
        .Str("result", ResultName(*code))
        .Int("result_code", *code);
    std::string text = request + ": " + ResultName(*code) + " (" + std::to_string(*code) + ")";
    if (const auto value = ReplyValue(*exchange.Outcome)) {
        // Raw parses its text as JSON and throws on anything else, so only plain decimal numbers
        // may go that way. A speed of 1500 becomes the number 1500, while bits such as 00000101 or
        // a hex mode have to be quoted strings.
        if (IsNumberField(value->first) || value->first == "max_speed")
            json.Raw(value->first, value->second);
        else
            json.Str(value->first, value->second);
        text += " " + value->first + "=" + value->second;
    }
    if (!hoped) {
        FOutput.Result(json.Int("exit", CtlExitRefused));
        return Fail(CtlExitRefused, request + ": the controller answered " + ResultName(*code) +
                                        " (" + std::to_string(*code) + ")");
    }
    FOutput.Result(json);
    FOutput.Text(text);
    return CtlExitOk;
}

// Success rests on the controller's result code alone; the memory is not read back here. Comparing
// it with the file is the work of verify-program.
int TCtlCommandRunner::WriteProgram() {
    const TCtlExchange exchange = Exchange([&](TRequestCompletion done) {
        return Link().WriteProgram(FCommand.Memory, FCommand.Words, std::move(done));
    });
    TCtlJson json;
    json.Int("memory", FCommand.Memory)
        .Str("file", FCommand.File)
        .Int("words", static_cast<std::int64_t>(FCommand.Words.size()));
    return ResultExchange(exchange, "write-program", json,
                          "wrote " + std::to_string(FCommand.Words.size()) +
                              " commands into memory " + std::to_string(FCommand.Memory));
}

// Shared by read-program and verify-program. `failure` is written only when nothing is returned,
// and the message has been reported by then, so the caller just returns the status.
std::optional<std::vector<std::uint32_t>> TCtlCommandRunner::ReadMemory(const std::string& verb,
                                                                        int& failure) {
    const TCtlExchange exchange = Exchange([&](TRequestCompletion done) {
        return Link().ReadProgram(FCommand.Memory, std::move(done));
    });
    if (auto failed = ExchangeFailure(exchange)) {
        failure = *failed;
        return std::nullopt;
    }
    const TRequestOutcome& outcome = *exchange.Outcome;
    // A program comes back as words without a result code, so any code here, OK included, means
    // that no program was delivered.
    if (outcome.Code) {
        failure =
            Fail(CtlExitRefused, verb + ": the controller answered " + ResultName(*outcome.Code));
        return std::nullopt;
    }
    // Without a code and without an answer, the last line logged about the reply is the best
    // reason at hand; a fixed text stands in when none was logged.
    if (!outcome.Answered()) {
        failure = Fail(CtlExitRefused,
                       verb + ": " +
                           (exchange.ReplyLines.empty() ? std::string("no program in the answer")
                                                        : exchange.ReplyLines.back()));
        return std::nullopt;
    }
    return outcome.Words;
}

// Reads the memory, decodes each word into an editor row and a JSON element, and then saves or
// prints the rows. The same lines go to the file or to the output, so both have the editor's form.
int TCtlCommandRunner::ReadProgram() {
    int failure = CtlExitOk;
    const auto read = ReadMemory("read-program", failure);
    if (!read)
        return failure;
    const std::vector<std::uint32_t>& words = *read;
    std::vector<TProgramRow> rows;
    std::string commands = "[";
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::uint32_t word = words[i];
        // The decoder takes the word as four bytes, lowest first: 0x04030201 is passed as 01, 02,
        // 03, 04. This inner `read` hides the optional of the same name outside the loop, which is
        // why `words` was bound beforehand.
        const TReadCommandRow read = DecodeReadCommand(
            {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
             static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 24)});
        rows.push_back({std::to_string(i), read.Param, read.TextCode});
        if (i > 0)
            commands += ",";
        // TCtlJson builds objects only, so the array is joined by hand from finished objects and
        // handed to Raw later. Each element is escaped already, and an empty program gives "[]",
        // which is still valid JSON.
        commands += TCtlJson()
                        .Str("code", read.TextCode)
                        .Int("data", CommandDataValue(read.Command, read.Data))
                        .Text();
    }
    commands += "]";
    const std::vector<std::string> lines = EditorProgramLines(rows);
    // Saving comes before any result is printed, so a refused or failed save is never preceded by
    // an object that says ok.
    if (!FCommand.File.empty()) {
        // Checked again: the file may have changed while the controller answered.
        if (const std::string refusal = ReadBackRefusal(FCommand); !refusal.empty())
            return Fail(CtlExitProgram, refusal);
        if (const std::error_code error = WriteProgramFile(FCommand.File, lines))
            return Fail(CtlExitProgram, FCommand.File + ": " + error.message());
    }
    TCtlJson json;
    json.Str("command", "read-program")
        .Bool("ok", true)
        .Int("memory", FCommand.Memory)
        .Int("words", static_cast<std::int64_t>(rows.size()))
        .Raw("program", commands);
    if (!FCommand.File.empty())
        json.Str("file", FCommand.File);
    FOutput.Result(json);
    // Without a FILE the program lines are the text output themselves; with one, a single summary
    // line takes their place.
    if (FCommand.File.empty()) {
        for (const std::string& line : lines)
            FOutput.Text(line);
    } else {
        FOutput.Text("read " + std::to_string(rows.size()) + " commands from memory " +
                     std::to_string(FCommand.Memory) + " into " + FCommand.File);
    }
    return CtlExitOk;
}

// Compares the words already loaded from the file with those read back. A mismatch has its own
// exit status, apart from a refusal or a lost connection.
int TCtlCommandRunner::VerifyProgram() {
    int failure = CtlExitOk;
    const auto read = ReadMemory("verify-program", failure);
    if (!read)
        return failure;
    // The file's words go first: this order decides that Table in a difference is the file's side
    // and Controller the other.
    const TVerifyResult result = VerifyWords(FCommand.Words, *read);
    std::string differences = "[";
    for (std::size_t i = 0; i < result.Differences.size(); ++i) {
        const TVerifyDifference& d = result.Differences[i];
        differences += (i ? "," : "") + TCtlJson()
                                            .Int("index", d.Index)
                                            .Str("file", d.Table)
                                            .Str("controller", d.Controller)
                                            .Text();
    }
    differences += "]";
    TCtlJson json;
    json.Str("command", "verify-program")
        .Bool("ok", result.Matches())
        .Int("memory", FCommand.Memory)
        .Str("file", FCommand.File)
        .Int("matching", static_cast<std::int64_t>(result.Matching))
        .Raw("differences", differences);
    if (result.Matches()) {
        FOutput.Result(json);
        FOutput.Text("verified: " + std::to_string(result.Matching) + " commands of " +
                     FCommand.File + " match memory " + std::to_string(FCommand.Memory));
        return CtlExitOk;
    }
    // Each differing command on its own line, the file's value beside the controller's.
    for (const TVerifyDifference& d : result.Differences)
        FOutput.Text("command " + std::to_string(d.Index) + ": file " +
                     (d.Table.empty() ? std::string("-") : d.Table) + ", controller " +
                     (d.Controller.empty() ? std::string("-") : d.Controller));
    // The total is the longer of the two programs: with 10 commands in the file and 12 read back,
    // the reason says "of 12".
    const std::string reason = std::to_string(result.Differences.size()) + " of " +
                               std::to_string(std::max(FCommand.Words.size(), read->size())) +
                               " commands differ from " + FCommand.File + " in memory " +
                               std::to_string(FCommand.Memory);
    // Text output ends through Fail like other failures. For JSON the exit status and the reason
    // join the object that holds the differences, the reason is also given as a note, and the
    // status is returned directly.
    if (!FOutput.Json())
        return Fail(CtlExitMismatch, reason);
    // One result object, the differences in it.
    FOutput.Result(json.Int("exit", CtlExitMismatch).Str("error", reason));
    FOutput.Note("xqj-ctl: " + reason);
    return CtlExitMismatch;
}

// Used by lan get, and by lan set to fill in values that were not given. As in ReadMemory, the
// failure has been reported when nothing comes back.
std::optional<TLanArray> TCtlCommandRunner::ReadLan(int& failed) {
    // The flag is saved and cleared before Exchange, which starts the polling, so the request goes
    // out with the flag already off.
    const bool asked = Link().AskedStatus;
    Link().AskedStatus = false;
    const TCtlExchange exchange =
        Exchange([&](TRequestCompletion done) { return Link().GetLanParameters(std::move(done)); });
    // Put back before any return below, and to its earlier value rather than to true, so a failed
    // read leaves the link's setting as it was found.
    Link().AskedStatus = asked;
    if (auto failure = ExchangeFailure(exchange)) {
        failed = *failure;
        return std::nullopt;
    }
    if (!exchange.Outcome->Lan) {
        failed =
            Fail(CtlExitRefused, "lan get: " + (exchange.ReplyLines.empty()
                                                    ? std::string("no LAN parameters in the answer")
                                                    : exchange.ReplyLines.back()));
        return std::nullopt;
    }
    return exchange.Outcome->Lan;
}

// The block is decoded twice: as texts for the addresses, and as a structure for dns, dhcp and the
// numeric port. In JSON, port and dhcp are therefore numbers, while the text lines show each value
// as key=value.
int TCtlCommandRunner::LanGet() {
    int failed = CtlExitOk;
    const auto block = ReadLan(failed);
    if (!block)
        return failed;
    const TLanFieldTexts texts = LanArrayTexts(*block);
    const TLan_Parameters lan = FromLanArray(*block);
    TCtlJson json;
    json.Str("command", "lan get")
        .Bool("ok", true)
        .Str("ip", texts.IP)
        .Int("port", lan.port)
        .Str("mac", texts.MAC)
        .Str("mask", texts.Mask)
        .Str("gw", texts.MainGate)
        .Str("dns", FormatAddressText(lan.dns))
        .Int("dhcp", lan.dhcp);
    FOutput.Result(json);
    FOutput.Text("ip=" + texts.IP);
    FOutput.Text("port=" + texts.Port);
    FOutput.Text("mac=" + texts.MAC);
    FOutput.Text("mask=" + texts.Mask);
    FOutput.Text("gw=" + texts.MainGate);
    FOutput.Text("dns=" + FormatAddressText(lan.dns));
    FOutput.Text("dhcp=" + std::to_string(lan.dhcp));
    return CtlExitOk;
}

int TCtlCommandRunner::LanSet() {
    TLanFieldTexts fields;
    const auto& given = FCommand.Lan;
    // The map's keys are unique, so five entries mean that ip, port, mac, mask and gw are all
    // there and the controller need not be asked. This relies on the command check letting in no
    // other key; one more would hide a missing value and leave its field empty.
    if (given.size() < 5) {
        // The values not given are the controller's own.
        int failed = CtlExitOk;
        const auto block = ReadLan(failed);
        if (!block)
            return failed;
        fields = LanArrayTexts(*block);
    }
    // Overwrites a field only when its key was given. With just ip on the command line, ip is
    // replaced and the other four keep what the controller reported.
    const auto take = [&](const char* key, std::string& field) {
        if (const auto found = given.find(key); found != given.end())
            field = found->second;
    };
    take("ip", fields.IP);
    take("port", fields.Port);
    take("mac", fields.MAC);
    take("mask", fields.Mask);
    take("gw", fields.MainGate);
    const TLanArray block = BuildLanArray(fields, GlobalLan_Parameters.port);
    const TCtlExchange exchange = Exchange(
        [&](TRequestCompletion done) { return Link().SetLanParameters(block, std::move(done)); });
    // These are the values that were sent; the block is not read again after the change.
    TCtlJson json;
    json.Str("ip", fields.IP)
        .Str("port", fields.Port)
        .Str("mac", fields.MAC)
        .Str("mask", fields.Mask)
        .Str("gw", fields.MainGate);
    return ResultExchange(exchange, "lan set", json,
                          "LAN parameters set: ip=" + fields.IP + " port=" + fields.Port + " mac=" +
                              fields.MAC + " mask=" + fields.Mask + " gw=" + fields.MainGate);
}

// The new password is converted inside SetNewPassword, which throws when the text does not fit, so
// that failure appears in the middle of an open exchange.
int TCtlCommandRunner::PasswordSet() {
    bool converted = true;
    const TCtlExchange exchange = Exchange([&](TRequestCompletion done) -> std::uint32_t {
        // Caught inside the request so that Exchange can run to its end: the 0 returned tells
        // WaitExchange to close the exchange at once instead of leaving it open.
        try {
            return Link().SetNewPassword(FCommand.NewPassword, std::move(done));
        } catch (const EPasswordConversionError&) {
            converted = false;
            return 0;
        }
    });
    // Has to come before ResultExchange, which would see only an unqueued request and blame the
    // link for refusing the arguments.
    if (!converted)
        return Fail(CtlExitUsage, "password set: the new password is not hexadecimal");
    // Starts from an empty object, so the new password is not among the fields of the result.
    return ResultExchange(exchange, "password set", TCtlJson(), "password changed");
}

// Only an OK reply counts as success. If the link ends before the reply arrives, the command
// reports a connection failure, whether or not the controller carried out the reset.
int TCtlCommandRunner::Reset() {
    const TCtlExchange exchange =
        Exchange([&](TRequestCompletion done) { return Link().ResetController(std::move(done)); });
    return ResultExchange(exchange, "reset", TCtlJson(), "controller reset");
}
