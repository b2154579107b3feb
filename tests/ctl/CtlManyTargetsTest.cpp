// write-program to several controllers at once, against in-process virtual
// controllers on loopback TCP. Controllers with faults of their own among
// others: tests/integration/IndependentTargetsTest.cpp.

#include "ctl/CtlFixture.h"

#include "protocol/LanCommand.h"
#include "protocol/PasswordBlock.h"

#include <fstream>
#include <sstream>

namespace {

// Starts as many simulators as a test needs and runs one write-program against their addresses. It
// stands apart from CtlFixture because that one owns a single simulator and is parameterised by
// link kind. A TSim owns its server, so it has to outlive the runs that use its Target and the
// counting of its frames.
class CtlManyTargetsTest : public ::testing::Test {
protected:
    struct TSim {
        std::unique_ptr<TSimServer> Server;
        std::string Target; // "127.0.0.1:<port>"
    };

    // Starts a simulator on a port the system picks and notes its address as the target. A failed
    // start is reported with EXPECT because gtest's ASSERT macros return without a value and so
    // cannot be used in a function that returns one.
    static TSim StartSim(const char* password) {
        TSimServerConfig config;
        config.TcpAddress = {"127.0.0.1", 0};
        config.Controller.Password = PasswordBlock(password);
        TSim sim{std::make_unique<TSimServer>(config), {}};
        std::string error;
        EXPECT_TRUE(sim.Server->Start(error)) << error;
        for (const TSimEndpoint& endpoint : sim.Server->Endpoints())
            if (endpoint.Kind == TEndpointKind::Tcp)
                sim.Target = "127.0.0.1:" + std::to_string(endpoint.Port);
        return sim;
    }

    // Counts received frames whose type byte, at index 2, is the write to memory 2. That matches
    // the memory number WriteTo passes, so writing to another memory there would leave this at 0.
    static std::size_t Writes(const TSim& sim) {
        std::size_t count = 0;
        for (const TRecordedFrame& frame : sim.Server->Recorder().Frames())
            if (frame.Direction == TFrameDirection::Received && frame.Bytes.size() > 2 &&
                frame.Bytes[2] == CODE_CMD_POWERSTEP01_W_MEM2)
                ++count;
        return count;
    }

    struct TRun {
        int Exit = -1;
        std::vector<std::string> Out;
        std::string Err;
    };

    // Repeats --tcp once per target, then adds the shared timings and password. The command comes
    // last because words after it would belong to it and not be read as options.
    TRun WriteTo(const std::vector<std::string>& targets, bool json = false) {
        std::vector<std::string> args;
        for (const std::string& target : targets) {
            args.push_back("--tcp");
            args.push_back(target);
        }
        for (const char* word :
             {"--read-delay", CtlReadDelay, "--response-time", "20", "--handling-time", "40",
              "--timeout", "5000", "--password", CtlSimPassword})
            args.emplace_back(word);
        if (json)
            args.emplace_back("--json");
        args.insert(args.end(), {"write-program", "2", program.string()});

        TCtlEnvironment environment;
        // Neither the environment nor a prompt supplies anything, so the run depends on its words
        // alone.
        environment.GetEnv = [](const std::string&) { return std::nullopt; };
        environment.PromptSecret = [](const std::string&) { return std::nullopt; };
        std::ostringstream out, err;
        TRun run;
        run.Exit = RunCtl(args, out, err, environment);
        std::istringstream lines(out.str());
        for (std::string line; std::getline(lines, line);)
            run.Out.push_back(line);
        run.Err = err.str();
        return run;
    }

    // Two commands, the number the expected result lines report as written.
    void SetUp() override {
        std::ofstream file(program, std::ios::binary);
        file << "MOVE_F -> 2400\r\nEND -> 0\r\n";
    }

    TTempFolder temporary{"xqj-ctl-many"};
    // Initialised from temporary, so it must stay declared after it: members are built in order of
    // declaration.
    const std::filesystem::path program = temporary.Path / "prog.txt";
};

TEST_F(CtlManyTargetsTest, EveryControllerGetsTheProgramAndItsOwnResultLine) {
    const TSim a = StartSim(CtlSimPassword);
    const TSim b = StartSim(CtlSimPassword);
    const TRun run = WriteTo({a.Target, b.Target});
    EXPECT_EQ(run.Exit, CtlExitOk) << run.Err;
    // Result lines are expected in the order the targets were given.
    const std::vector<std::string> expected{a.Target + ": wrote 2 commands into memory 2: OK",
                                            b.Target + ": wrote 2 commands into memory 2: OK"};
    EXPECT_EQ(run.Out, expected);
    EXPECT_EQ(Writes(a), 1u);
    EXPECT_EQ(Writes(b), 1u);
}

// Puts a wrong password and a dead address between two working controllers, so that a run which
// gave up at the first failure would leave the last one unwritten.
TEST_F(CtlManyTargetsTest, AFailureStopsNoneAndTheExitStatusSaysSo) {
    const TSim a = StartSim(CtlSimPassword);
    const TSim refusing = StartSim("0123456789ABCDEF");
    std::string gone;
    {
        // Starting a simulator and stopping it yields an address with a real port number that no
        // longer has this server behind it.
        const TSim stopped = StartSim(CtlSimPassword);
        gone = stopped.Target;
        stopped.Server->Stop();
    }
    const TSim b = StartSim(CtlSimPassword);

    const TRun run = WriteTo({a.Target, refusing.Target, gone, b.Target});
    // The refused password alone gives CtlExitRefused, as the JSON run below shows; the
    // unreachable target raises the result to CtlExitConnection.
    EXPECT_EQ(run.Exit, CtlExitConnection) << "the highest status of the failures";
    ASSERT_EQ(run.Out.size(), 4u) << run.Err;
    EXPECT_EQ(run.Out[0], a.Target + ": wrote 2 commands into memory 2: OK");
    EXPECT_TRUE(run.Out[1].starts_with(refusing.Target + ": failed: ")) << run.Out[1];
    EXPECT_TRUE(run.Out[2].starts_with(gone + ": failed: ")) << run.Out[2];
    // Each line names its target once.
    for (const std::string& line : run.Out)
        EXPECT_EQ(line.find("127.0.0.1:", 1), std::string::npos) << line;
    EXPECT_EQ(run.Out[3], b.Target + ": wrote 2 commands into memory 2: OK");
    EXPECT_NE(run.Err.find("xqj-ctl: " + refusing.Target + ": "), std::string::npos) << run.Err;
    EXPECT_EQ(Writes(a), 1u);
    // The refusal comes before any program is sent.
    EXPECT_EQ(Writes(refusing), 0u);
    EXPECT_EQ(Writes(b), 1u);

    // Without the unreachable target the total is the lower status, 1, while each JSON line still
    // carries the status of its own target.
    const TRun json = WriteTo({refusing.Target, a.Target}, true);
    EXPECT_EQ(json.Exit, CtlExitRefused);
    ASSERT_EQ(json.Out.size(), 2u);
    EXPECT_NE(json.Out[0].find(R"("target":")" + refusing.Target + R"(","ok":false,"exit":1)"),
              std::string::npos)
        << json.Out[0];
    EXPECT_NE(json.Out[1].find(R"("target":")" + a.Target + R"(","ok":true,"exit":0)"),
              std::string::npos)
        << json.Out[1];
}

TEST_F(CtlManyTargetsTest, SeveralTargetsAreForWriteProgramOnly) {
    std::string error;
    EXPECT_FALSE(ParseCtlOptions(
        {"--tcp", "127.0.0.1:1", "--tcp", "127.0.0.1:2", "--password", CtlSimPassword, "status"},
        error));
    EXPECT_EQ(error, "several targets are for write-program only");
    // TCP targets come first in the parsed list and serial ones after, each kind in its given
    // order: COM3 stands second on the line but ends up third.
    const auto options = ParseCtlOptions({"--tcp", "127.0.0.1:1", "--serial", "COM3", "--tcp",
                                          "127.0.0.1:2", "write-program", "0", "p.txt"},
                                         error);
    ASSERT_TRUE(options) << error;
    ASSERT_EQ(options->Targets.size(), 3u);
    EXPECT_EQ(CtlTargetName(options->Targets[0]), "127.0.0.1:1");
    EXPECT_EQ(CtlTargetName(options->Targets[1]), "127.0.0.1:2");
    EXPECT_EQ(CtlTargetName(options->Targets[2]), "COM3");
}

} // namespace
