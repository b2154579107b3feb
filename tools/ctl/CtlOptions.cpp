/*
 * Turns the argument list into checked TCtlOptions and supplies the help text and the printable
 * name of a target. Declare describes the options once; ParseCtlOptions and CtlHelpText each run
 * it on a fresh CLI::App, so parsing and help cannot drift apart. Validators judge the raw texts
 * during parsing, and ParseCtlOptions then converts those texts into targets, password and dump
 * mode. Rules that span several options, such as how many targets a command may have, are checked
 * last.
 */
#include "CtlOptions.h"

#include "CliChecks.h"
#include "link/PortNumbering.h"

#include <CLI/CLI.hpp>

#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

#include <algorithm>
#include <charconv>
#include <cstring>

namespace {

struct TTcpTarget {
    std::array<std::uint8_t, 4> Ip{};
    std::uint16_t Port = 0;
};

// "HOST:PORT": a strictly dotted IPv4 address (or localhost) and a port 1..65535.
std::optional<TTcpTarget> TcpTarget(const std::string& text) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos)
        return std::nullopt;
    const std::string host = text.substr(0, colon);
    in_addr address{};
    // Only the literal word localhost is replaced; no name lookup takes place, so any other host
    // name fails here.
    if (::inet_pton(AF_INET, host == "localhost" ? "127.0.0.1" : host.c_str(), &address) != 1)
        return std::nullopt;
    TTcpTarget target;
    // inet_pton stores the address in network byte order, so a plain copy keeps the written order
    // on any machine.
    std::memcpy(target.Ip.data(), &address, target.Ip.size());
    const char* port = text.data() + colon + 1;
    const char* end = text.data() + text.size();
    // The 16-bit target makes from_chars report 65536 as out of range, and it accepts no sign or
    // leading space. Comparing stop with end refuses trailing characters, as in "5000x"; an empty
    // port fails as an invalid number.
    const auto [stop, ec] = std::from_chars(port, end, target.Port);
    if (ec != std::errc() || stop != end || target.Port == 0)
        return std::nullopt;
    return target;
}

// CLI11 takes an empty string from a validator as acceptance and anything else as the error
// message. The empty description keeps extra text out of the help.
const CLI::Validator TcpTargetText(
    [](const std::string& text) {
        return TcpTarget(text) ? std::string()
                               : "expected an IPv4 address and a port, as 127.0.0.1:5000: " + text;
    },
    "");

// A result of 0 or less from ComNumberOfName counts as no port name, so accepted ports are
// numbered from 1.
const CLI::Validator ComPortName(
    [](const std::string& text) {
        return ComNumberOfName(text) > 0 ? std::string() : "expected a port name COM<n>: " + text;
    },
    "");

// The usage line is ours, as the command after the options is no option;
// groups are set apart by one empty line.
class TCtlFormatter : public CLI::Formatter {
public:
    std::string make_usage(const CLI::App*, std::string) const override {
        return "\nusage: xqj-ctl (--tcp HOST:PORT | --serial COM<n>) [options] COMMAND ...\n\n";
    }
    // substr(1) cuts the line break that the base class puts before the group's heading; it relies
    // on that text not being empty.
    std::string make_group(std::string group, bool positional,
                           std::vector<const CLI::Option*> options) const override {
        return CLI::Formatter::make_group(std::move(group), positional, std::move(options))
            .substr(1);
    }
};

constexpr const char* Description =
    "xqj-ctl: drive a controller over the station's links from the command line.";

// Shown at the end of the help. The exit statuses listed in it repeat the CtlExit constants of
// CtlOptions.h, so a change to either needs the other.
constexpr const char* Footer = R"(commands:
  status                   authorise, run one poll cycle, print the driver status
                           (decoded), inputs, speed, positions and relay
  watch --seconds N        keep polling for N seconds and print each change
  send CODE [DATA]         send one command by its text code (MOVE_F 2400); DATA is
                           0..4194303, default 0; print the controller's answer
  write-program MEM FILE   read a program file of the station's format and write it into
                           program memory MEM (0-3); nothing is sent when a line of the
                           file is malformed. With several targets it writes to each in
                           turn, prints one line per controller ("TARGET: ..."), goes on
                           past failures and exits with the highest status of any
  read-program [--force] MEM [FILE]
                           read program memory MEM and print it, or save it to FILE, in
                           the station's program-file format; FILE is refused when it is
                           not a regular file or a link another user owns in a folder
                           others may write to, and, unless --force, when it is read-only
                           or belongs to another user (a symbolic link is followed)
  verify-program MEM FILE  read program memory MEM and compare it word by word with the
                           program file; prints "verified: N commands ..." or each
                           command that differs; exit status 5 when they differ
  lan get                  print the controller's LAN parameters
  lan set ip=A port=P mac=M mask=K gw=G
                           set the LAN parameters; omitted ones keep the controller's
                           current values; mac as 00:F8:DC:3F:00:00 or
                           "0x00 0xF8 0xDC 0x3F 0x00 0x00"; DNS 0.0.0.0 and DHCP 1 are sent
  password set [HEX16]     set a new controller password; without HEX16 it is taken from
                           XQJ_NEW_PASSWORD or asked for twice without echo
  reset                    reset the controller's motor control module

exit status:
  0  the controller answered as hoped
  1  the controller refused the password or answered with an error
  2  the command line is wrong
  3  no connection, the connection was lost, or no answer in time
  4  the program file cannot be read or written, or has a malformed line
  5  verify-program: the memory does not hold the file's program
A failure prints one line with the reason on standard error.)";

// The texts of the options whose value becomes something else, each checked
// by its validator while parsing.
struct TCtlTexts {
    // Vectors, because --tcp and --serial may be repeated and each occurrence adds a target.
    std::vector<std::string> Tcp;
    std::vector<std::string> Serial;
    std::string Password;
    std::string Dump;
};

// The options, declared once for parsing and for --help.
void Declare(CLI::App& app, TCtlOptions& options, TCtlTexts& texts) {
    app.description(Description);
    app.footer(Footer);
    app.formatter(std::make_shared<TCtlFormatter>());
    app.get_formatter()->column_width(27);
    // Removes CLI11's own help flag, which would end parsing with an exception; the -h,--help flag
    // declared below just sets options.Help.
    app.set_help_flag();
    app.prefix_command(); // the command and its words follow the options untouched
    // The defaults are copied into options added afterwards, so this has to precede the first
    // add_option. With it a repeated option keeps its last value: --timeout 100 --timeout 200
    // gives 200.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);

    const char* connection = "connection";
    app.add_option("--tcp", texts.Tcp,
                   "the controller's IPv4 address (or localhost) and TCP port;\n"
                   "write-program takes several --tcp and --serial")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->allow_extra_args(false) // one value per occurrence; the command follows
        ->check(TcpTargetText)
        ->type_name("HOST:PORT")
        ->group(connection);
    app.add_option("--serial", texts.Serial,
                   "the controller's serial port, numbered through the folder of\n"
                   "port links (see --ports)")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->allow_extra_args(false) // one value per occurrence; the command follows
        ->check(ComPortName)
        ->type_name("COM<n>")
        ->group(connection);
    app.add_option("--ports", options.PortsFolder,
                   "folder of the COM<n> links to devices (default: the station's,\n"
                   "data/ports here or in the user's data folder)")
        ->check(CLI::ExistingDirectory.description(""))
        ->type_name("DIR")
        ->group(connection);
    app.add_option("--password", texts.Password,
                   "the controller's password, 16 hexadecimal digits; otherwise\n"
                   "taken from the environment variable XQJ_PASSWORD, otherwise\n"
                   "asked for without echo when standard input is a terminal.\n"
                   "There is no built-in default.")
        ->check(HexPassword)
        ->type_name("HEX16")
        ->group(connection);

    const char* timing = "timing (milliseconds; the station's default is 150 each)";
    // The range is applied only to values given on the command line, so the default of -1 for an
    // unset delay passes untouched.
    const CLI::Validator range = CLI::Range(1, 600000).description("");
    // Declares one timing option bound to its field. CLI11 runs a transform ahead of the checks,
    // so the range judges the text that Decimal leaves.
    const auto milliseconds = [&](const char* name, int& target, const char* what) {
        app.add_option(name, target, what)
            ->transform(Decimal)
            ->check(range)
            ->type_name("MS")
            ->group(timing);
    };
    milliseconds("--read-delay", options.ReadDelay,
                 "longest wait for a reply to begin; a reply later than\n"
                 "this counts as none (raise it for a slow controller)");
    milliseconds("--response-time", options.ResponseTime, "pause between poll cycles");
    milliseconds("--handling-time", options.HandlingTime,
                 "the station's wait after handing over a request");
    milliseconds("--timeout", options.TimeoutMs,
                 "longest wait for the connection and the verdict, a\n"
                 "command's exchange or a poll cycle (default 5000)");

    const char* output = "output";
    app.add_flag("--log", options.Log, "print the station's log lines to standard error")
        ->group(output);
    app.add_option("--dump", texts.Dump,
                   "also log the bytes of each command exchange, or of every\n"
                   "frame including polls (password bytes show as **)")
        ->check(CLI::IsMember({"commands", "all"}).description(""))
        ->type_name("commands|all")
        ->group(output);
    app.add_flag("--json", options.Json, "print one JSON object per result on standard output")
        ->group(output);
    app.add_flag("-h,--help", options.Help, "this text")->group(output);
}

} // namespace

// Returns nothing at the first problem, with one reason in error. The order decides which reason
// wins: option syntax, unknown option, too many targets, missing command, missing target.
std::optional<TCtlOptions> ParseCtlOptions(const std::vector<std::string>& args,
                                           std::string& error) {
    TCtlOptions options;
    TCtlTexts texts;
    CLI::App app;
    Declare(app, options, texts);
    try {
        // CLI11's vector overload expects the arguments in reverse order. It reads every element
        // as an argument, so args must not start with the program name.
        app.parse(std::vector<std::string>(args.rbegin(), args.rend()));
    } catch (const CLI::ParseError& failure) {
        error = failure.what();
        return std::nullopt;
    }
    options.Command = app.remaining();
    // A leading "--" only separates options from the command and is dropped. Otherwise a first
    // word that starts with a dash is an option CLI11 did not recognise and left over. Later words
    // are not examined, since they belong to the command, as in "read-program --force 1".
    if (!options.Command.empty() && options.Command.front() == "--")
        options.Command.erase(options.Command.begin());
    else if (!options.Command.empty() && options.Command.front().starts_with("-")) {
        error = "unknown option " + options.Command.front();
        return std::nullopt;
    }
    // The texts passed TcpTargetText during parsing, so this second reading of them is expected to
    // succeed.
    for (const std::string& text : texts.Tcp) {
        TCtlTarget target{TCtlTransport::Tcp, {}, 0};
        if (const auto tcp = TcpTarget(text)) {
            target.Lan.ip = tcp->Ip;
            target.Lan.port = tcp->Port;
        }
        options.Targets.push_back(target);
    }
    for (const std::string& text : texts.Serial)
        options.Targets.push_back({TCtlTransport::Serial, {}, ComNumberOfName(text)});
    const bool several = options.Targets.size() > 1;
    const bool toMany = !options.Command.empty() && options.Command.front() == "write-program";
    // A request for help is let through even with too many targets. Two ports of the same kind
    // give the second message, a mix of kinds the first.
    if (several && !toMany && !options.Help) {
        error = !texts.Tcp.empty() && !texts.Serial.empty()
                    ? "give --tcp HOST:PORT or --serial COM<n>, not both"
                    : "several targets are for write-program only";
        return std::nullopt;
    }
    // The single-target fields mirror the first target; with none given, Transport stays None,
    // which the last check below depends on.
    if (!options.Targets.empty()) {
        options.Transport = options.Targets.front().Transport;
        options.Lan = options.Targets.front().Lan;
        options.ComNumber = options.Targets.front().ComNumber;
    }
    // The count tells an option that was given from one that was not, so Password stays unset when
    // it is absent.
    if (app.count("--password") > 0)
        options.Password = texts.Password;
    if (!texts.Dump.empty()) {
        options.Dump = texts.Dump == "all" ? TCtlDump::All : TCtlDump::Commands;
        options.Log = true; // the dumps are log lines
    }
    // Help needs neither a command nor a target, so it leaves before those two checks; the errors
    // found above still take precedence.
    if (options.Help)
        return options;
    if (options.Command.empty()) {
        error = "no command given (see --help)";
        return std::nullopt;
    }
    if (options.Transport == TCtlTransport::None) {
        error = "give --tcp HOST:PORT or --serial COM<n>";
        return std::nullopt;
    }
    return options;
}

// Nothing is parsed here: options and texts exist only to give Declare something to bind to.
std::string CtlHelpText() {
    TCtlOptions options;
    TCtlTexts texts;
    CLI::App app;
    Declare(app, options, texts);
    return app.help("xqj-ctl");
}

// Any transport other than Serial is written as address and port.
std::string CtlTargetName(const TCtlTarget& target) {
    if (target.Transport == TCtlTransport::Serial)
        return "COM" + std::to_string(target.ComNumber);
    const auto& ip = target.Lan.ip;
    return std::to_string(ip[0]) + "." + std::to_string(ip[1]) + "." + std::to_string(ip[2]) + "." +
           std::to_string(ip[3]) + ":" + std::to_string(target.Lan.port);
}
