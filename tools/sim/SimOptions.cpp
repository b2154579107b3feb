/*
 * Turns the simulator's command line into a TSimOptions and renders the help text from the same
 * declarations. Declare binds each option of a fresh CLI::App either straight to a field of
 * TSimOptions or, where the value still needs converting, to a TSimTexts. Validators refuse bad
 * text while CLI11 parses; ParseSimOptions then converts the texts and checks the rules that span
 * several options. No result is kept between calls, and the objects handed to Declare must outlive
 * the parsing, because the app writes through references to them.
 */
#include "SimOptions.h"

#include "CliChecks.h"
#include "protocol/PasswordBlock.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <filesystem>

namespace {

// ParseSimOptions calls the same ParseTcpAddress after parsing, so text accepted here also
// converts there. CLI11 takes an empty result as acceptance and other text as the error message.
const CLI::Validator TcpAddressText(
    [](const std::string& text) {
        return ParseTcpAddress(text) ? std::string()
                                     : "expected a numeric IPv4 address and a port: " + text;
    },
    "");

// "K:MS" of --stall-write, each 0..1000000000.
std::optional<std::pair<int, int>> StallWrite(const std::string& text) {
    const auto number = [](std::string_view digits, int& value) {
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // from_chars also succeeds on a mere numeric prefix, so the end pointer must reach the end
        // of the text, or "20ms" would pass as 20. A number too large for int comes back as an
        // error code.
        return ec == std::errc() && end == digits.data() + digits.size() && value >= 0 &&
               value <= 1000000000;
    };
    const std::size_t colon = text.find(':');
    std::pair<int, int> value;
    // The npos test has to come first: without a colon, substr(0, npos) and substr(npos + 1) both
    // give the whole text, and "5" would pass as {5, 5}.
    if (colon == std::string::npos ||
        !number(std::string_view(text).substr(0, colon), value.first) ||
        !number(std::string_view(text).substr(colon + 1), value.second))
        return std::nullopt;
    return value;
}

const CLI::Validator StallWriteText(
    [](const std::string& text) {
        return StallWrite(text) ? std::string() : "expected K:MS, each 0..1000000000: " + text;
    },
    "");

// An empty link path must be refused here, because ParseSimOptions and TSimServer::Start read an
// empty PtyLink as no link wanted.
const CLI::Validator
    NotEmpty([](const std::string& text) { return text.empty() ? "needs a path" : std::string(); },
             "");

// A file the simulator may create or append to: not a folder, in a folder
// that exists.
const CLI::Validator FileToWrite(
    [](const std::string& text) {
        const std::filesystem::path file(text);
        std::error_code error;
        // The error_code overloads do not throw. A failed lookup counts as no folder, so a file
        // that does not exist yet passes here, while the parent test below turns the same outcome
        // into a refusal.
        if (text.empty() || std::filesystem::is_directory(file, error))
            return "not a file name: " + text;
        // A bare name such as "frames.log" has no parent path and belongs to the current folder;
        // "out/frames.log" needs "out" to exist.
        if (file.has_parent_path() && !std::filesystem::is_directory(file.parent_path(), error))
            return "no such folder: " + file.parent_path().string();
        return std::string();
    },
    "");

// The usage line leads the description; groups are set apart by one empty line.
class TSimFormatter : public CLI::Formatter {
public:
    // Description already begins with a usage line, so the one CLI11 would generate is replaced by
    // a line break.
    std::string make_usage(const CLI::App*, std::string) const override { return "\n"; }
    // CLI11 starts a group with a line break of its own, and substr(1) cuts that one character. It
    // would throw std::out_of_range on an empty text, so the base class must return at least one
    // character.
    std::string make_group(std::string group, bool positional,
                           std::vector<const CLI::Option*> options) const override {
        return CLI::Formatter::make_group(std::move(group), positional, std::move(options))
            .substr(1);
    }
};

constexpr const char* Description = R"(Usage: xqj-sim [options]

A virtual stepper-motor controller. It answers the station's protocol over TCP
and over a pseudo-terminal that behaves as the controller's USB serial port.
It listens only where it is told and never connects anywhere. At start it
prints one line per endpoint ("tcp 127.0.0.1:41234", "pty /dev/pts/7") and
stops cleanly on SIGINT or SIGTERM.)";

// The texts of the options whose value becomes something else, each checked
// by its validator while parsing.
struct TSimTexts {
    // Empty means that --tcp was not given; the clash with --no-tcp is detected by this.
    std::string Tcp;
    std::string Password;
    int ProtocolVersion = 0;
    int Inputs = 0;
    int MaxSeconds = 0;
    std::string StallWrite;
    bool NoTcp = false;
};

// The options, declared once for parsing and for --help.
void Declare(CLI::App& app, TSimOptions& options, TSimTexts& texts) {
    TSimServerConfig& server = options.Server;
    // ParseSimOptions copies both numbers back whether or not their options were given, so they
    // must start from the configuration's own defaults; starting from 0 would overwrite those.
    texts.ProtocolVersion = server.Controller.ProtocolVersion;
    texts.Inputs = server.Controller.Inputs;
    app.name("xqj-sim");
    app.description(Description);
    app.formatter(std::make_shared<TSimFormatter>());
    app.get_formatter()->column_width(25);
    // Without arguments this removes CLI11's built-in help flag, which ends parsing with an
    // exception. The plain flag declared at the end sets options.Help instead, so ParseSimOptions
    // can return normally.
    app.set_help_flag();
    // Options copy these defaults when they are added, so this must precede the first add_option.
    // A repeated option then takes its last value: --inputs 1 --inputs 2 gives 2.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);

    const char* endpoints = "Endpoints";
    app.add_option("--tcp", texts.Tcp,
                   "listen for the station over TCP (default 127.0.0.1:5000;\n"
                   "port 0 picks a free one). HOST is a numeric IPv4 address.")
        ->check(TcpAddressText)
        ->type_name("HOST:PORT")
        ->group(endpoints);
    app.add_flag("--no-tcp", texts.NoTcp, "do not listen over TCP (use with --pty)")
        ->group(endpoints);
    app.add_flag("--pty", server.Pty, "open a pseudo-terminal as the controller's serial port")
        ->group(endpoints);
    app.add_option("--pty-link", server.PtyLink,
                   "also create a symbolic link PATH to it (implies --pty);\n"
                   "with several controllers the index is appended (PATH0, PATH1, ...)")
        ->check(NotEmpty)
        ->type_name("PATH")
        ->group(endpoints);
    // The range does not cover the port limit: port 65000 with 1024 controllers passes here, and
    // TSimServer::Start refuses it once a port exceeds 65535.
    app.add_option("--controllers", server.Controllers,
                   "N independent controllers (1..1024), on consecutive TCP\n"
                   "ports from PORT (each on a free port when PORT is 0)\n"
                   "and on N pseudo-terminals")
        ->transform(Decimal)
        ->check(CLI::Range(1, 1024).description(""))
        ->type_name("N")
        ->group(endpoints);

    const char* controller = "Controller";
    // This range lets ParseSimOptions narrow the parsed int to std::uint8_t without losing bits.
    const CLI::Validator byte = CLI::Range(0, 255).description("");
    app.add_option("--password", texts.Password,
                   "the access password, 16 hexadecimal digits\n"
                   "(default: the factory default password)")
        ->check(HexPassword)
        ->type_name("HEX16")
        ->group(controller);
    app.add_option("--protocol-version", texts.ProtocolVersion,
                   "the protocol version reported on authorisation (0..255, default 1)")
        ->transform(Decimal)
        ->check(byte)
        ->type_name("V")
        ->group(controller);
    app.add_option("--inputs", texts.Inputs, "the state of the eight inputs (0..255, default 0)")
        ->transform(Decimal)
        ->check(byte)
        ->type_name("BYTE")
        ->group(controller);
    app.add_option("--max-seconds", texts.MaxSeconds,
                   "stop after S seconds (default: run until stopped)")
        ->transform(Decimal)
        ->check(CLI::Range(0, 100000000).description(""))
        ->type_name("S")
        ->group(controller);

    const char* faults = "Faults (for robustness tests; 0 = off)";
    const CLI::Validator count = CLI::Range(0, 1000000000).description("");
    TSimFaults& fault = server.Faults;
    // The number goes straight into server.Faults, so an option left out keeps the default of
    // TSimFaults.
    const auto add = [&](const char* name, int& target, const char* unit, const char* what) {
        app.add_option(name, target, what)
            ->transform(Decimal)
            ->check(count)
            ->type_name(unit)
            ->group(faults);
    };
    add("--delay", fault.ReplyDelayMs, "MS", "answer every request MS milliseconds late");
    add("--stop-after", fault.StopAnsweringAfter, "K", "answer the first K requests, then none");
    add("--close-after", fault.CloseAfter, "K",
        "TCP: close the connection after every K-th reply on it");
    add("--split", fault.SplitReplyMs, "MS",
        "send every reply in two pieces MS milliseconds apart\n"
        "(over TCP the header first)");
    add("--corrupt-checksum", fault.CorruptChecksumEvery, "K",
        "every K-th reply carries a wrong checksum byte");
    add("--wrong-length", fault.WrongLengthEvery, "K",
        "every K-th reply declares one data byte more than it has");
    add("--babble", fault.BabbleEveryMs, "MS",
        "send 4096 bytes of garbage every MS milliseconds, unasked,\n"
        "on every connection (once the last burst has left)");
    add("--extra-byte", fault.ExtraByteEvery, "K",
        "every K-th reply carries one data byte more than its kind");
    // Here 0 is a real value and selects requests of type 0. A negative OnlyRequestType means no
    // filter, and the range keeps that off the command line.
    app.add_option("--only-type", fault.OnlyRequestType,
                   "commit the faults of replies only in answers to requests\n"
                   "of type T, counting only those answers")
        ->transform(Decimal)
        ->check(CLI::Range(0, 255).description(""))
        ->type_name("T")
        ->group(faults);
    app.add_option("--stall-write", texts.StallWrite,
                   "pty: after every K-th reply the station's writes to the\n"
                   "port stall for MS milliseconds")
        ->check(StallWriteText)
        ->type_name("K:MS")
        ->group(faults);

    app.add_option("--record", server.RecordFile,
                   "append every frame received and sent to FILE, one line\n"
                   "per frame: milliseconds, controller, endpoint, < (received)\n"
                   "or > (sent), bytes in hexadecimal; password data masked")
        ->check(FileToWrite)
        ->type_name("FILE")
        ->group("Recording");

    app.add_flag("-h,--help", options.Help, "show this text")->group("Help");
}

} // namespace

std::string SimHelpText() {
    TSimOptions options;
    TSimTexts texts;
    CLI::App app;
    Declare(app, options, texts);
    return app.help();
}

std::optional<TSimOptions> ParseSimOptions(const std::vector<std::string_view>& args,
                                           std::string& error) {
    TSimOptions options;
    TSimTexts texts;
    CLI::App app;
    Declare(app, options, texts);
    try {
        // This CLI11 overload expects the arguments last one first, hence the reverse iterators.
        app.parse(std::vector<std::string>(args.rbegin(), args.rend()));
    } catch (const CLI::ParseError& failure) {
        error = std::string(failure.what()) + " (see --help)";
        return std::nullopt;
    }
    TSimServerConfig& server = options.Server;
    if (!texts.Tcp.empty() && texts.NoTcp) {
        error = "give --tcp or --no-tcp, not both";
        return std::nullopt;
    }
    if (const auto address = ParseTcpAddress(texts.Tcp))
        server.TcpAddress = *address;
    server.Tcp = !texts.NoTcp;
    server.Pty = server.Pty || !server.PtyLink.empty();
    server.Controller.Password =
        PasswordBlock(texts.Password.empty() ? FactoryDefaultPassword : texts.Password);
    server.Controller.ProtocolVersion = static_cast<std::uint8_t>(texts.ProtocolVersion);
    server.Controller.Inputs = static_cast<std::uint8_t>(texts.Inputs);
    options.MaxSeconds = texts.MaxSeconds;
    // Without --stall-write the text has no colon, StallWrite returns nothing and both fields keep
    // their defaults.
    if (const auto stall = StallWrite(texts.StallWrite)) {
        server.Faults.StallWriteEvery = stall->first;
        server.Faults.StallWriteMs = stall->second;
    }
    // Tested only now because --pty-link may just have turned Pty on. Help is exempt, so --no-tcp
    // --help still succeeds.
    if (!server.Tcp && !server.Pty && !options.Help) {
        error = "nothing to listen on: --no-tcp needs --pty";
        return std::nullopt;
    }
    return options;
}
