/*
 * Checks how the simulator's command line becomes a TSimOptions, without starting a simulator. The
 * tests go through Parse, which hands the arguments to ParseSimOptions and returns either the
 * options or nothing plus an error text. They first pin the defaults and one full command line,
 * then two tables of refused arguments, and last the help text. The tests share no state, so they
 * can run in any order.
 */
#include "SimOptions.h"

#include "protocol/PasswordBlock.h"

#include <gtest/gtest.h>

namespace {

// Starts each call with an empty message, so a text found in `error` comes from this call alone.
// The message is copied out on success as well as on refusal. The arguments are views, so the
// strings behind them must outlive the call; the literals used here do.
std::optional<TSimOptions> Parse(std::vector<std::string_view> args, std::string* error = nullptr) {
    std::string message;
    auto options = ParseSimOptions(args, message);
    if (error)
        *error = message;
    return options;
}

TEST(SimOptions, DefaultsListenOnLoopbackWithTheFactoryPassword) {
    const auto options = Parse({});
    ASSERT_TRUE(options);
    EXPECT_TRUE(options->Server.Tcp);
    EXPECT_EQ(options->Server.TcpAddress.Host, "127.0.0.1");
    EXPECT_EQ(options->Server.TcpAddress.Port, 5000);
    EXPECT_FALSE(options->Server.Pty);
    EXPECT_EQ(options->Server.Controllers, 1);
    EXPECT_EQ(options->Server.Controller.Password, PasswordBlock("9E253ABED4F4CDE5"));
    EXPECT_EQ(options->Server.Controller.ProtocolVersion, CSVersion);
    // Comparing with a value-initialised TSimFaults states that no fault is switched on unless
    // asked for.
    EXPECT_EQ(options->Server.Faults, TSimFaults{});
}

TEST(SimOptions, EveryOptionIsParsed) {
    const auto options = Parse({"--tcp",
                                "127.0.0.2:0",
                                "--pty-link",
                                "/tmp/x/COM3",
                                "--controllers",
                                "4",
                                "--password",
                                "00112233445566aa",
                                "--protocol-version",
                                "9",
                                "--inputs",
                                "5",
                                "--max-seconds",
                                "3",
                                "--delay",
                                "10",
                                "--stop-after",
                                "11",
                                "--close-after",
                                "12",
                                "--split",
                                "13",
                                "--corrupt-checksum",
                                "14",
                                "--wrong-length",
                                "15",
                                "--stall-write",
                                "16:17",
                                "--babble",
                                "18",
                                "--extra-byte",
                                "19",
                                "--only-type",
                                "12",
                                "--record",
                                "/tmp/rec.txt"});
    ASSERT_TRUE(options);
    const TSimServerConfig& s = options->Server;
    EXPECT_EQ(s.TcpAddress.Host, "127.0.0.2");
    // Port 0 has to pass as a valid number: it asks the system to pick a free port.
    EXPECT_EQ(s.TcpAddress.Port, 0);
    EXPECT_TRUE(s.Pty);
    EXPECT_EQ(s.PtyLink, "/tmp/x/COM3");
    EXPECT_EQ(s.Controllers, 4);
    // The password was given with lower-case hex digits, which the parser must accept as well as
    // the upper-case ones of the default.
    EXPECT_EQ(s.Controller.Password, PasswordBlock("00112233445566aa"));
    EXPECT_EQ(s.Controller.ProtocolVersion, 9);
    EXPECT_EQ(s.Controller.Inputs, 5);
    EXPECT_EQ(options->MaxSeconds, 3);
    // The initialiser is positional, so it depends on the field order of TSimFaults. The values 10
    // to 19 differ so that two swapped fields would show; "16:17" fills two neighbouring fields.
    // The final 12 comes from --only-type, not from --close-after, which has the same number.
    const TSimFaults expected{10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 12};
    EXPECT_EQ(s.Faults, expected);
    EXPECT_EQ(s.RecordFile, "/tmp/rec.txt");
}

TEST(SimOptions, BadValuesAreRefusedWithAReason) {
    // Each row breaks one rule: a password of 15 digits, one of 16 characters with a G that is not
    // hex, an address without a port, a host name, a port above 65535, no controllers, a version
    // that does not fit in a byte, half of a pair, no transport left, a missing value and an
    // unknown option.
    const std::vector<std::vector<std::string_view>> cases = {
        {"--password", "9E4B1D7A0C3F628"},
        {"--password", "9E9W5L8T0O8W341Y"},
        {"--tcp", "127.0.0.1"},
        {"--tcp", "example.org:5000"},
        {"--tcp", "127.0.0.1:70000"},
        {"--controllers", "0"},
        {"--protocol-version", "256"},
        {"--stall-write", "3"},
        {"--no-tcp"},
        {"--delay"},
        {"--frobnicate"},
    };
    for (const auto& args : cases) {
        std::string error;
        EXPECT_FALSE(Parse(args, &error)) << args[0];
        // A refusal without a text would leave the user with no reason, so both halves are
        // checked.
        EXPECT_FALSE(error.empty()) << args[0];
    }
}

TEST(SimOptions, ValuesAreCheckedAsAWhole) {
    // These values begin well or look nearly right, so a parser that stops at the first good part
    // would take them: "3:4:5" starts with a valid pair, "0x10" with a 0, and the lone "17" is a
    // stray argument. The record paths show that the file's place is checked while parsing. Each
    // row needs at least two entries, because the failure text reads args[1].
    const std::vector<std::vector<std::string_view>> cases = {
        {"--stall-write", "3:4:5"},
        {"--stall-write", "16", "17"},
        {"--stall-write", "-1:3"},
        {"--tcp", "127.0.01.1:5000"},
        {"--tcp", "127.0.0.1:5000", "--no-tcp", "--pty"},
        {"--pty-link", ""},
        {"--record", ""},
        {"--record", "/"},
        {"--record", "/nonexistent/xqj-record/frames.txt"},
        {"--inputs", "0x10"},
        {"--controllers", " 2"},
    };
    for (const auto& args : cases) {
        std::string error;
        EXPECT_FALSE(Parse(args, &error)) << args[0] << " " << args[1];
        // The refusal must fit on one line, even when it speaks of an odd value.
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
    const auto last =
        Parse({"--delay", "5", "--delay=6", "--tcp", "localhost:0", "--no-tcp=false"});
    ASSERT_TRUE(last);
    EXPECT_EQ(last->Server.Faults.ReplyDelayMs, 6) << "the last of a repeated option counts";
    EXPECT_EQ(last->Server.TcpAddress.Host, "127.0.0.1");
    EXPECT_TRUE(last->Server.Tcp);
}

TEST(SimOptions, HelpDocumentsEveryOption) {
    // The list is kept by hand, so a new option has to be added here before its help is checked.
    const std::string help = SimHelpText();
    for (const char* option : {"--tcp",
                               "--no-tcp",
                               "--pty",
                               "--pty-link",
                               "--controllers",
                               "--password",
                               "--protocol-version",
                               "--inputs",
                               "--max-seconds",
                               "--delay",
                               "--stop-after",
                               "--close-after",
                               "--split",
                               "--corrupt-checksum",
                               "--wrong-length",
                               "--stall-write",
                               "--babble",
                               "--extra-byte",
                               "--only-type",
                               "--record",
                               "--help"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
    // Help alone is a successful parse with a flag set, not a refusal; the result is dereferenced
    // on that ground.
    EXPECT_TRUE(Parse({"--help"})->Help);
}

} // namespace
