#include "SimOptions.h"

#include "link/PasswordBlock.h"

#include <cctype>
#include <charconv>

namespace {

template <typename T> bool ParseNumber(std::string_view text, T low, T high, T& out) {
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || value < low || value > high)
        return false;
    out = value;
    return true;
}

bool IsHex16(std::string_view text) {
    if (text.size() != PasswordLength)
        return false;
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

} // namespace

std::string SimHelpText() {
    return R"(Usage: xqj-sim [options]

A virtual stepper-motor controller. It answers the station's protocol over TCP
and over a pseudo-terminal that behaves as the controller's USB serial port.
It listens only where it is told and never connects anywhere. At start it
prints one line per endpoint ("tcp 127.0.0.1:41234", "pty /dev/pts/7") and
stops cleanly on SIGINT or SIGTERM.

Endpoints:
  --tcp HOST:PORT        listen for the station over TCP (default 127.0.0.1:5000;
                         port 0 picks a free one). HOST is a numeric IPv4 address.
  --no-tcp               do not listen over TCP (use with --pty)
  --pty                  open a pseudo-terminal as the controller's serial port
  --pty-link PATH        also create a symbolic link PATH to it (implies --pty);
                         with several controllers the index is appended (PATH0, PATH1, ...)
  --controllers N        N independent controllers (1..1024), on consecutive TCP
                         ports from PORT (each on a free port when PORT is 0)
                         and on N pseudo-terminals

Controller:
  --password HEX16       the access password, 16 hexadecimal digits
                         (default: the factory default password)
  --protocol-version V   the protocol version reported on authorisation (0..255, default 1)
  --inputs BYTE          the state of the eight inputs (0..255, default 0)
  --max-seconds S        stop after S seconds (default: run until stopped)

Faults (for robustness tests; 0 = off):
  --delay MS             answer every request MS milliseconds late
  --stop-after K         answer the first K requests, then none
  --close-after K        TCP: close the connection after every K-th reply on it
  --split MS             send every reply in two pieces MS milliseconds apart
                         (over TCP the header first)
  --corrupt-checksum K   every K-th reply carries a wrong checksum byte
  --wrong-length K       every K-th reply declares one data byte more than it has
  --stall-write K:MS     pty: after every K-th reply the station's writes to the
                         port stall for MS milliseconds

Recording:
  --record FILE          append every frame received and sent to FILE, one line
                         per frame: milliseconds, controller, endpoint, < (received)
                         or > (sent), bytes in hexadecimal; password data masked

  --help                 show this text
)";
}

std::optional<TSimOptions> ParseSimOptions(const std::vector<std::string_view>& args,
                                           std::string& error) {
    TSimOptions options;
    options.Server.Controller.Password = PasswordBlock(FactoryDefaultPassword);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view name = args[i];
        const auto value = [&]() -> std::optional<std::string_view> {
            if (i + 1 >= args.size()) {
                error = std::string(name) + " needs a value";
                return std::nullopt;
            }
            return args[++i];
        };
        const auto bad = [&](std::string_view v) {
            error = "invalid value for " + std::string(name) + ": " + std::string(v);
            return std::nullopt;
        };
        const auto count = [&](int& out) -> bool {
            const auto v = value();
            if (!v)
                return false;
            if (!ParseNumber<int>(*v, 0, 1000000000, out)) {
                bad(*v);
                return false;
            }
            return true;
        };

        if (name == "--help" || name == "-h") {
            options.Help = true;
        } else if (name == "--tcp") {
            const auto v = value();
            if (!v)
                return std::nullopt;
            const auto address = ParseTcpAddress(*v);
            if (!address)
                return bad(*v);
            options.Server.Tcp = true;
            options.Server.TcpAddress = *address;
        } else if (name == "--no-tcp") {
            options.Server.Tcp = false;
        } else if (name == "--pty") {
            options.Server.Pty = true;
        } else if (name == "--pty-link") {
            const auto v = value();
            if (!v)
                return std::nullopt;
            if (v->empty())
                return bad(*v);
            options.Server.Pty = true;
            options.Server.PtyLink = std::string(*v);
        } else if (name == "--controllers") {
            const auto v = value();
            if (!v)
                return std::nullopt;
            if (!ParseNumber<int>(*v, 1, 1024, options.Server.Controllers))
                return bad(*v);
        } else if (name == "--password") {
            const auto v = value();
            if (!v)
                return std::nullopt;
            if (!IsHex16(*v)) {
                error = "--password needs exactly 16 hexadecimal digits";
                return std::nullopt;
            }
            options.Server.Controller.Password = PasswordBlock(*v);
        } else if (name == "--protocol-version") {
            const auto v = value();
            if (!v)
                return std::nullopt;
            if (!ParseNumber<std::uint8_t>(*v, 0, 255, options.Server.Controller.ProtocolVersion))
                return bad(*v);
        } else if (name == "--inputs") {
            const auto v = value();
            if (!v)
                return std::nullopt;
            if (!ParseNumber<std::uint8_t>(*v, 0, 255, options.Server.Controller.Inputs))
                return bad(*v);
        } else if (name == "--max-seconds") {
            const auto v = value();
            if (!v)
                return std::nullopt;
            int seconds = 0;
            if (!ParseNumber<int>(*v, 0, 100000000, seconds))
                return bad(*v);
            options.MaxSeconds = seconds;
        } else if (name == "--delay") {
            if (!count(options.Server.Faults.ReplyDelayMs))
                return std::nullopt;
        } else if (name == "--stop-after") {
            if (!count(options.Server.Faults.StopAnsweringAfter))
                return std::nullopt;
        } else if (name == "--close-after") {
            if (!count(options.Server.Faults.CloseAfter))
                return std::nullopt;
        } else if (name == "--split") {
            if (!count(options.Server.Faults.SplitReplyMs))
                return std::nullopt;
        } else if (name == "--corrupt-checksum") {
            if (!count(options.Server.Faults.CorruptChecksumEvery))
                return std::nullopt;
        } else if (name == "--wrong-length") {
            if (!count(options.Server.Faults.WrongLengthEvery))
                return std::nullopt;
        } else if (name == "--stall-write") {
            const auto v = value();
            if (!v)
                return std::nullopt;
            const std::size_t colon = v->find(':');
            if (colon == std::string_view::npos ||
                !ParseNumber<int>(v->substr(0, colon), 0, 1000000000,
                                  options.Server.Faults.StallWriteEvery) ||
                !ParseNumber<int>(v->substr(colon + 1), 0, 1000000000,
                                  options.Server.Faults.StallWriteMs))
                return bad(*v);
        } else if (name == "--record") {
            const auto v = value();
            if (!v)
                return std::nullopt;
            if (v->empty())
                return bad(*v);
            options.Server.RecordFile = std::string(*v);
        } else {
            error = "unknown option: " + std::string(name) + " (see --help)";
            return std::nullopt;
        }
    }
    if (!options.Server.Tcp && !options.Server.Pty && !options.Help) {
        error = "nothing to listen on: --no-tcp needs --pty";
        return std::nullopt;
    }
    return options;
}
