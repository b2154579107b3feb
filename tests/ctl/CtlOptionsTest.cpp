/*
 * Checks how ParseCtlOptions turns words into TCtlOptions or into a reason for refusal. The cases
 * go from accepted lines and defaults, through the point where options end and the command's own
 * words begin, to bad addresses, other bad lines and the help text. Nothing here opens a
 * connection.
 */
#include "CtlOptions.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using Lines = std::vector<std::string>;

// Lets a test leave the message out when it cares only for the result. The caller's string is
// overwritten on success too.
std::optional<TCtlOptions> Parse(const Lines& args, std::string* error = nullptr) {
    std::string message;
    auto options = ParseCtlOptions(args, message);
    if (error)
        *error = message;
    return options;
}

TEST(CtlOptionsTest, EveryOptionIsParsed) {
    // Covers both spellings of a value, "--read-delay=40" and two separate words. The password
    // keeps its mixed case, and 600000 is the longest timeout taken: 600001 is refused further
    // down.
    const auto options = Parse({"--tcp", "127.0.0.2:5001", "--password", "00112233445566aA",
                                "--read-delay=40", "--response-time", "20", "--handling-time", "41",
                                "--timeout", "600000", "--dump", "all", "--json", "status"});
    ASSERT_TRUE(options);
    EXPECT_EQ(options->Transport, TCtlTransport::Tcp);
    EXPECT_EQ(options->Lan.ip, (std::array<std::uint8_t, 4>{127, 0, 0, 2}));
    EXPECT_EQ(options->Lan.port, 5001);
    EXPECT_EQ(options->Password, "00112233445566aA");
    EXPECT_EQ(options->ReadDelay, 40);
    EXPECT_EQ(options->ResponseTime, 20);
    EXPECT_EQ(options->HandlingTime, 41);
    EXPECT_EQ(options->TimeoutMs, 600000);
    EXPECT_EQ(options->Dump, TCtlDump::All);
    EXPECT_TRUE(options->Log) << "the dumps are log lines";
    EXPECT_TRUE(options->Json);
    EXPECT_EQ(options->Command, Lines{"status"});
}

TEST(CtlOptionsTest, DefaultsAndTheSerialPort) {
    // An unset read delay stays at -1, which tells it apart from a given one, since 0 is refused.
    // The folder is "." because --ports must name one that exists.
    const auto options = Parse({"--serial", "COM5", "--ports", ".", "send", "MOVE_F", "2400"});
    ASSERT_TRUE(options);
    EXPECT_EQ(options->Transport, TCtlTransport::Serial);
    EXPECT_EQ(options->ComNumber, 5);
    EXPECT_EQ(options->PortsFolder, ".");
    EXPECT_FALSE(options->Password);
    EXPECT_EQ(options->ReadDelay, -1);
    EXPECT_EQ(options->TimeoutMs, 5000);
    EXPECT_EQ(options->Dump, TCtlDump::None);
    EXPECT_FALSE(options->Log);
    EXPECT_EQ(options->Command, (Lines{"send", "MOVE_F", "2400"}));
}

TEST(CtlOptionsTest, TheCommandsWordsAreItsOwn) {
    // The first word that is not an option starts the command, so --seconds reaches watch unparsed
    // instead of being refused as unknown. The name localhost is turned into 127.0.0.1.
    const auto watch = Parse({"--tcp", "localhost:5000", "watch", "--seconds", "5"});
    ASSERT_TRUE(watch);
    EXPECT_EQ(watch->Lan.ip, (std::array<std::uint8_t, 4>{127, 0, 0, 1}));
    EXPECT_EQ(watch->Command, (Lines{"watch", "--seconds", "5"}));
    // A bare "--" ends the options and is itself dropped, which lets a command begin with dashes.
    const auto marked = Parse({"--tcp", "127.0.0.1:1", "--", "--odd"});
    ASSERT_TRUE(marked);
    EXPECT_EQ(marked->Command, Lines{"--odd"});
    const auto last =
        Parse({"--timeout", "100", "--timeout", "200", "--tcp", "127.0.0.1:1", "reset"});
    ASSERT_TRUE(last);
    EXPECT_EQ(last->TimeoutMs, 200) << "the last of a repeated option counts";
}

TEST(CtlOptionsTest, AddressesAreStrictlyDotted) {
    // The extremes 0 and 255 are valid parts of an address.
    for (const char* address : {"127.0.0.1", "10.0.0.255", "0.0.0.0"}) {
        const auto options = Parse({"--tcp", std::string(address) + ":5000", "status"});
        EXPECT_TRUE(options) << address;
    }
    // Each target breaks one rule: the port must be present, lie in 1 to 65535 and be digits
    // alone; the address needs exactly four parts of at most 255, with no sign, leading zero or
    // space. Host names other than localhost are not looked up.
    for (const char* target :
         {"127.0.0.1", "127.0.0.1:", "127.0.0.1:0", "127.0.0.1:65536", "127.0.0.1:5x",
          "127.0.0:5000", "127.0.0.1.1:5000", "256.0.0.1:5000", "127.0.0.01:5000",
          "127.0.0.+1:5000", " 127.0.0.1:5000", "example.org:5000", "::1:5000", ":5000"}) {
        std::string error;
        EXPECT_FALSE(Parse({"--tcp", target, "status"}, &error)) << target;
        // The reason has to name the option at fault.
        EXPECT_NE(error.find("--tcp"), std::string::npos) << error;
    }
}

TEST(CtlOptionsTest, WrongLinesAreRefusedWithOneLineOfReason) {
    // Among these are a missing target, a missing command, two kinds of target for a command other
    // than write-program, a password whose sixteenth character is no hex digit, numbers with a
    // unit or a 0x prefix, and a last option left without its value.
    const std::vector<Lines> cases = {
        {"status"},
        {"--tcp", "127.0.0.1:1"},
        {"--tcp", "127.0.0.1:1", "--serial", "COM3", "status"},
        {"--serial", "COM0", "status"},
        {"--serial", "COM3", "--ports", "/nonexistent/xqj-ports", "status"},
        {"--tcp", "127.0.0.1:1", "--password", "0123456789abcdeg", "status"},
        {"--tcp", "127.0.0.1:1", "--read-delay", "0", "status"},
        {"--tcp", "127.0.0.1:1", "--timeout", "600001", "status"},
        {"--tcp", "127.0.0.1:1", "--handling-time", "5ms", "status"},
        {"--tcp", "127.0.0.1:1", "--handling-time", "0x20", "status"},
        {"--tcp", "127.0.0.1:1", "--dump", "some", "status"},
        {"--tcp", "127.0.0.1:1", "--frobnicate", "status"},
        {"--tcp", "127.0.0.1:1", "--timeout"},
    };
    for (const Lines& args : cases) {
        std::string error;
        EXPECT_FALSE(Parse(args, &error)) << args.back();
        EXPECT_FALSE(error.empty()) << args.back();
        // The reason must fit on one line, so a line break inside it counts as a failure.
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

TEST(CtlOptionsTest, HelpNeedsNothingElseAndListsEveryOption) {
    // Help is accepted with neither target nor command, which are otherwise required.
    const auto options = Parse({"--help"});
    ASSERT_TRUE(options);
    EXPECT_TRUE(options->Help);
    EXPECT_TRUE(Parse({"-h"})->Help);
    const std::string help = CtlHelpText();
    for (const char* option :
         {"--tcp HOST:PORT", "--serial COM<n>", "--ports DIR", "--password HEX16",
          "--read-delay MS", "--response-time MS", "--handling-time MS", "--timeout MS", "--log",
          "--dump commands|all", "--json", "--help"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
    // verify-program and its own exit status for a mismatch.
    EXPECT_NE(help.find("verify-program MEM FILE"), std::string::npos);
    // The leading spaces tie the 5 to the list of exit statuses rather than to some other number
    // in the text.
    EXPECT_NE(help.find("  5  verify-program"), std::string::npos) << help;
}

} // namespace
