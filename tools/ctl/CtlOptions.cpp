#include "CtlOptions.h"

#include "link/PortNumbering.h"

#include <charconv>

namespace {

std::optional<long> WholeNumber(const std::string& text, long low, long high) {
    long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return std::nullopt;
    return value;
}

// A dotted IPv4 address, strictly: four decimal octets.
std::optional<std::array<std::uint8_t, 4>> DottedAddress(const std::string& text) {
    if (text == "localhost")
        return std::array<std::uint8_t, 4>{127, 0, 0, 1};
    std::array<std::uint8_t, 4> octets{};
    std::size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        const std::size_t dot = text.find('.', start);
        const bool last = i == 3;
        if (last != (dot == std::string::npos))
            return std::nullopt;
        const std::string group = text.substr(start, last ? std::string::npos : dot - start);
        if (group.empty() || group.size() > 3)
            return std::nullopt;
        const auto value = WholeNumber(group, 0, 255);
        if (!value)
            return std::nullopt;
        octets[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(*value);
        start = dot + 1;
    }
    return octets;
}

} // namespace

bool IsControllerPassword(const std::string& text) {
    if (text.size() != 16)
        return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    return true;
}

std::optional<TCtlOptions> ParseCtlOptions(const std::vector<std::string>& args,
                                           std::string& error) {
    TCtlOptions options;
    std::size_t i = 0;
    for (; i < args.size(); ++i) {
        std::string name = args[i];
        if (name == "--")
            break;
        if (!name.starts_with("-"))
            break;
        std::optional<std::string> inlineValue;
        if (const std::size_t equals = name.find('='); equals != std::string::npos) {
            inlineValue = name.substr(equals + 1);
            name.resize(equals);
        }
        const auto value = [&]() -> std::optional<std::string> {
            if (inlineValue)
                return inlineValue;
            if (i + 1 >= args.size()) {
                error = name + " needs a value";
                return std::nullopt;
            }
            return args[++i];
        };
        const auto milliseconds = [&](int& target) {
            const auto text = value();
            if (!text)
                return false;
            const auto number = WholeNumber(*text, 1, 600000);
            if (!number) {
                error = name + ": not a time in milliseconds (1..600000): " + *text;
                return false;
            }
            target = static_cast<int>(*number);
            return true;
        };

        if (name == "--help" || name == "-h") {
            options.Help = true;
        } else if (name == "--log") {
            options.Log = true;
        } else if (name == "--json") {
            options.Json = true;
        } else if (name == "--tcp") {
            const auto text = value();
            if (!text)
                return std::nullopt;
            const std::size_t colon = text->rfind(':');
            const auto address =
                colon == std::string::npos ? std::nullopt : DottedAddress(text->substr(0, colon));
            const auto port = colon == std::string::npos
                                  ? std::nullopt
                                  : WholeNumber(text->substr(colon + 1), 1, 65535);
            if (!address || !port) {
                error = "--tcp: expected an IPv4 address and a port, as 127.0.0.1:5000: " + *text;
                return std::nullopt;
            }
            options.Transport = TCtlTransport::Tcp;
            options.Lan.ip = *address;
            options.Lan.port = static_cast<std::uint16_t>(*port);
        } else if (name == "--serial") {
            const auto text = value();
            if (!text)
                return std::nullopt;
            const int number = ComNumberOfName(*text);
            if (number <= 0) {
                error = "--serial: expected a port name COM<n>: " + *text;
                return std::nullopt;
            }
            options.Transport = TCtlTransport::Serial;
            options.ComNumber = number;
        } else if (name == "--ports") {
            const auto text = value();
            if (!text)
                return std::nullopt;
            options.PortsFolder = *text;
        } else if (name == "--password") {
            const auto text = value();
            if (!text)
                return std::nullopt;
            options.Password = *text;
        } else if (name == "--read-delay") {
            if (!milliseconds(options.ReadDelay))
                return std::nullopt;
        } else if (name == "--response-time") {
            if (!milliseconds(options.ResponseTime))
                return std::nullopt;
        } else if (name == "--handling-time") {
            if (!milliseconds(options.HandlingTime))
                return std::nullopt;
        } else if (name == "--timeout") {
            if (!milliseconds(options.TimeoutMs))
                return std::nullopt;
        } else if (name == "--dump") {
            const auto text = value();
            if (!text)
                return std::nullopt;
            if (*text == "commands")
                options.Dump = TCtlDump::Commands;
            else if (*text == "all")
                options.Dump = TCtlDump::All;
            else {
                error = "--dump: expected commands or all: " + *text;
                return std::nullopt;
            }
            options.Log = true; // the dumps are log lines
        } else {
            error = "unknown option " + name;
            return std::nullopt;
        }
        if (!error.empty())
            return std::nullopt;
    }
    if (i < args.size() && args[i] == "--")
        ++i;
    options.Command.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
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
    if (options.Password && !IsControllerPassword(*options.Password)) {
        error = "--password: expected 16 hexadecimal digits";
        return std::nullopt;
    }
    return options;
}

std::string CtlHelpText() {
    return R"(xqj-ctl: drive a controller over the station's links from the command line.

usage: xqj-ctl (--tcp HOST:PORT | --serial COM<n>) [options] COMMAND ...

connection
  --tcp HOST:PORT          the controller's IPv4 address (or localhost) and TCP port
  --serial COM<n>          the controller's serial port, numbered through the folder of
                           port links (see --ports)
  --ports DIR              folder of the COM<n> links to devices (default data/ports)
  --password HEX16         the controller's password, 16 hexadecimal digits; otherwise
                           taken from the environment variable XQJ_PASSWORD, otherwise
                           asked for without echo when standard input is a terminal.
                           There is no built-in default.

timing (milliseconds; the station's default is 150 each)
  --read-delay MS          wait between sending a request and reading its reply
  --response-time MS       pause between poll cycles
  --handling-time MS       the station's wait after handing over a request
  --timeout MS             longest wait for the connection, the verdict and each
                           answer (default 5000)

output
  --log                    print the station's log lines to standard error
  --dump commands|all      also log the bytes of each command exchange, or of every
                           frame including polls (password bytes show as **)
  --json                   print one JSON object per result on standard output
  -h, --help               this text

commands
  status                   authorise, run one poll cycle, print the driver status
                           (decoded), inputs, speed, positions and relay
  watch --seconds N        keep polling for N seconds and print each change
  send CODE [DATA]         send one command by its text code (MOVE_F 2400); DATA is
                           0..4194303, default 0; print the controller's answer
  write-program MEM FILE   read a program file of the station's format and write it into
                           program memory MEM (0-3); nothing is sent when a line of the
                           file is malformed
  read-program MEM [FILE]  read program memory MEM and print it, or save it to FILE, in
                           the station's program-file format
  lan get                  print the controller's LAN parameters
  lan set ip=A port=P mac=M mask=K gw=G
                           set the LAN parameters; omitted ones keep the controller's
                           current values; mac as 00:F8:DC:3F:00:00 or
                           "0x00 0xF8 0xDC 0x3F 0x00 0x00"; DNS 0.0.0.0 and DHCP 1 are sent
  password set [HEX16]     set a new controller password; without HEX16 it is taken from
                           XQJ_NEW_PASSWORD or asked for twice without echo
  reset                    reset the controller's motor control module

exit status
  0  the controller answered as hoped
  1  the controller refused the password or answered with an error
  2  the command line is wrong
  3  no connection, the connection was lost, or no answer in time
  4  the program file cannot be read or written, or has a malformed line
A failure prints one line with the reason on standard error.
)";
}
