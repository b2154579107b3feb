#include "CtlRun.h"
#include "link/LogLineText.h"

#include "CtlJson.h"
#include "CtlOptions.h"
#include "CtlWindows.h"

#include "admin/LanBlockFields.h"
#include "base/Lang.h"
#include "core/CommandCatalogue.h"
#include "core/CommonDatas.h"
#include "devices/ConnectFields.h"
#include "devices/ConnectFlow.h"
#include "link/EthernetConnection.h"
#include "link/Log.h"
#include "link/LogLineText.h"
#include "link/PasswordBlock.h"
#include "link/PortNumbering.h"
#include "link/PowerStepStatus.h"
#include "link/StationRuntime.h"
#include "link/USBConnection.h"
#include "motion/ParameterConversion.h"
#include "motion/ProgramFile.h"
#include "motion/ProgramFileLines.h"
#include "motion/ProgramWords.h"

#include <ctime>
#include <map>
#include <mutex>
#include <ostream>

namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds CloseLimit = 3s;

// --- output ---

class TOutput {
public:
    TOutput(std::ostream& out, std::ostream& err, bool json) : FOut(out), FErr(err), FJson(json) {}

    bool Json() const { return FJson; }

    void Text(const std::string& line) {
        if (FJson)
            return;
        std::lock_guard guard(FLock);
        FOut << line << '\n' << std::flush;
    }

    void Result(const TCtlJson& object) {
        if (!FJson)
            return;
        std::lock_guard guard(FLock);
        FOut << object.Text() << '\n' << std::flush;
    }

    void Note(const std::string& line) {
        std::lock_guard guard(FLock);
        FErr << line << '\n' << std::flush;
    }

    // A failure: one line on standard error, and a result object with --json.
    int Fail(int exitCode, const std::string& command, const std::string& reason) {
        std::lock_guard guard(FLock);
        FErr << "xqj-ctl: " << reason << '\n' << std::flush;
        if (FJson)
            FOut << TCtlJson()
                        .Str("command", command)
                        .Bool("ok", false)
                        .Int("exit", exitCode)
                        .Str("error", reason)
                        .Text()
                 << '\n'
                 << std::flush;
        return exitCode;
    }

private:
    std::mutex FLock;
    std::ostream& FOut;
    std::ostream& FErr;
    const bool FJson;
};

// --- names ---

std::string ResultName(std::uint8_t code) {
    static const char* const names[] = {"OK",
                                        "OK_ACCESS",
                                        "ERROR_ACCESS",
                                        "ERROR_ACCESS_TIMEOUT",
                                        "ERROR_XOR",
                                        "ERROR_NO_COMMAND",
                                        "ERROR_LEN",
                                        "ERROR_RANGE",
                                        "ERROR_WRITE",
                                        "ERROR_READ",
                                        "ERROR_PROGRAMS",
                                        "ERROR_WRITE_SETUP",
                                        "NO_NEXT",
                                        "END_PROGRAMS",
                                        "COMMAND_GET_STATUS_IN_EVENT",
                                        "COMMAND_GET_MODE",
                                        "COMMAND_GET_ABS_POS",
                                        "COMMAND_GET_EL_POS",
                                        "COMMAND_GET_SPEED",
                                        "COMMAND_GET_MIN_SPEED",
                                        "COMMAND_GET_MAX_SPEED",
                                        "COMMAND_GET_STACK",
                                        "STATUS_RELE_SET",
                                        "STATUS_RELE_CLR"};
    if (code < std::size(names))
        return names[code];
    return "code " + std::to_string(code);
}

// OK, or one of the answers that carry a value (a GET command's reply).
bool IsHopedForResult(std::uint8_t code) {
    return code == OK || (code >= COMMAND_GET_STATUS_IN_EVENT && code <= STATUS_RELE_CLR);
}

std::string MotionName(std::uint8_t motStatus) {
    static const char* const names[] = {"stopped", "acceleration", "deceleration",
                                        "constant speed"};
    return motStatus < 4 ? names[motStatus] : "unknown";
}

std::string Hex(unsigned value, int digits) {
    static const char* const hex = "0123456789ABCDEF";
    std::string text = "0x";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        text += hex[(value >> shift) & 0xF];
    return text;
}

std::string Bits(std::uint8_t value) {
    std::string text;
    for (int bit = 7; bit >= 0; --bit)
        text += (value >> bit) & 1 ? '1' : '0';
    return text;
}

// The fields of a state, in the order they are printed, as text and as JSON.
std::vector<std::pair<std::string, std::string>> StateFields(const TCtlState& state) {
    const TpowerSTEP_STATUS_Byte driver = GETPowerStep_STATUS(state.StatusWord);
    return {
        {"status_word", Hex(state.StatusWord, 4)},
        {"hiz", std::to_string(driver.HIZ)},
        {"busy", std::to_string(driver.BUSY)},
        {"sw_f", std::to_string(driver.SW_F)},
        {"sw_evn", std::to_string(driver.SW_EVN)},
        {"dir", driver.DIR ? "forward" : "backward"},
        {"motion", MotionName(driver.MOT_STATUS)},
        {"cmd_error", std::to_string(driver.CMD_ERROR)},
        {"inputs_state", Bits(state.StateInputs)},
        {"inputs_mask", Bits(state.MaskInputs)},
        {"inputs_wait", Bits(state.WaitInputs)},
        {"speed", std::to_string(state.Speed)},
        {"min_speed", std::to_string(state.MinSpeed)},
        {"speed_text", state.SpeedText},
        {"abs_position", std::to_string(state.AbsolutPosition)},
        {"el_position_steps", std::to_string(state.ElPositionSteps)},
        {"el_position_microsteps", std::to_string(state.ElPositionMicrosteps)},
        {"relay", state.Relay ? "on" : "off"},
    };
}

// Fields whose value is a number in JSON.
bool IsNumberField(const std::string& key) {
    static const char* const numbers[] = {"hiz",
                                          "busy",
                                          "sw_f",
                                          "sw_evn",
                                          "cmd_error",
                                          "speed",
                                          "min_speed",
                                          "abs_position",
                                          "el_position_steps",
                                          "el_position_microsteps"};
    for (const char* name : numbers)
        if (key == name)
            return true;
    return false;
}

void AddStateFields(TCtlJson& json,
                    const std::vector<std::pair<std::string, std::string>>& fields) {
    for (const auto& [key, value] : fields) {
        if (IsNumberField(key))
            json.Raw(key, value);
        else if (key == "relay")
            json.Bool(key, value == "on");
        else
            json.Str(key, value);
    }
}

// --- the command, checked before anything is sent ---

enum class TCommandKind : std::uint8_t {
    Status,
    Watch,
    Send,
    WriteProgram,
    ReadProgram,
    LanGet,
    LanSet,
    PasswordSet,
    Reset
};

struct TCommand {
    TCommandKind Kind = TCommandKind::Status;
    std::string Name;
    int Seconds = 0;
    TCOMMANDS_CMD_Type Code = CMD_PowerSTEP01_END;
    std::string TextCode;
    std::uint32_t Data = 0;
    std::uint8_t Memory = 0;
    std::string File;
    std::vector<std::uint32_t> Words; // write-program
    std::map<std::string, std::string> Lan;
    std::string NewPassword;
};

std::optional<std::uint8_t> MemoryNumber(const std::string& text) {
    if (text.size() == 1 && text[0] >= '0' && text[0] <= '3')
        return static_cast<std::uint8_t>(text[0] - '0');
    return std::nullopt;
}

// A MAC as the station's field shows it; colon or dash separated pairs are
// put into that form first.
std::string MacFieldText(const std::string& text) {
    if (text.size() == 17 && (text[2] == ':' || text[2] == '-')) {
        std::string field;
        for (int i = 0; i < 6; ++i) {
            if (i > 0) {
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

// A usage failure: exit status and reason.
struct TUsageError {
    int Exit = CtlExitUsage;
    std::string Reason;
};

std::optional<TUsageError> CheckLanAssignments(const std::vector<std::string>& words,
                                               std::map<std::string, std::string>& lan) {
    for (const std::string& word : words) {
        const std::size_t equals = word.find('=');
        const std::string key = word.substr(0, equals);
        if (equals == std::string::npos ||
            (key != "ip" && key != "port" && key != "mac" && key != "mask" && key != "gw"))
            return TUsageError{CtlExitUsage,
                               "lan set: expected ip=, port=, mac=, mask= or gw=: " + word};
        if (lan.contains(key))
            return TUsageError{CtlExitUsage, "lan set: " + key + " given twice"};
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
        const bool accepted = key == "port" ? (StringContainInteger(value) && repaired == value &&
                                               !(value.size() > 1 && value[0] == '0'))
                                            : repaired == value;
        if (!accepted)
            return TUsageError{CtlExitUsage,
                               "lan set: " + key + "=" + word.substr(equals + 1) +
                                   " is not well-formed" +
                                   (key == "port" ? std::string(" (0..65535)")
                                                  : " (the station would send " + repaired + ")")};
        lan[key] = value;
    }
    if (lan.empty())
        return TUsageError{CtlExitUsage,
                           "lan set: give at least one of ip=, port=, mac=, mask=, gw="};
    return std::nullopt;
}

std::optional<TUsageError> CheckProgram(TCommand& command) {
    std::error_code error;
    const auto lines = ReadProgramFile(command.File, error);
    if (!lines)
        return TUsageError{CtlExitProgram, command.File + ": " + error.message()};
    const TNumberedProgram program = ParseProgramLinesNumbered(*lines);
    if (!program.Skipped.empty()) {
        const TSkippedProgramLine& bad = program.Skipped.front();
        std::string reason =
            command.File + ":" + std::to_string(bad.Line) + ": not a program command line";
        if (bad.ExpectedNumber >= 0)
            reason += " numbered " + std::to_string(bad.ExpectedNumber);
        return TUsageError{CtlExitProgram, reason + ": " + bad.Text};
    }
    for (const TNumberedCommand& line : program.Commands) {
        // The message names the line: it is the row number for the station.
        if (auto message = AddCmdToArray(line.Command.TextCode, line.Command.ParamText, 0, 0,
                                         line.Line, command.Words, Lang))
            return TUsageError{CtlExitProgram, command.File + ":" + *message};
    }
    if (command.Words.empty())
        return TUsageError{CtlExitProgram, command.File + ": no program commands"};
    if (command.Words.size() > TCtlWindows::MaxProgramWords)
        return TUsageError{CtlExitProgram, command.File + ": " +
                                               std::to_string(command.Words.size()) +
                                               " commands do not fit one frame (at most " +
                                               std::to_string(TCtlWindows::MaxProgramWords) + ")"};
    return std::nullopt;
}

std::optional<TUsageError> ParseCommand(const std::vector<std::string>& words, TCommand& command,
                                        const TCtlEnvironment& environment, TOutput& output) {
    const std::string& name = words[0];
    const std::size_t count = words.size() - 1;
    const auto usage = [&](const std::string& form) {
        return TUsageError{CtlExitUsage, "usage: " + form};
    };
    command.Name = name;
    if (name == "status") {
        if (count != 0)
            return usage("status");
        command.Kind = TCommandKind::Status;
    } else if (name == "watch") {
        if (count != 2 || words[1] != "--seconds")
            return usage("watch --seconds N");
        long seconds = 0;
        if (!StringContainInteger(words[2]) || words[2].size() > 6 ||
            (seconds = std::stol(words[2])) < 1 || seconds > 86400)
            return TUsageError{CtlExitUsage, "watch: --seconds must be 1..86400"};
        command.Kind = TCommandKind::Watch;
        command.Seconds = static_cast<int>(seconds);
    } else if (name == "send") {
        if (count < 1 || count > 2)
            return usage("send CODE [DATA]");
        command.Kind = TCommandKind::Send;
        command.TextCode = words[1];
        const TCOMMANDS_CMD_Type code = GetCommandCode(command.TextCode);
        // Only the 61 commands; the program-write rows share code 0 with END.
        if (GetCommandText(command.TextCode) == UnknownCommandText ||
            GetCommandTextCode(code) != command.TextCode)
            return TUsageError{CtlExitUsage, "send: unknown command code " + command.TextCode};
        command.Code = code;
        if (count == 2) {
            const auto data = ParseIntegerText(words[2]);
            if (!data || *data < 0 || static_cast<std::uint32_t>(*data) > MaxCommandData)
                return TUsageError{CtlExitUsage, "send: DATA must be 0.." +
                                                     std::to_string(MaxCommandData) + ": " +
                                                     words[2]};
            command.Data = static_cast<std::uint32_t>(*data);
        }
    } else if (name == "write-program" || name == "read-program") {
        const bool write = name == "write-program";
        if (write ? count != 2 : (count < 1 || count > 2))
            return usage(write ? "write-program MEM FILE" : "read-program MEM [FILE]");
        const auto memory = MemoryNumber(words[1]);
        if (!memory)
            return TUsageError{CtlExitUsage, name + ": MEM must be 0, 1, 2 or 3: " + words[1]};
        command.Kind = write ? TCommandKind::WriteProgram : TCommandKind::ReadProgram;
        command.Memory = *memory;
        if (count == 2)
            command.File = words[2];
        if (write)
            return CheckProgram(command);
    } else if (name == "lan") {
        if (count >= 1 && words[1] == "get" && count == 1) {
            command.Kind = TCommandKind::LanGet;
            command.Name = "lan get";
        } else if (count >= 1 && words[1] == "set") {
            command.Kind = TCommandKind::LanSet;
            command.Name = "lan set";
            return CheckLanAssignments({words.begin() + 2, words.end()}, command.Lan);
        } else {
            return usage("lan get | lan set ip=A port=P mac=M mask=K gw=G");
        }
    } else if (name == "password") {
        if (count < 1 || count > 2 || words[1] != "set")
            return usage("password set [HEX16]");
        command.Kind = TCommandKind::PasswordSet;
        command.Name = "password set";
        if (count == 2) {
            command.NewPassword = words[2];
        } else if (auto fromEnvironment = environment.GetEnv("XQJ_NEW_PASSWORD")) {
            command.NewPassword = *fromEnvironment;
        } else {
            const auto first = environment.PromptSecret("New controller password: ");
            if (!first)
                return TUsageError{CtlExitUsage, "password set: give the new password, set "
                                                 "XQJ_NEW_PASSWORD or run from a terminal"};
            const auto second = environment.PromptSecret("Again: ");
            if (!second || *second != *first)
                return TUsageError{CtlExitUsage, "password set: the two entries differ"};
            command.NewPassword = *first;
        }
        if (!IsControllerPassword(command.NewPassword))
            return TUsageError{CtlExitUsage,
                               "password set: the new password must be 16 hexadecimal digits"};
    } else if (name == "reset") {
        if (count != 0)
            return usage("reset");
        command.Kind = TCommandKind::Reset;
    } else {
        return TUsageError{CtlExitUsage, "unknown command " + name + " (see --help)"};
    }
    (void)output;
    return std::nullopt;
}

// --- the station's shared objects and one controller's link ---

class TSession {
public:
    TSession(const TCtlOptions& options, TOutput& output)
        : FOptions(options), FOutput(output), FRuntime(RuntimeParts()) {
        EventLog().Clear();
        EventLog().SetListener([this](const TLogLine& line, std::string_view sender) {
            Windows.OnLogLine(line, sender);
            if (FOptions.Log)
                FOutput.Note(FormatLogLine(line, sender));
        });
    }

    ~TSession() {
        bool ended = true;
        if (Link) {
            if (FRow >= 0 && CommonDatas)
                CommonDatas->DisconnectController2(FRow, "by user");
            else
                Link->DoCloseSocket();
            ended = Link->WaitFinished(CloseLimit);
        }
        ended = FRuntime.StopLinks() && ended;
        Windows.Detach();
        Link.reset();
        ArrayControllers.Clear();
        if (!ended) {
            FOutput.Note("xqj-ctl: a link thread did not stop in time");
            FRuntime.LeaveToProcessEnd();
            return;
        }
        EventLog().SetListener(nullptr);
        FRuntime.FreeShared();
    }

    TSession(const TSession&) = delete;
    TSession& operator=(const TSession&) = delete;

    TClock::time_point Deadline() const {
        return TClock::now() + std::chrono::milliseconds(FOptions.TimeoutMs);
    }

    // 0 when the controller accepted the password and polling runs. The
    // station's connect flow does the work; the client ticks its timers
    // until the attempt is over or the deadline passes.
    int Connect(const std::string& password, const std::string& command) {
        TConnectRequest request;
        request.Password = password;
        if (FOptions.Transport == TCtlTransport::Tcp) {
            request.USB = false;
            request.Lan = LanFieldTexts(GlobalLan_Parameters);
            request.Lan.IP = FormatAddressText(FOptions.Lan.ip);
            request.Lan.Port = std::to_string(FOptions.Lan.port);
        } else {
            if (const int failed = FindPort(command))
                return failed;
            request.Com.PortItemText = std::to_string(FOptions.ComNumber);
        }
        // What the registration applies to the link.
        CommonDatas->AskMotorStatus = true;
        CommonDatas->ShowAllData = FOptions.Dump == TCtlDump::All;
        CommonDatas->ShowCommandData = FOptions.Dump != TCtlDump::None;

        TConnectFlow flow(FNumbering.get());
        std::optional<bool> accepted;
        flow.OnVerdict = [&](bool verdict) { accepted = verdict; };
        flow.Connect(request);
        const TConnectTimer first =
            request.USB ? TConnectTimer::USBConnection : TConnectTimer::EthernetConnection;
        Link = AttemptLink(request.USB, flow.TimerTag(first));
        if (!flow.TimerEnabled(first) || !Link)
            return FOutput.Fail(
                CtlExitConnection, command,
                Endpoint() + ": " +
                    (flow.Lines().empty() ? std::string("connection error") : flow.Lines().back()));
        Windows.Attach(Link);
        ApplyDumpChoice();
        if (request.USB &&
            !std::static_pointer_cast<TUSBConnection>(Link)->ComPortObj().Connected())
            return FOutput.Fail(CtlExitConnection, command,
                                Endpoint() + ": cannot open " +
                                    *FNumbering->DevicePath(FOptions.ComNumber));

        Windows.WaitFor(
            [&] {
                for (int i = 0; i < ConnectTimerCount; ++i)
                    flow.Tick(static_cast<TConnectTimer>(i));
                return AttemptOver(flow) || Link->Terminated() || VerdictText(180) ||
                       VerdictText(TextReceivedDataLengthError);
            },
            Deadline());
        flow.StopTimers();
        return Verdict(command, request.USB, accepted);
    }

    TCtlWindows Windows;
    std::shared_ptr<TControllerLink> Link;

private:
    // The timing options stand for the saved settings.
    TStationRuntimeParts RuntimeParts() {
        TStationRuntimeParts parts;
        parts.Directory = &Windows;
        parts.ReadSettings = [this](TCommonDatas&) {
            if (FOptions.ReadDelay > 0)
                SocketReadDelay = FOptions.ReadDelay;
            if (FOptions.ResponseTime > 0)
                SocketResponseTime = FOptions.ResponseTime;
            if (FOptions.HandlingTime > 0)
                LanCommandHandlingTime = FOptions.HandlingTime;
        };
        parts.LinkStopLimit = CloseLimit;
        return parts;
    }

    std::string Endpoint() const {
        return FOptions.Transport == TCtlTransport::Tcp
                   ? FormatAddressText(FOptions.Lan.ip) + ":" + std::to_string(FOptions.Lan.port)
                   : "COM" + std::to_string(FOptions.ComNumber);
    }

    void ApplyDumpChoice() {
        Link->AskedAllData = FOptions.Dump == TCtlDump::All;
        Link->AskedCommandsData = FOptions.Dump != TCtlDump::None;
    }

    std::string ConnectBoxReason() const {
        const auto messages = Windows.ConnectMessages();
        return messages.empty() ? std::string("connection error") : messages.back();
    }

    // The serial port's device, numbering the system's ports when the
    // folder does not name it yet.
    int FindPort(const std::string& command) {
        FNumbering = std::make_unique<TPortNumbering>(FOptions.PortsFolder);
        if (!FNumbering->DevicePath(FOptions.ComNumber))
            FNumbering->NumberSystemPorts();
        if (!FNumbering->DevicePath(FOptions.ComNumber))
            return FOutput.Fail(CtlExitConnection, command,
                                Endpoint() + ": no such port (no link " +
                                    (FNumbering->Folder() / Endpoint()).string() + ")");
        return CtlExitOk;
    }

    static std::shared_ptr<TControllerLink> AttemptLink(bool usb, int slot) {
        if (slot < 0)
            return nullptr;
        const auto index = static_cast<std::size_t>(slot);
        if (usb)
            return ArrayUSB.Get(index).value_or(nullptr);
        return ArrayEthernet.Get(index).value_or(nullptr);
    }

    static bool AttemptOver(const TConnectFlow& flow) {
        for (int i = 0; i < ConnectTimerCount; ++i)
            if (flow.TimerEnabled(static_cast<TConnectTimer>(i)))
                return false;
        return true;
    }

    bool VerdictText(int text) const {
        for (int seen : Windows.AuthorizationTexts())
            if (seen == text)
                return true;
        return false;
    }

    // The outcome of the attempt, from the flow's verdict: a refused link
    // has been closed by the flow.
    int Verdict(const std::string& command, bool usb, std::optional<bool> accepted) {
        if (accepted == true && Link->ControllersArrayIndex >= 0) {
            FRow = Link->ControllersArrayIndex;
            return CtlExitOk;
        }
        if (accepted == false)
            return FOutput.Fail(CtlExitRefused, command,
                                Endpoint() + ": the controller refused the password (" +
                                    Lang.GetLangAddF(179) + ")");
        for (int text : {180, TextReceivedDataLengthError})
            if (VerdictText(text))
                return FOutput.Fail(CtlExitRefused, command,
                                    Endpoint() + ": " + Lang.GetLangAddF(text));
        if (!Link->SocketConnected())
            return FOutput.Fail(CtlExitConnection, command,
                                Endpoint() + ": " +
                                    (Link->Terminated() || usb
                                         ? ConnectBoxReason()
                                         : std::string("no connection in time")));
        if (Link->Terminated())
            return FOutput.Fail(CtlExitConnection, command,
                                Endpoint() + ": connection lost during authorisation");
        return FOutput.Fail(CtlExitConnection, command,
                            Endpoint() + ": no answer to the authorisation in time");
    }

    const TCtlOptions& FOptions;
    TOutput& FOutput;
    TStationRuntime FRuntime;
    std::unique_ptr<TPortNumbering> FNumbering;
    int FRow = -1;
};

// --- the commands ---

class TCommandRunner {
public:
    TCommandRunner(TSession& session, TOutput& output, const TCommand& command, int timeoutMs)
        : FSession(session), FOutput(output), FCommand(command), FTimeoutMs(timeoutMs) {}

    int Run() {
        switch (FCommand.Kind) {
        case TCommandKind::Status:
            return Status();
        case TCommandKind::Watch:
            return Watch();
        case TCommandKind::Send:
            return Send();
        case TCommandKind::WriteProgram:
            return WriteProgram();
        case TCommandKind::ReadProgram:
            return ReadProgram();
        case TCommandKind::LanGet:
            return LanGet();
        case TCommandKind::LanSet:
            return LanSet();
        case TCommandKind::PasswordSet:
            return PasswordSet();
        case TCommandKind::Reset:
            return Reset();
        }
        return CtlExitUsage;
    }

private:
    TControllerLink& Link() { return *FSession.Link; }

    int Fail(int exitCode, const std::string& reason) {
        return FOutput.Fail(exitCode, FCommand.Name, reason);
    }

    // Hands a request over and waits for its reply to be handled.
    template <typename Request> TCtlExchange Exchange(Request request) {
        FSession.Windows.BeginExchange();
        request();
        return FSession.Windows.WaitExchange(FSession.Deadline());
    }

    // The reason an exchange that brought no hoped-for answer failed, with
    // its exit status; nothing when the link answered.
    std::optional<int> ExchangeFailure(const TCtlExchange& exchange) {
        if (exchange.LinkEnded)
            return Fail(CtlExitConnection, "connection lost");
        if (!exchange.Completed)
            return Fail(CtlExitConnection,
                        "no answer within " + std::to_string(FTimeoutMs) + " ms");
        for (int text : exchange.AuthorizationTexts)
            return Fail(CtlExitRefused, Lang.GetLangAddF(text));
        return std::nullopt;
    }

    std::optional<std::uint8_t> ResultOf(const TCtlExchange& exchange) {
        return exchange.ShownResult ? exchange.ShownResult : exchange.ResultCode;
    }

    // An exchange whose reply is a result code: 0 when it is OK.
    int ResultExchange(const TCtlExchange& exchange, const std::string& what, TCtlJson json,
                       const std::string& doneText) {
        if (auto failed = ExchangeFailure(exchange))
            return *failed;
        const auto code = ResultOf(exchange);
        if (!code)
            return Fail(
                CtlExitRefused,
                what + ": no result in the answer" +
                    (exchange.ErrorLines.empty() ? "" : " (" + exchange.ErrorLines.back() + ")"));
        json.Str("command", FCommand.Name)
            .Bool("ok", *code == OK)
            .Str("result", ResultName(*code))
            .Int("result_code", *code);
        if (*code != OK) {
            FOutput.Result(json.Int("exit", CtlExitRefused));
            return Fail(CtlExitRefused, what + ": the controller answered " + ResultName(*code) +
                                            " (" + std::to_string(*code) + ")");
        }
        FOutput.Result(json);
        FOutput.Text(doneText + ": OK");
        return CtlExitOk;
    }

    void PrintState(const TCtlState& state, const std::string& command) {
        const auto fields = StateFields(state);
        TCtlJson json;
        json.Str("command", command).Bool("ok", true);
        AddStateFields(json, fields);
        FOutput.Result(json);
        for (const auto& [key, value] : fields)
            FOutput.Text(key + ": " + value);
    }

    int Status() {
        std::uint64_t seen = 0;
        const auto state = FSession.Windows.WaitCycle(seen, FSession.Deadline());
        if (!state)
            return Fail(CtlExitConnection, Link().Terminated()
                                               ? std::string("connection lost")
                                               : "no complete poll cycle within " +
                                                     std::to_string(FTimeoutMs) + " ms");
        PrintState(*state, "status");
        return CtlExitOk;
    }

    int Watch() {
        const auto started = TClock::now();
        const auto end = started + std::chrono::seconds(FCommand.Seconds);
        std::uint64_t seen = 0;
        auto previous = FSession.Windows.WaitCycle(seen, std::min(end, FSession.Deadline()));
        if (!previous)
            return Fail(CtlExitConnection, Link().Terminated() ? std::string("connection lost")
                                                               : "no complete poll cycle in time");
        PrintState(*previous, "watch");
        auto lastCycle = TClock::now();
        for (;;) {
            const auto state = FSession.Windows.WaitCycle(seen, std::min(end, FSession.Deadline()));
            if (state)
                lastCycle = TClock::now();
            if (!state) {
                if (TClock::now() < end && !Link().Terminated() &&
                    Link().SocketActionMode() != SocketActionModeWait)
                    continue; // a slow cycle, still running
                break;
            }
            const auto before = StateFields(*previous);
            const auto after = StateFields(*state);
            std::vector<std::pair<std::string, std::string>> changed;
            for (std::size_t i = 0; i < after.size(); ++i)
                if (after[i].second != before[i].second)
                    changed.push_back(after[i]);
            previous = state;
            if (changed.empty())
                continue;
            const auto elapsed =
                std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - started)
                    .count();
            TCtlJson json;
            json.Str("command", "watch").Bool("ok", true).Int("elapsed_ms", elapsed);
            AddStateFields(json, changed);
            FOutput.Result(json);
            std::string line = "+" + std::to_string(elapsed) + " ms";
            for (const auto& [key, value] : changed)
                line += " " + key + "=" + value;
            FOutput.Text(line);
        }
        if (Link().Terminated())
            return Fail(CtlExitConnection, "connection lost");
        // The link stops polling after a reply it could not use (its thread
        // then idles); a watcher must not end as if nothing had changed.
        if (Link().SocketActionMode() == SocketActionModeWait)
            return Fail(CtlExitConnection, "polling stopped");
        // A serial link keeps polling a controller that no longer answers.
        if (TClock::now() - lastCycle > std::chrono::milliseconds(FTimeoutMs))
            return Fail(CtlExitConnection,
                        "no complete poll cycle within " + std::to_string(FTimeoutMs) + " ms");
        return CtlExitOk;
    }

    // The mirror value a GET command's reply set, by its result code.
    std::optional<std::pair<std::string, std::string>> ReplyValue(std::uint8_t code) {
        switch (code) {
        case COMMAND_GET_STATUS_IN_EVENT:
            return std::pair{std::string("inputs_state"), Bits(Link().StateInputs())};
        case COMMAND_GET_MODE:
            return std::pair{std::string("mode"), Hex(Link().MotorSettings().ZOLT_STATE(), 8)};
        case COMMAND_GET_ABS_POS:
            return std::pair{std::string("abs_position"), std::to_string(Link().AbsolutPosition())};
        case COMMAND_GET_SPEED:
            return std::pair{std::string("speed"), std::to_string(Link().CurrentSpeed())};
        case COMMAND_GET_MIN_SPEED:
            return std::pair{std::string("min_speed"), std::to_string(Link().CurrentMinSpeed())};
        case COMMAND_GET_MAX_SPEED:
            return std::pair{std::string("max_speed"), std::to_string(Link().CurrentMaxSpeed())};
        case STATUS_RELE_SET:
        case STATUS_RELE_CLR:
            return std::pair{std::string("relay"),
                             std::string(Link().RelayStatus() ? "on" : "off")};
        default:
            return std::nullopt;
        }
    }

    int Send() {
        const std::string request = FCommand.TextCode + " " + std::to_string(FCommand.Data);
        const TCtlExchange exchange = Exchange(
            [&] { Link().Send_ZOLT_CMD_Command(FCommand.Code, FCommand.Data, flag_DCNeedResult); });
        if (auto failed = ExchangeFailure(exchange))
            return *failed;
        const auto code = ResultOf(exchange);
        if (!code)
            return Fail(
                CtlExitRefused,
                request + ": no result in the answer" +
                    (exchange.ErrorLines.empty() ? "" : " (" + exchange.ErrorLines.back() + ")"));
        const bool hoped = IsHopedForResult(*code);
        TCtlJson json;
        json.Str("command", "send")
            .Str("code", FCommand.TextCode)
            .Int("data", FCommand.Data)
            .Bool("ok", hoped)
            .Str("result", ResultName(*code))
            .Int("result_code", *code);
        std::string text = request + ": " + ResultName(*code) + " (" + std::to_string(*code) + ")";
        if (const auto value = ReplyValue(*code)) {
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

    int WriteProgram() {
        const TCtlExchange exchange =
            Exchange([&] { Link().WriteProgram(FCommand.Memory, FCommand.Words); });
        TCtlJson json;
        json.Int("memory", FCommand.Memory)
            .Str("file", FCommand.File)
            .Int("words", static_cast<std::int64_t>(FCommand.Words.size()));
        return ResultExchange(exchange, "write-program", json,
                              "wrote " + std::to_string(FCommand.Words.size()) +
                                  " commands into memory " + std::to_string(FCommand.Memory));
    }

    int ReadProgram() {
        const TCtlExchange exchange = Exchange([&] { Link().ReadProgram(FCommand.Memory); });
        if (auto failed = ExchangeFailure(exchange))
            return *failed;
        if (exchange.ResultCode)
            return Fail(CtlExitRefused, "read-program: the controller answered " +
                                            ResultName(*exchange.ResultCode));
        if (!exchange.ErrorLines.empty())
            return Fail(CtlExitRefused, "read-program: " + exchange.ErrorLines.back());
        std::vector<TProgramRow> rows;
        std::string commands = "[";
        for (std::size_t i = 0; i < exchange.ProgramWords.size(); ++i) {
            const std::uint32_t word = exchange.ProgramWords[i];
            const TReadCommandRow read = DecodeReadCommand(
                {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
                 static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 24)});
            rows.push_back({std::to_string(i), read.Param, read.TextCode});
            if (i > 0)
                commands += ",";
            commands += TCtlJson().Str("code", read.TextCode).Int("data", read.Data).Text();
        }
        commands += "]";
        const std::vector<std::string> lines = EditorProgramLines(rows);
        if (!FCommand.File.empty()) {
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
        if (FCommand.File.empty()) {
            for (const std::string& line : lines)
                FOutput.Text(line);
        } else {
            FOutput.Text("read " + std::to_string(rows.size()) + " commands from memory " +
                         std::to_string(FCommand.Memory) + " into " + FCommand.File);
        }
        return CtlExitOk;
    }

    // What the LAN window's Get does: polls off while the request is out.
    std::optional<TLanArray> ReadLan(int& failed) {
        const bool asked = Link().AskedStatus;
        Link().AskedStatus = false;
        const TCtlExchange exchange = Exchange([&] { Link().GetLanParameters(); });
        Link().AskedStatus = asked;
        if (auto failure = ExchangeFailure(exchange)) {
            failed = *failure;
            return std::nullopt;
        }
        if (!exchange.LanBlock) {
            failed = Fail(CtlExitRefused,
                          "lan get: " + (exchange.ErrorLines.empty()
                                             ? std::string("no LAN parameters in the answer")
                                             : exchange.ErrorLines.back()));
            return std::nullopt;
        }
        return exchange.LanBlock;
    }

    int LanGet() {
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

    int LanSet() {
        TLanFieldTexts fields;
        const auto& given = FCommand.Lan;
        if (given.size() < 5) {
            // The values not given are the controller's own.
            int failed = CtlExitOk;
            const auto block = ReadLan(failed);
            if (!block)
                return failed;
            fields = LanArrayTexts(*block);
        }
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
        const TCtlExchange exchange = Exchange([&] { Link().SetLanParameters(block); });
        TCtlJson json;
        json.Str("ip", fields.IP)
            .Str("port", fields.Port)
            .Str("mac", fields.MAC)
            .Str("mask", fields.Mask)
            .Str("gw", fields.MainGate);
        return ResultExchange(exchange, "lan set", json,
                              "LAN parameters set: ip=" + fields.IP + " port=" + fields.Port +
                                  " mac=" + fields.MAC + " mask=" + fields.Mask +
                                  " gw=" + fields.MainGate);
    }

    int PasswordSet() {
        bool converted = true;
        const TCtlExchange exchange = Exchange([&] {
            try {
                Link().SetNewPassword(FCommand.NewPassword);
            } catch (const EPasswordConversionError&) {
                converted = false;
            }
        });
        if (!converted)
            return Fail(CtlExitUsage, "password set: the new password is not hexadecimal");
        return ResultExchange(exchange, "password set", TCtlJson(), "password changed");
    }

    int Reset() {
        const TCtlExchange exchange = Exchange([&] { Link().ResetController(); });
        return ResultExchange(exchange, "reset", TCtlJson(), "controller reset");
    }

    TSession& FSession;
    TOutput& FOutput;
    const TCommand& FCommand;
    const int FTimeoutMs;
};

} // namespace

int RunCtl(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           const TCtlEnvironment& environment) {
    std::string error;
    const auto options = ParseCtlOptions(args, error);
    bool json = false;
    for (const std::string& arg : args)
        json = json || arg == "--json";
    TOutput output(out, err, options ? options->Json : json);
    if (!options)
        return output.Fail(CtlExitUsage, "", error);
    if (options->Help) {
        out << CtlHelpText();
        return CtlExitOk;
    }

    TSession session(*options, output);
    TCommand command;
    if (const auto failure = ParseCommand(options->Command, command, environment, output))
        return output.Fail(failure->Exit, command.Name, failure->Reason);

    std::optional<std::string> password = options->Password;
    if (!password)
        password = environment.GetEnv("XQJ_PASSWORD");
    if (!password)
        password = environment.PromptSecret("Controller password: ");
    if (!password)
        return output.Fail(CtlExitUsage, command.Name,
                           "no password: give --password, set XQJ_PASSWORD or run from a terminal");
    if (!IsControllerPassword(*password))
        return output.Fail(CtlExitUsage, command.Name,
                           "the password must be 16 hexadecimal digits");

    if (const int failed = session.Connect(*password, command.Name))
        return failed;
    return TCommandRunner(session, output, command, options->TimeoutMs).Run();
}
