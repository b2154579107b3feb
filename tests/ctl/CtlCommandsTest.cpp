/*
 * Runs xqj-ctl command lines against a simulated controller and checks the exit status, both
 * output streams and what the simulator received or now holds. Ctl() brings the connection and the
 * password along, while CtlRaw() takes the whole command line from the test. The command and
 * failure suites run over TCP and again over a pseudo-terminal; the usage suite needs TCP alone,
 * since its runs end before a connection is made. Faults have to be set on the simulator before
 * the run, because their counts include the authorisation unless they are limited to one request
 * type.
 */
#include "ctl/CtlFixture.h"
#include "link/LinkManager.h"

#include "base/Lang.h"
#include "base/TextNumbers.h"
#include "core/CommonDatas.h"
#include "core/UiThread.h"
#include "link/EthernetConnection.h"
#include "link/USBConnection.h"
#include "motion/ProgramFile.h"
#include "protocol/CommandCatalogue.h"
#include "protocol/CommandData.h"
#include "protocol/LanCommand.h"
#include "support/Wait.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>

namespace {

using namespace std::chrono_literals;

using Lines = std::vector<std::string>;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The one JSON object on standard output, as text.
std::string OnlyJson(const std::string& out) {
    // These are EXPECT checks because ASSERT cannot be used in a function that returns a value.
    // After a failure the text is still returned, so the caller's own checks run and print it as
    // well.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_TRUE(out.starts_with("{")) << out;
    return out;
}

// A suite name of its own over the shared fixture lets these tests be instantiated for their own
// choice of links.
class CtlCommandsTest : public CtlFixture {};

TEST_P(CtlCommandsTest, StatusPrintsOneDecodedPollCycle) {
    const TRun run = Ctl({"status"});
    ASSERT_EQ(run.Exit, CtlExitOk) << run.Err;
    EXPECT_TRUE(Contains(run.Out, "motion: stopped\n")) << run.Out;
    EXPECT_TRUE(Contains(run.Out, "inputs_state: 00000000\n")) << run.Out;
    EXPECT_TRUE(Contains(run.Out, "abs_position: 0\n")) << run.Out;
    EXPECT_TRUE(Contains(run.Out, "relay: off\n")) << run.Out;
    // The whole cycle reached the controller: six polls, relay last.
    EXPECT_GE(ReceivedOfType(CODE_CMD_POWERSTEP01), 6u);
}

TEST_P(CtlCommandsTest, StatusAsJson) {
    // 0x05 sets bits 0 and 2. The text shows the highest bit first, so it reads 00000101.
    sim->SetInputs(0, 0x05);
    const TRun run = Ctl({"--json", "status"});
    ASSERT_EQ(run.Exit, CtlExitOk) << run.Err;
    const std::string json = OnlyJson(run.Out);
    EXPECT_TRUE(Contains(json, R"("command":"status","ok":true)")) << json;
    EXPECT_TRUE(Contains(json, R"("inputs_state":"00000101")")) << json;
    EXPECT_TRUE(Contains(json, R"("relay":false)")) << json;
}

TEST_P(CtlCommandsTest, SendPrintsTheAnswerAndItsValue) {
    struct TCase {
        Lines Words;
        int Exit;
        std::string Printed;
    };
    // The rows run in order against one simulator and build on each other: GET_MIN_SPEED reads
    // back the 100 of the first row, and GET_RELE finds the relay on because SET_RELE came before
    // it. The same -5 is taken by GO_TO and refused for MOVE_F, as the command decides whether its
    // data may be negative.
    const TCase cases[] = {
        {{"send", "SET_MIN_SPEED", "100"}, CtlExitOk, "SET_MIN_SPEED 100: OK (0)"},
        {{"send", "GET_MIN_SPEED"},
         CtlExitOk,
         "GET_MIN_SPEED 0: COMMAND_GET_MIN_SPEED (19) min_speed=100"},
        {{"send", "SET_RELE"}, CtlExitOk, "SET_RELE 0: OK (0)"},
        {{"send", "GO_TO", "-5"}, CtlExitOk, "GO_TO -5: OK (0)"},
        {{"send", "MOVE_F", "-5"},
         CtlExitUsage,
         "send: DATA -5 of MOVE_F may not be negative; allowed: 0 .. 4194303"},
        {{"send", "GET_RELE"}, CtlExitOk, "GET_RELE 0: STATUS_RELE_SET (22) relay=on"},
        {{"send", "GOTO_PROGRAM", "0"},
         CtlExitRefused,
         "GOTO_PROGRAM 0: the controller answered ERROR_PROGRAMS (10)"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Words[1]);
        const TRun run = Ctl(c.Words);
        EXPECT_EQ(run.Exit, c.Exit) << run.Err;
        // A success is reported on standard output, a usage error or a refusal on standard error.
        EXPECT_TRUE(Contains(c.Exit == CtlExitOk ? run.Out : run.Err, c.Printed))
            << run.Out << run.Err;
    }
}

// The answer proves that the command was taken, not that the motor turns, so the simulator is
// watched as well. Position or speed above zero will do: a motor just starting may still stand at
// 0, and one that has finished has no speed left.
TEST_P(CtlCommandsTest, SendMovesTheMotorAsJson) {
    const TRun run = Ctl({"--json", "send", "MOVE_F", "2400"});
    ASSERT_EQ(run.Exit, CtlExitOk) << run.Err;
    EXPECT_TRUE(
        Contains(OnlyJson(run.Out),
                 R"({"command":"send","code":"MOVE_F","data":2400,"ok":true,"result":"OK")"))
        << run.Out;
    // The motor starts with the simulator's next tick.
    EXPECT_TRUE(
        WaitUntil([&] { return sim->Snapshot(0).Position > 0 || sim->Snapshot(0).Speed > 0; }));
}

// The file carries line numbers, trailing remarks and a blank line, none of which survive the way
// through the controller. What comes back are plain command lines, the same whether printed or
// saved to a file.
TEST_P(CtlCommandsTest, ProgramWrittenReadsBackInTheStationsFileFormat) {
    const auto file =
        WriteFile("prog.txt", {"numerical_order=true", "0 SET_MIN_SPEED -> 1000   //100",
                               "1 MOVE_F -> 2400   //12", "", "2 END -> 0"});
    const TRun write = Ctl({"write-program", "1", file.string()});
    ASSERT_EQ(write.Exit, CtlExitOk) << write.Err;
    EXPECT_TRUE(Contains(write.Out, "wrote 3 commands into memory 1: OK")) << write.Out;
    // The three commands travel in a single write request.
    EXPECT_EQ(ReceivedOfType(CODE_CMD_POWERSTEP01_W_MEM1), 1u);

    // ProgramCommandLine runs in the test itself here, so the language and the command catalogue
    // are loaded before the expected lines are built.
    Lang.LoadLangFromRes("EN");
    FillCommandsArray(Lang);
    const Lines expected = {ProgramCommandLine("SET_MIN_SPEED", "1000"),
                            ProgramCommandLine("MOVE_F", "2400"), ProgramCommandLine("END", "0")};
    const TRun read = Ctl({"read-program", "1"});
    ASSERT_EQ(read.Exit, CtlExitOk) << read.Err;
    EXPECT_EQ(read.OutLines(), expected);

    const auto saved = folder / "saved.txt";
    const TRun save = Ctl({"read-program", "1", saved.string()});
    ASSERT_EQ(save.Exit, CtlExitOk) << save.Err;
    std::error_code error;
    // A file that cannot be read becomes an empty list, which fails the comparison instead of
    // reading a value that is not there.
    EXPECT_EQ(ReadProgramFile(saved, error).value_or(Lines{}), expected);

    const TRun json = Ctl({"--json", "read-program", "1"});
    ASSERT_EQ(json.Exit, CtlExitOk) << json.Err;
    EXPECT_TRUE(Contains(
        OnlyJson(json.Out),
        R"("program":[{"code":"SET_MIN_SPEED","data":1000},{"code":"MOVE_F","data":2400},{"code":"END","data":0}])"))
        << json.Out;
}

// Memory 2 is written once and then compared with the same file, with one that differs in a single
// word and with a bad one. Verifying leaves the memory alone, so the later comparisons still meet
// the first program.
TEST_P(CtlCommandsTest, VerifyProgramComparesTheMemoryWithTheFile) {
    const auto file =
        WriteFile("verify.txt", {"SET_MIN_SPEED -> 1000", "MOVE_F -> 2400", "END -> 0"});
    ASSERT_EQ(Ctl({"write-program", "2", file.string()}).Exit, CtlExitOk);
    const TRun same = Ctl({"verify-program", "2", file.string()});
    ASSERT_EQ(same.Exit, CtlExitOk) << same.Err;
    EXPECT_TRUE(Contains(same.Out, "verified: 3 commands")) << same.Out;

    // One word changed in the file: a mismatch, named, with its own status.
    const auto other =
        WriteFile("other.txt", {"SET_MIN_SPEED -> 1000", "MOVE_F -> 2401", "END -> 0"});
    const TRun differs = Ctl({"verify-program", "2", other.string()});
    EXPECT_EQ(differs.Exit, CtlExitMismatch) << differs.Err;
    // The mismatch status has to stay apart from these two, so that a caller can tell a differing
    // memory from a refusing controller and from an unusable file.
    EXPECT_NE(CtlExitMismatch, CtlExitRefused);
    EXPECT_NE(CtlExitMismatch, CtlExitProgram);
    // Commands are counted from 0 here: MOVE_F is the second line of the file and so command 1.
    EXPECT_TRUE(Contains(differs.Out, "command 1: file MOVE_F 2401, controller MOVE_F 2400"))
        << differs.Out;
    EXPECT_TRUE(Contains(differs.Err, "1 of 3 commands differ")) << differs.Err;
    const TRun json = Ctl({"--json", "verify-program", "2", other.string()});
    EXPECT_EQ(json.Exit, CtlExitMismatch);
    EXPECT_TRUE(Contains(OnlyJson(json.Out), R"("ok":false)")) << json.Out;
    // Three commands with one differing leave two that match.
    EXPECT_TRUE(Contains(OnlyJson(json.Out), R"("matching":2)")) << json.Out;

    // An empty memory holds none of the file's commands.
    EXPECT_EQ(Ctl({"verify-program", "3", file.string()}).Exit, CtlExitMismatch);
    // A bad file is refused before anything is read.
    const auto bad = WriteFile("bad.txt", {"NO_SUCH -> 1"});
    EXPECT_EQ(Ctl({"verify-program", "2", bad.string()}).Exit, CtlExitProgram);
    EXPECT_EQ(Ctl({"verify-program", "2"}).Exit, CtlExitUsage);
}

// Lines end at a lone CR too: three commands, not one with the digits joined.
TEST_P(CtlCommandsTest, AFileWithCrLineEndsIsWrittenLineByLine) {
    // The temporary stream below is closed at the end of its statement, so the file is complete
    // before Ctl opens it. Binary mode writes the CRs as they stand, and the last one ends the
    // third line without starting a fourth.
    const auto file = folder / "cr.txt";
    std::ofstream(file, std::ios::binary) << "MOVE_F -> 2400\rSET_WAIT -> 10\rEND -> 0\r";
    const TRun write = Ctl({"write-program", "1", file.string()});
    ASSERT_EQ(write.Exit, CtlExitOk) << write.Err;
    EXPECT_TRUE(Contains(write.Out, "wrote 3 commands into memory 1: OK")) << write.Out;
    const TRun read = Ctl({"--json", "read-program", "1"});
    ASSERT_EQ(read.Exit, CtlExitOk) << read.Err;
    EXPECT_TRUE(Contains(
        OnlyJson(read.Out),
        R"("program":[{"code":"MOVE_F","data":2400},{"code":"SET_WAIT","data":10},{"code":"END","data":0}])"))
        << read.Out;
}

// Reading a memory that holds nothing is a success with zero words, whereas verifying a file
// against it is a mismatch.
TEST_P(CtlCommandsTest, EmptyMemoryReadsAsAnEmptyProgram) {
    const TRun run = Ctl({"--json", "read-program", "3"});
    ASSERT_EQ(run.Exit, CtlExitOk) << run.Err;
    EXPECT_TRUE(Contains(OnlyJson(run.Out), R"("words":0,"program":[])")) << run.Out;
}

TEST_P(CtlCommandsTest, MalformedProgramLineIsNamedAndNothingIsSent) {
    struct TCase {
        const char* Name;
        Lines File;
        std::string Reason;
    };
    const TCase cases[] = {
        {"unknown code",
         {"MOVE_F -> 2400", "MOVE_SIDEWAYS -> 1", "END -> 0"},
         ":2: Wrong command: MOVE_SIDEWAYS -> 1"},
        {"number out of order",
         {"numerical_order=true", "0 MOVE_F -> 1", "2 END -> 0"},
         ":3: number expected: 1: 2 END -> 0"},
        {"data beyond 22 bits",
         {"MOVE_F -> 1", "", "MOVE_F -> 4194304"},
         ":3: Wrong command data: is out of range; allowed: 0 .. 4194303: MOVE_F -> 4194304"},
        {"garbage for a value",
         {"MOVE_F -> abc"},
         ":1: Wrong command data: is not a whole decimal number; allowed: 0 .. 4194303: MOVE_F -> "
         "abc"},
        {"a sign the command does not take",
         {"MOVE_F -> -5"},
         ":1: Wrong command data: may not be negative; allowed: 0 .. 4194303: MOVE_F -> -5"},
        {"a position beyond 22 bits signed",
         {"GO_TO -> -2097153"},
         ":1: Wrong command data: is out of range; allowed: -2097152 .. 2097151: GO_TO -> "
         "-2097153"},
        {"more than the controller refuses",
         {"SET_MAX_SPEED -> 99999"},
         ":1: Wrong command data: is out of range; allowed: 0 .. 15625: SET_MAX_SPEED -> 99999"},
        {"no commands", {"", "numerical_order=false"}, ": no program commands"},
        {"control characters, shown escaped",
         {"MOVE\x1b]0;owned\x07 -> 1"},
         ":1: Wrong command: MOVE\\x1B]0;owned\\x07 -> 1"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto file = WriteFile("bad.txt", c.File);
        const TRun run = Ctl({"write-program", "0", file.string()});
        EXPECT_EQ(run.Exit, CtlExitProgram);
        // The whole of standard error is compared, so a second message or a changed prefix fails
        // too.
        EXPECT_EQ(run.Err, "xqj-ctl: " + file.string() + c.Reason + "\n");
    }
    // Numbers read by any looser rule are refused, each with its reason.
    for (const char* value : {"2,400.5", "1e3", "0x10", "+5", "24x00", ""}) {
        // The last value is empty: a missing number is refused like the others, not read as 0.
        const auto file = WriteFile("value.txt", {"MOVE_F -> " + std::string(value)});
        const TRun run = Ctl({"write-program", "0", file.string()});
        EXPECT_EQ(run.Exit, CtlExitProgram) << value;
        EXPECT_TRUE(Contains(run.Err, ":1: Wrong command data: is not a whole decimal number"))
            << run.Err;
    }
    // The first command beyond a memory stops the reading.
    Lines longer;
    for (std::size_t i = 0; i <= ProgramMaxWords + 5; ++i)
        longer.push_back("MOVE_F -> " + std::to_string(i));
    const auto tooLong = WriteFile("long.txt", longer);
    const TRun run = Ctl({"write-program", "0", tooLong.string()});
    EXPECT_EQ(run.Exit, CtlExitProgram);
    EXPECT_EQ(run.Err, "xqj-ctl: " + tooLong.string() +
                           ":256: more commands than a program memory holds; at most: 255: "
                           "MOVE_F -> 255\n");
    // A file larger than any program is refused by its size.
    const auto huge = folder / "huge.txt";
    // resize_file works on an existing file, so one byte is written first. Growing it to 50 MiB
    // then takes it far past the 65536 bytes allowed without writing the contents here.
    std::ofstream(huge, std::ios::binary).put('\n');
    std::filesystem::resize_file(huge, 50ULL * 1024 * 1024);
    const TRun big = Ctl({"write-program", "0", huge.string()});
    EXPECT_EQ(big.Exit, CtlExitProgram);
    EXPECT_EQ(big.Err, "xqj-ctl: " + huge.string() +
                           ": The file is larger than any program file needs to be; bytes at "
                           "most: 65536\n");
    // A file that is missing or no file at all is named as such.
    const TRun missing = Ctl({"write-program", "0", (folder / "none.txt").string()});
    EXPECT_EQ(missing.Exit, CtlExitProgram);
    // The reason is taken from the standard error code, because its wording differs between
    // platforms.
    EXPECT_EQ(missing.Err,
              "xqj-ctl: " + (folder / "none.txt").string() + ": " +
                  std::make_error_code(std::errc::no_such_file_or_directory).message() + "\n");
    const TRun notAFile = Ctl({"verify-program", "0", folder.string()});
    EXPECT_EQ(notAFile.Exit, CtlExitProgram);
    EXPECT_EQ(notAFile.Err, "xqj-ctl: " + folder.string() + ": a folder, not a file\n");
    // The recorder has been collecting since the test began, so this one check covers every run
    // above.
    EXPECT_EQ(sim->Recorder().Frames().size(), 0u) << "nothing may reach the controller";
}

// The wait uses 4194303, the largest data a 22-bit field holds, so that the program is still
// running when the second write arrives. With a short wait it could have ended by then and the
// write would be accepted.
TEST_P(CtlCommandsTest, ProgramTheControllerRejectsFails) {
    // The memory of the program that runs cannot be written.
    const auto file = WriteFile("wait.txt", {"SET_WAIT -> 4194303", "END -> 0"});
    ASSERT_EQ(Ctl({"write-program", "2", file.string()}).Exit, CtlExitOk);
    ASSERT_EQ(Ctl({"send", "START_PROGRAM_MEM2"}).Exit, CtlExitOk);
    const TRun run = Ctl({"write-program", "2", file.string()});
    EXPECT_EQ(run.Exit, CtlExitRefused);
    EXPECT_TRUE(Contains(run.Err, "the controller answered ERROR_PROGRAMS (10)")) << run.Err;
}

// Three of the parameters are set and the simulator's own block is inspected, so the result does
// not rest on the tool's reading alone. The dhcp flag is not named in the command and still has to
// be 1 afterwards.
TEST_P(CtlCommandsTest, LanParametersReadAndSet) {
    const TRun before = Ctl({"lan", "get"});
    ASSERT_EQ(before.Exit, CtlExitOk) << before.Err;
    EXPECT_TRUE(Contains(before.Out, "port=5000\n")) << before.Out;

    const TRun set = Ctl({"lan", "set", "ip=10.0.0.7", "port=5001", "mac=00:F8:DC:3F:00:2A"});
    ASSERT_EQ(set.Exit, CtlExitOk) << set.Err;
    const TLan_Parameters lan = FromLanArray(sim->Snapshot(0).Lan);
    EXPECT_EQ(lan.ip, (std::array<std::uint8_t, 4>{10, 0, 0, 7}));
    EXPECT_EQ(lan.port, 5001);
    EXPECT_EQ(lan.mac, (std::array<std::uint8_t, 6>{0x00, 0xF8, 0xDC, 0x3F, 0x00, 0x2A}));
    EXPECT_EQ(lan.dhcp, 1);

    // The address was given with colons and is printed as separate 0x bytes.
    const TRun after = Ctl({"--json", "lan", "get"});
    ASSERT_EQ(after.Exit, CtlExitOk) << after.Err;
    EXPECT_TRUE(Contains(OnlyJson(after.Out),
                         R"("ip":"10.0.0.7","port":5001,"mac":"0x00 0xF8 0xDC 0x3F 0x00 0x2A")"))
        << after.Out;
}

// The words fail in different ways: a part above 255, a port above 65535, digits that are not
// hexadecimal, an address of three parts, and a name that is not among the parameters.
TEST_P(CtlCommandsTest, LanValuesThatTheStationWouldRepairAreRefused) {
    for (const char* word :
         {"ip=300.1.1.1", "port=70000", "mac=00:F8:DC:3F:00:GG", "gw=1.2.3", "dns=1.1.1.1"}) {
        SCOPED_TRACE(word);
        const TRun run = Ctl({"lan", "set", word});
        EXPECT_EQ(run.Exit, CtlExitUsage);
    }
    // Counted after the loop, so that none of the five runs may have sent a change.
    EXPECT_EQ(ReceivedOfType(CODE_CMD_CONFIG_SET), 0u);
}

TEST_P(CtlCommandsTest, PasswordChangeTakesEffectAtTheNextAuthorisation) {
    const std::string fresh = "0123456789ABCDEF";
    const TRun set = Ctl({"password", "set", fresh});
    ASSERT_EQ(set.Exit, CtlExitOk) << set.Err;
    EXPECT_TRUE(Contains(set.Out, "password changed: OK")) << set.Out;

    // Ctl without a second argument still offers the former password, which the controller now has
    // to refuse. The next run passes the new one.
    const TRun old = Ctl({"status"});
    EXPECT_EQ(old.Exit, CtlExitRefused);
    EXPECT_TRUE(Contains(old.Err, "refused the password")) << old.Err;
    EXPECT_EQ(Ctl({"status"}, fresh).Exit, CtlExitOk);
}

TEST_P(CtlCommandsTest, ResetIsAnswered) {
    const TRun run = Ctl({"--json", "reset"});
    ASSERT_EQ(run.Exit, CtlExitOk) << run.Err;
    // The object is compared whole, so a field added to this answer has to be added here too.
    EXPECT_EQ(OnlyJson(run.Out), R"({"command":"reset","ok":true,"result":"OK","result_code":0})"
                                 "\n");
}

TEST_P(CtlCommandsTest, WatchPrintsEachChange) {
    // Both threads use this flag, hence the atomic.
    std::atomic<bool> stop{false};
    // Once polling runs, the inputs change under the watcher.
    std::thread changer([&] {
        // The deadline lets the thread end by itself if polling never gets going, so the join
        // below cannot hang.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!stop && std::chrono::steady_clock::now() < end) {
            // Twelve polls are two cycles of six. The watcher has then had a full cycle with the
            // old inputs, and the change shows up as a later line instead of being part of the
            // first.
            if (ReceivedOfType(CODE_CMD_POWERSTEP01) >= 12) {
                sim->SetInputs(0, 0x03);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    // Three cycles of six polls, each poll a read delay after the last.
    const TRun run = Ctl({"--json", "watch", "--seconds", "6"});
    // The flag is set and the thread joined before the ASSERT lines. A failed ASSERT leaves the
    // function at once, and destroying a thread that was not joined would end the whole test
    // program.
    stop = true;
    changer.join();
    ASSERT_EQ(run.Exit, CtlExitOk) << run.Err;
    const Lines lines = run.OutLines();
    ASSERT_GE(lines.size(), 2u) << run.Out;
    EXPECT_TRUE(Contains(lines[0], R"("command":"watch","ok":true,"status_word")")) << lines[0];
    // The first line carries the full status. A later one must show the new inputs, 0x03 as
    // 00000011, without repeating the status word, which proves that changes are printed by
    // themselves. Starting at begin() + 1 relies on the size check above.
    EXPECT_TRUE(std::any_of(lines.begin() + 1, lines.end(), [](const std::string& line) {
        return Contains(line, R"("inputs_state":"00000011")") && !Contains(line, "status_word");
    })) << run.Out;
}

TEST_P(CtlCommandsTest, LogAndDumpGoToStandardErrorWithThePasswordMasked) {
    const TRun run = Ctl({"--dump", "commands", "reset"});
    ASSERT_EQ(run.Exit, CtlExitOk) << run.Err;
    Lang.LoadLangFromRes("EN");
    EXPECT_TRUE(Contains(run.Err, " >>> " + Lang.GetLangAddF(169))) << run.Err;
    EXPECT_TRUE(Contains(run.Err, ">>> send[")) << run.Err;
    EXPECT_TRUE(Contains(run.Err, "**")) << run.Err;
    // Single byte pairs may turn up by chance in other parts of the dump, so the check fails only
    // when all eight of the password are there.
    EXPECT_FALSE(Contains(run.Err, "9E") && Contains(run.Err, "4B") && Contains(run.Err, "1D") &&
                 Contains(run.Err, "7A") && Contains(run.Err, "0C") && Contains(run.Err, "3F") &&
                 Contains(run.Err, "62") && Contains(run.Err, "85"))
        << "the password's bytes must not all show";
    EXPECT_FALSE(Contains(run.Out, ">>>"));

    // Without the log options a successful run leaves standard error empty.
    const TRun quiet = Ctl({"reset"});
    EXPECT_EQ(quiet.Err, "");
}

// The sources are taken away one after the other: the environment answers without a prompt, then
// the prompt is asked once, and with neither left the run is a usage error.
TEST_P(CtlCommandsTest, PasswordComesFromTheEnvironmentOrThePrompt) {
    environment["XQJ_PASSWORD"] = CtlSimPassword;
    EXPECT_EQ(Ctl({"reset"}, "").Exit, CtlExitOk);
    EXPECT_TRUE(prompted.empty());

    environment.clear();
    promptAnswer = CtlSimPassword;
    EXPECT_EQ(Ctl({"reset"}, "").Exit, CtlExitOk);
    EXPECT_EQ(prompted.size(), 1u);

    promptAnswer.reset(); // no terminal: no built-in default either
    const TRun none = Ctl({"reset"}, "");
    EXPECT_EQ(none.Exit, CtlExitUsage);
    EXPECT_TRUE(Contains(none.Err, "no password")) << none.Err;
}

// A TEST_P body runs only through an instantiation such as this one. Here each runs twice, and
// CtlLinkKindName puts the link into the test's name.
INSTANTIATE_TEST_SUITE_P(Links, CtlCommandsTest,
                         ::testing::Values(TCtlLinkKind::Tcp, TCtlLinkKind::Pty), CtlLinkKindName);

class CtlFailuresTest : public CtlFixture {
protected:
    // Gives the expected wording by its index, so the tests follow the language resource instead
    // of repeating its text.
    static std::string Text(int index) {
        Lang.LoadLangFromRes("EN");
        return Lang.GetLangAddF(index);
    }
};

// Runs what the links post at once on the caller's thread, as xqj-ctl has
// it with no UI thread, except the first post of a link thread after its
// controller granted access (the "access OK" verdict notice): that one waits
// until the client has put its command on the link's queue, or half a
// second at most.
class TLateAccessNotice final : public IUiThread {
public:
    // Registers itself for as long as it lives, so it has to be created before the run it is to
    // influence. The constructing thread is remembered as the one whose posts must not wait.
    TLateAccessNotice() : FMain(std::this_thread::get_id()) { SetUiThread(this); }
    ~TLateAccessNotice() override { SetUiThread(nullptr); }
    // The registration holds the address of this object, which a copy would not share.
    TLateAccessNotice(const TLateAccessNotice&) = delete;
    TLateAccessNotice& operator=(const TLateAccessNotice&) = delete;

    void invoke(std::function<void()> fn) override { fn(); }
    void post(std::function<void()> fn) override {
        // Posts from the main thread pass straight through, because that thread has to queue the
        // command being waited for. The exchange stands last, so the one delay is not used up by a
        // post made before a link was granted.
        if (std::this_thread::get_id() != FMain && GrantedLink() && !Delayed.exchange(true))
            WaitUntil(
                [] {
                    // The shared pointer keeps the link alive while its queue is looked at, even
                    // if it is dropped meanwhile.
                    const auto link = GrantedLink();
                    return link && link->QueuedRequests() > 0;
                },
                500ms);
        // Runs after the wait whether the command was queued or the half second ran out, so no
        // post is lost.
        fn();
    }

    std::atomic<bool> Delayed{false};

private:
    // Takes the first row whose link can be found, or null if there is none. That is enough here,
    // as a run opens one connection.
    static std::shared_ptr<TControllerLink> GrantedLink() {
        for (const Tcontroller& row : LinkManager().Rows())
            if (auto link = LinkManager().Find(row.Id))
                return link;
        return nullptr;
    }

    // Set once and never changed, so the link threads can read it without a lock.
    const std::thread::id FMain;
};

// With --json the failure is still one object on standard output, with the exit status inside,
// while standard error gets its single line.
TEST_P(CtlFailuresTest, RefusedPasswordExitsWithOne) {
    const TRun run = Ctl({"--json", "status"}, "FFFFFFFFFFFFFFFF");
    EXPECT_EQ(run.Exit, CtlExitRefused);
    EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
    EXPECT_TRUE(Contains(OnlyJson(run.Out), R"("ok":false,"exit":1,"error":)")) << run.Out;
}

TEST_P(CtlFailuresTest, ControllerThatStopsAnsweringIsAConnectionFailure) {
    TSimFaults faults;
    faults.StopAnsweringAfter = 1; // the authorisation only
    sim->SetFaults(0, faults);
    const TRun run = Ctl({"--timeout", "1500", "send", "MOVE_F", "10"});
    EXPECT_EQ(run.Exit, CtlExitConnection) << run.Out << run.Err;
}

TEST_P(CtlFailuresTest, WatchThatLosesItsPollsFails) {
    TSimFaults faults;
    // 13 is one authorisation and twice six polls, so the loss comes after complete cycles have
    // been shown.
    faults.StopAnsweringAfter = 13; // the authorisation and two poll cycles
    sim->SetFaults(0, faults);
    // Long enough for the polls to be lost well inside it, under Wine too; the
    // time-out holds a cycle of six polls, a read delay apart.
    const TRun run = Ctl({"--timeout", "3000", "watch", "--seconds", "6"});
    EXPECT_EQ(run.Exit, CtlExitConnection) << run.Out << run.Err;
    EXPECT_TRUE(Contains(run.Out, "status_word: ")) << "the first cycle was printed";
}

TEST_P(CtlFailuresTest, NoControllerThereIsAConnectionFailure) {
    std::vector<std::string> args;
    if (GetParam() == TCtlLinkKind::Tcp) {
        // The port is read before the simulator stops. Afterwards nothing listens there, and the
        // connection attempt has to fail.
        const std::uint16_t port = sim->Endpoints()[0].Port;
        sim->Stop();
        args = {"--tcp", "127.0.0.1:" + std::to_string(port)};
    } else {
        args = {"--serial", "COM9", "--ports", (folder / "ports").string()};
    }
    for (const char* word : {"--timeout", "2000", "--password", CtlSimPassword, "status"})
        args.emplace_back(word);
    // CtlRaw is used because the test chooses an address of its own instead of the fixture's.
    const TRun run = CtlRaw(args);
    EXPECT_EQ(run.Exit, CtlExitConnection);
    EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
}

// The notice that access was granted may arrive when the command is already queued. It must not be
// taken as the answer to that command, which would end the run with the wrong result.
TEST_P(CtlFailuresTest, AccessGrantedLateIsNoAnswerToTheCommand) {
    for (const Lines& words : {Lines{"send", "GET_ABS_POS"}, Lines{"lan", "get"}}) {
        SCOPED_TRACE(words[0]);
        // Made anew for each command, so that Delayed starts as false and the second run is held
        // up as well.
        TLateAccessNotice late;
        const TRun run = Ctl(words);
        // Shows that the delay took place; otherwise the run could succeed without having met the
        // late notice.
        EXPECT_TRUE(late.Delayed);
        EXPECT_EQ(run.Exit, CtlExitOk) << run.Err;
    }
}

TEST_P(CtlFailuresTest, MalformedAnswerIsNotBlamedOnTheLastResult) {
    TSimFaults faults;
    faults.WrongLengthEvery = 1;
    // Limiting the fault to the program write lets the authorisation through, so a good OK_ACCESS
    // result is on hand when the bad answer comes. The message must not quote that earlier result.
    faults.OnlyRequestType = CODE_CMD_POWERSTEP01_W_MEM0;
    sim->SetFaults(0, faults);
    const TRun run = Ctl({"write-program", "0", WriteFile("p.txt", {"END -> 0"}).string()});
    EXPECT_NE(run.Exit, CtlExitOk);
    // One faulty answer means that the write was not sent again after it.
    EXPECT_EQ(sim->FaultCounters(0).WrongLength, 1u);
    EXPECT_FALSE(Contains(run.Err, "OK_ACCESS")) << run.Err;
    EXPECT_TRUE(Contains(run.Err, "unusable answer: incomplete reply")) << run.Err;
    EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
}

TEST_P(CtlFailuresTest, WrongSizeLanBlockIsNamedAlikeOverBothLinks) {
    TSimFaults faults;
    faults.ExtraByteEvery = 1;
    faults.OnlyRequestType = CODE_CMD_CONFIG_GET;
    sim->SetFaults(0, faults);
    const TRun run = Ctl({"lan", "get"});
    EXPECT_EQ(run.Exit, CtlExitRefused);
    // The expected text does not depend on the link, so both instantiations have to produce the
    // same line.
    EXPECT_EQ(run.Err, "xqj-ctl: lan get: " + Text(TextWrongLanDataSize) + "\n");
}

// The watch lasts 4 s and the time-out 5 s, so the watch is over before the time-out could expire.
// The unanswered poll must still turn the result into a connection failure, and the end of the
// watching time must not pass for success.
TEST_P(CtlFailuresTest, WatchShorterThanTheTimeoutFailsWhenTheControllerStopsAnswering) {
    TSimFaults faults;
    faults.StopAnsweringAfter = 7; // the authorisation and one poll cycle
    sim->SetFaults(0, faults);
    // Long enough for a cycle and the poll that goes unanswered, a read delay apart each.
    const TRun run = Ctl({"--timeout", "5000", "watch", "--seconds", "4"});
    EXPECT_EQ(run.Exit, CtlExitConnection) << run.Out << run.Err;
    EXPECT_TRUE(Contains(run.Out, "status_word: ")) << "the first cycle was printed";
}

TEST_P(CtlFailuresTest, LostLinkIsNotDisconnectedByUser) {
    TSimFaults faults;
    faults.StopAnsweringAfter = 1;
    sim->SetFaults(0, faults);
    // The log is switched on because the reason for the lost link is looked for in it.
    const TRun run = Ctl({"--log", "send", "MOVE_F", "10"});
    EXPECT_EQ(run.Exit, CtlExitConnection);
    EXPECT_FALSE(Contains(run.Err, "disconnected by user")) << run.Err;
    EXPECT_TRUE(Contains(run.Err, "within the read delay")) << run.Err;
}

TEST_P(CtlFailuresTest, PollingThatStopsIsReportedAtOnceWithItsReason) {
    TSimFaults faults;
    faults.WrongLengthEvery = 6; // the relay, last of the first cycle
    // With the fault limited to polls the authorisation is not counted, and the sixth one counted
    // is the relay.
    faults.OnlyRequestType = CODE_CMD_POWERSTEP01;
    sim->SetFaults(0, faults);
    const auto started = std::chrono::steady_clock::now();
    const TRun run = Ctl({"--timeout", "30000", "status"});
    EXPECT_EQ(run.Exit, CtlExitConnection);
    // 20 s leaves room for a slow machine and is still clearly below the 30 s time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s) << "not the whole time-out";
    // The Ethernet link drops a connection that brings half a reply; the
    // serial link stops polling and the log says why.
    if (GetParam() == TCtlLinkKind::Pty) {
        EXPECT_TRUE(Contains(run.Err, "polling stopped (" + Text(TextReceivedDataLengthError)))
            << run.Err;
    }
}

// The fault stays in place for both runs. A reply after 300 ms is too late for a read delay of 100
// ms and in time for one of 800 ms, so the option alone makes the difference. Six polls of 800 ms
// take 4.8 s, well within the 20 s time-out.
TEST_P(CtlFailuresTest, ControllerSlowerThanTheReadDelayIsToldToRaiseIt) {
    TSimFaults faults;
    faults.ReplyDelayMs = 300;
    faults.OnlyRequestType = CODE_CMD_REQUEST; // the authorisation only
    sim->SetFaults(0, faults);
    const TRun slow = Ctl({"--read-delay", "100", "status"});
    EXPECT_EQ(slow.Exit, CtlExitConnection);
    EXPECT_TRUE(Contains(slow.Err, "within the read delay of 100 ms")) << slow.Err;
    EXPECT_TRUE(Contains(slow.Err, "--read-delay")) << slow.Err;
    // The slow run's answer still comes, 300 ms after its request: over a
    // pseudo-terminal it may land ahead of the next run's own answer, which
    // the link then takes from behind it.
    // A poll cycle of six 800 ms exchanges may run before the command goes
    // out: the time-out leaves room for it.
    const TRun patient = Ctl({"--read-delay", "800", "--timeout", "20000", "send", "GET_ABS_POS"});
    EXPECT_EQ(patient.Exit, CtlExitOk) << patient.Err;
}

INSTANTIATE_TEST_SUITE_P(Links, CtlFailuresTest,
                         ::testing::Values(TCtlLinkKind::Tcp, TCtlLinkKind::Pty), CtlLinkKindName);

class CtlUsageTest : public CtlFixture {};

TEST_P(CtlUsageTest, WrongCommandLinesExitWithTwoBeforeConnecting) {
    // The rows cover missing and incomplete connections, a malformed password, unknown words and
    // values just outside their range: memory 4 where 0 to 3 exist, data 4194304 where 4194303 is
    // the largest, and 0 seconds of watching. The address in most rows has no controller behind
    // it, so reaching the connection would give another exit status.
    const std::vector<Lines> lines = {
        {"--password", CtlSimPassword, "status"}, // no connection option
        {"--tcp", "127.0.0.1", "status"},
        {"--serial", "COM", "status"},
        {"--tcp", "127.0.0.1:1", "--password", "12345", "status"},
        {"--tcp", "127.0.0.1:1", "--password", CtlSimPassword, "fly"},
        {"--tcp", "127.0.0.1:1", "--password", CtlSimPassword, "read-program", "4"},
        {"--tcp", "127.0.0.1:1", "--password", CtlSimPassword, "send", "MOVE_F", "4194304"},
        {"--tcp", "127.0.0.1:1", "--password", CtlSimPassword, "send", "W_MEM0"},
        {"--tcp", "127.0.0.1:1", "--password", CtlSimPassword, "watch", "--seconds", "0"},
        {"--tcp", "127.0.0.1:1", "--password", CtlSimPassword, "password", "set", "XYZ"},
        {"--tcp", "127.0.0.1:1", "--dump", "some", "status"},
    };
    for (const Lines& words : lines) {
        SCOPED_TRACE(words.back());
        const TRun run = CtlRaw(words);
        EXPECT_EQ(run.Exit, CtlExitUsage);
        EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
    }
    // The simulator is running all the while and must not have received a single frame.
    EXPECT_EQ(sim->Recorder().Frames().size(), 0u);
}

// The list is written out by hand, so a command or option added to the tool is checked here only
// once it is added to it.
TEST_P(CtlUsageTest, HelpDocumentsEveryCommand) {
    const TRun run = CtlRaw({"--help"});
    EXPECT_EQ(run.Exit, CtlExitOk);
    for (const char* command :
         {"status", "watch --seconds N", "send CODE [DATA]", "write-program MEM FILE",
          "read-program [--force] MEM [FILE]", "lan get", "lan set ip=A port=P mac=M mask=K gw=G",
          "password set", "reset", "XQJ_PASSWORD", "--read-delay", "--response-time",
          "--handling-time", "--log", "--dump", "--json"})
        EXPECT_TRUE(Contains(run.Out, command)) << command;
}

INSTANTIATE_TEST_SUITE_P(Links, CtlUsageTest, ::testing::Values(TCtlLinkKind::Tcp),
                         CtlLinkKindName);

} // namespace
