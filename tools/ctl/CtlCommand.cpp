/*
 * Turns the words of a command line into a filled TCtlCommand, or into an exit code and message.
 * ParseCtlCommand picks a branch by the first word and leaves the longer checks to the helpers:
 * program files to ReadProgramFileWords, lan assignments to CheckLanAssignments, the target of a
 * read-back to ReadBackRefusal. Where a function returns an optional usage error, nullopt means
 * success. A command may be partly filled when an error comes back, so it is fit for use only
 * after nullopt. Nothing here talks to a controller, but files are read and a password may be
 * prompted for.
 */
#include "CtlCommand.h"

#include "base/BitsAndDigits.h"
#include "base/Lang.h"
#include "base/TextFile.h"
#include "devices/ConnectFields.h"
#include "model/ProgramWords.h"
#include "motion/ProgramFile.h"
#include "motion/ProgramFileLines.h"
#include "protocol/CommandCatalogue.h"
#include "protocol/CommandData.h"
#include "protocol/PasswordBlock.h"
#include "protocol/Requests.h"

namespace {

// Takes exactly one character, so "2" gives 2 while "02", "+2" and "4" give nothing.
std::optional<std::uint8_t> MemoryNumber(const std::string& text) {
    if (text.size() == 1 && text[0] >= '0' && text[0] <= '3')
        return static_cast<std::uint8_t>(text[0] - '0');
    return std::nullopt;
}

// A MAC as the station's field shows it; colon or dash separated pairs are
// put into that form first.
std::string MacFieldText(const std::string& text) {
    // Six pairs and five separators make 17 characters, with separators at 2, 5, 8, 11 and 14.
    // 02:00:00:00:00:01 becomes "0x02 0x00 0x00 0x00 0x00 0x01". The digits are not checked here;
    // that is left to the caller's comparison.
    if (text.size() == 17 && (text[2] == ':' || text[2] == '-')) {
        std::string field;
        for (int i = 0; i < 6; ++i) {
            if (i > 0) {
                // Each separator must equal the first. A mixed text goes back unchanged and is
                // judged as it was typed.
                if (text[static_cast<std::size_t>(i) * 3 - 1] != text[2])
                    return text;
                field += ' ';
            }
            field += "0x" + text.substr(static_cast<std::size_t>(i) * 3, 2);
        }
        return field;
    }
    return text;
}

// Each value is run through the station's repair and accepted only if the repair changes nothing.
// Pairs before a faulty word are already in `lan` when the error returns.
std::optional<TCtlUsageError> CheckLanAssignments(const std::vector<std::string>& words,
                                                  std::map<std::string, std::string>& lan) {
    for (const std::string& word : words) {
        const std::size_t equals = word.find('=');
        const std::string key = word.substr(0, equals);
        // Without "=" the key is the whole word, so a bare "ip" would pass the key test; the npos
        // test catches it before equals + 1 is used below.
        if (equals == std::string::npos ||
            (key != "ip" && key != "port" && key != "mac" && key != "mask" && key != "gw"))
            return TCtlUsageError{CtlExitUsage,
                                  "lan set: expected ip=, port=, mac=, mask= or gw=: " + word};
        if (lan.contains(key))
            return TCtlUsageError{CtlExitUsage, "lan set: " + key + " given twice"};
        std::string value = word.substr(equals + 1);
        // The station repairs what the operator types; a script gets told
        // instead, so a typing error never reaches the controller.
        std::string repaired;
        if (key == "port")
            repaired = NormalisePortText(value, 0);
        else if (key == "mac") {
            value = MacFieldText(value);
            repaired = NormaliseMacText(value, 0).Text;
        } else
            repaired = TestIPString(value);
        // A port must also be a number without a leading zero: 080 is refused, while a single 0
        // passes that test.
        const bool accepted = key == "port" ? (StringContainInteger(value) && repaired == value &&
                                               !(value.size() > 1 && value[0] == '0'))
                                            : repaired == value;
        if (!accepted)
            return TCtlUsageError{
                // Quotes the value as it was typed, since `value` may already hold the rewritten
                // MAC.
                CtlExitUsage, "lan set: " + key + "=" + word.substr(equals + 1) +
                                  " is not well-formed" +
                                  (key == "port" ? std::string(" (0..65535)")
                                                 : " (the station would send " + repaired + ")")};
        // For a MAC this stores the field form, not the typed one.
        lan[key] = value;
    }
    if (lan.empty())
        return TCtlUsageError{CtlExitUsage,
                              "lan set: give at least one of ip=, port=, mac=, mask=, gw="};
    return std::nullopt;
}

} // namespace

// Reads the file, splits it into numbered commands and turns those into words. `words` is assigned
// only at the very end, so a caller's list is untouched on failure.
std::optional<TCtlUsageError> ReadProgramFileWords(const std::string& file,
                                                   std::vector<std::uint32_t>& words) {
    std::error_code error;
    const auto lines = ReadProgramFile(file, error);
    if (!lines)
        return TCtlUsageError{CtlExitProgram, ProgramFileErrorText(file, error, Lang)};
    const TNumberedProgram program = ParseProgramLinesNumbered(*lines);
    // One unreadable line rejects the whole file, and the first such line is reported. A program
    // with a line left out would be a different program.
    if (!program.Skipped.empty()) {
        const TSkippedProgramLine& bad = program.Skipped.front();
        return TCtlUsageError{CtlExitProgram, file + ":" + std::to_string(bad.Line) + ": " +
                                                  SkippedLineReason(bad, Lang) + ": " + bad.Text};
    }
    // The line number stands where the station names the row number.
    std::vector<TProgramCommandRow> rows;
    for (const TNumberedCommand& line : program.Commands)
        rows.push_back({line.Line, line.Command.TextCode, line.Command.ParamText});
    TProgramWords checked = ProgramRowsToWords(rows, Lang);
    if (!checked.Messages.empty()) {
        std::string reason;
        // Unlike skipped lines, faults in the commands are all reported, one to a line, each led
        // by the file name.
        for (const std::string& message : checked.Messages)
            reason += (reason.empty() ? "" : "\n") + file + ":" + message;
        return TCtlUsageError{CtlExitProgram, reason};
    }
    // Success therefore means at least one word.
    if (checked.Words.empty())
        return TCtlUsageError{CtlExitProgram, file + ": no program commands"};
    words = std::move(checked.Words);
    return std::nullopt;
}

// An empty result means go ahead, which is also the answer when no file was named. A refusal that
// RefusedBySave recognises is tested before Force, so --force cannot lift it; other refusals give
// way to --force.
std::string ReadBackRefusal(const TCtlCommand& command) {
    if (command.File.empty())
        return {};
    const std::error_code refusal = ReplaceRefusal(command.File);
    if (!refusal)
        return {};
    if (RefusedBySave(refusal))
        return command.File + ": " + refusal.message();
    if (command.Force)
        return {};
    return command.File + ": " + refusal.message() + " (--force replaces it)";
}

// `words` must hold at least the command name, as words[0] is read unchecked. `count` is the
// number of arguments after it, and each branch tests it before it reads them.
std::optional<TCtlUsageError> ParseCtlCommand(const std::vector<std::string>& words,
                                              TCtlCommand& command,
                                              const TCtlEnvironment& environment) {
    const std::string& name = words[0];
    const std::size_t count = words.size() - 1;
    const auto usage = [&](const std::string& form) {
        return TCtlUsageError{CtlExitUsage, "usage: " + form};
    };
    command.Name = name;
    if (name == "status") {
        if (count != 0)
            return usage("status");
        command.Kind = TCtlCommandKind::Status;
    } else if (name == "watch") {
        if (count != 2 || words[1] != "--seconds")
            return usage("watch --seconds N");
        long seconds = 0;
        // The order matters: at most six digits reach stol, so it cannot overflow, and the range
        // test then sees the converted number. 999999 gets that far and is refused as more than
        // 86400, one day.
        if (!StringContainInteger(words[2]) || words[2].size() > 6 ||
            (seconds = std::stol(words[2])) < 1 || seconds > 86400)
            return TCtlUsageError{CtlExitUsage, "watch: --seconds must be 1..86400"};
        command.Kind = TCtlCommandKind::Watch;
        command.Seconds = static_cast<int>(seconds);
    } else if (name == "send") {
        if (count < 1 || count > 2)
            return usage("send CODE [DATA]");
        command.Kind = TCtlCommandKind::Send;
        command.TextCode = words[1];
        const TCOMMANDS_CMD_Type code = GetCommandCode(command.TextCode);
        // Only the 61 commands; the program-write rows share code 0 with END.
        if (GetCommandText(command.TextCode) == UnknownCommandText ||
            GetCommandTextCode(code) != command.TextCode)
            return TCtlUsageError{CtlExitUsage, "send: unknown command code " + command.TextCode};
        command.Code = code;
        // DATA is read according to the command, so the code must be known first. Without DATA,
        // command.Data stays as it came in.
        if (count == 2) {
            const TDataText data = ParseCommandData(code, words[2]);
            if (data.Fault)
                return TCtlUsageError{CtlExitUsage, "send: DATA " + words[2] + " of " +
                                                        command.TextCode + " " +
                                                        DataFaultText(code, *data.Fault, Lang)};
            command.Data = CommandDataField(data.Value);
        }
    } else if (name == "write-program" || name == "read-program") {
        const bool write = name == "write-program";
        command.Force = !write && count >= 1 && words[1] == "--force";
        // `at` is the position of MEM and `given` counts the words from there on. For
        // "read-program --force 2 out.txt" count is 3, at is 2 and given is 3 + 1 - 2 = 2. A lone
        // "read-program --force" gives 0 and gets the usage text. The option counts only directly
        // after the name, and not for write-program.
        const std::size_t at = command.Force ? 2 : 1;
        const std::size_t given = count + 1 - at;
        if (write ? given != 2 : (given < 1 || given > 2))
            return usage(write ? "write-program MEM FILE" : "read-program [--force] MEM [FILE]");
        const auto memory = MemoryNumber(words[at]);
        if (!memory)
            return TCtlUsageError{CtlExitUsage, name + ": MEM must be 0, 1, 2 or 3: " + words[at]};
        command.Kind = write ? TCtlCommandKind::WriteProgram : TCtlCommandKind::ReadProgram;
        command.Memory = *memory;
        if (given == 2)
            command.File = words[at + 1];
        if (write)
            return ReadProgramFileWords(command.File, command.Words);
        // Asked while parsing, so a target that may not be replaced is reported before a program
        // is read for it.
        if (std::string refusal = ReadBackRefusal(command); !refusal.empty())
            return TCtlUsageError{CtlExitProgram, std::move(refusal)};
    } else if (name == "verify-program") {
        if (count != 2)
            return usage("verify-program MEM FILE");
        const auto memory = MemoryNumber(words[1]);
        if (!memory)
            return TCtlUsageError{CtlExitUsage, name + ": MEM must be 0, 1, 2 or 3: " + words[1]};
        command.Kind = TCtlCommandKind::VerifyProgram;
        command.Memory = *memory;
        command.File = words[2];
        // The file passes the same checks as for write-program, so a faulty one is reported here
        // and not as a difference.
        return ReadProgramFileWords(command.File, command.Words);
    } else if (name == "lan") {
        if (count >= 1 && words[1] == "get" && count == 1) {
            command.Kind = TCtlCommandKind::LanGet;
            command.Name = "lan get";
        } else if (count >= 1 && words[1] == "set") {
            command.Kind = TCtlCommandKind::LanSet;
            command.Name = "lan set";
            // Skips "lan" and "set". With nothing after them the list is empty, and the helper
            // answers that at least one value is needed.
            return CheckLanAssignments({words.begin() + 2, words.end()}, command.Lan);
        } else {
            return usage("lan get | lan set ip=A port=P mac=M mask=K gw=G");
        }
    } else if (name == "password") {
        if (count < 1 || count > 2 || words[1] != "set")
            return usage("password set [HEX16]");
        command.Kind = TCtlCommandKind::PasswordSet;
        command.Name = "password set";
        // The argument comes first, then the environment, then the prompt. A value found in one
        // place is final: if it is malformed, the next is not tried.
        if (count == 2) {
            command.NewPassword = words[2];
        } else if (auto fromEnvironment = environment.GetEnv("XQJ_NEW_PASSWORD")) {
            command.NewPassword = *fromEnvironment;
        } else {
            const auto first = environment.PromptSecret("New controller password: ");
            if (!first)
                return TCtlUsageError{CtlExitUsage, "password set: give the new password, set "
                                                    "XQJ_NEW_PASSWORD or run from a terminal"};
            const auto second = environment.PromptSecret("Again: ");
            // Typed input is not shown by a later step, so it is asked for twice; a missing second
            // entry counts as a difference.
            if (!second || *second != *first)
                return TCtlUsageError{CtlExitUsage, "password set: the two entries differ"};
            command.NewPassword = *first;
        }
        // Applies to all three sources alike.
        if (!IsHexPassword(command.NewPassword))
            return TCtlUsageError{CtlExitUsage,
                                  "password set: the new password must be 16 hexadecimal digits"};
    } else if (name == "reset") {
        if (count != 0)
            return usage("reset");
        command.Kind = TCtlCommandKind::Reset;
    } else {
        return TCtlUsageError{CtlExitUsage, "unknown command " + name + " (see --help)"};
    }
    return std::nullopt;
}
