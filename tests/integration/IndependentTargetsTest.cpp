// xqj-ctl's write to several controllers, each with a fault of its own: every
// target fares as it does alone, whatever its neighbours do. Virtual
// controllers in-process on loopback TCP.

#include "CtlOptions.h"
#include "CtlRun.h"
#include "SimServer.h"
#include "protocol/LanCommand.h"
#include "protocol/PasswordBlock.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr const char* Password = "9E4B1D7A0C3F6285";
// Room for a loaded two-core machine under the thread sanitizer: a healthy
// reply comes well within it, a late one well after it.
constexpr int ReadDelayMs = 100;
constexpr int Runs = 20;

const std::string Written = "wrote 2 commands into memory 2: OK";
const std::string Unanswered = "failed: no answer to the request within the read delay of " +
                               std::to_string(ReadDelayMs) +
                               " ms (a slower controller needs a longer --read-delay)";

// A kind of controller and what a write to it alone comes to: its result line
// (as among several, after "TARGET: ") and the exit status. A babbler's
// garbage may fall between a request and its reply or not, alone as among
// others, so its line is either; its neighbours must not notice it.
struct TKind {
    const char* Name;
    TSimFaults Faults;
    std::string Line;
    int Exit = CtlExitOk;
    bool Babbles = false;
};

TSimFaults OnlyInAnswersTo(std::uint8_t requestType, TSimFaults faults) {
    faults.OnlyRequestType = requestType;
    return faults;
}

// Faults count from the moment they are set: each write sets them again.
const std::vector<TKind>& Kinds() {
    static const std::vector<TKind> kinds{
        {"healthy", {}, Written},
        {"closes after its second frame", {.CloseAfter = 2}, Written},
        {"closes after its first frame",
         {.CloseAfter = 1},
         "failed: connection lost",
         CtlExitConnection},
        {"stalls after the authorisation",
         {.StopAnsweringAfter = 1},
         Unanswered,
         CtlExitConnection},
        {"answers the write too late",
         OnlyInAnswersTo(CODE_CMD_POWERSTEP01_W_MEM2, {.ReplyDelayMs = 4 * ReadDelayMs}),
         Unanswered, CtlExitConnection},
        {"answers late within the read delay", {.ReplyDelayMs = ReadDelayMs / 5}, Written},
        {"babbles", {.BabbleEveryMs = 1}, Written, CtlExitOk, true},
        {"healthy", {}, Written},
    };
    return kinds;
}

class IndependentTargetsTest : public ::testing::Test {
protected:
    struct TRun {
        int Exit = -1;
        std::vector<std::string> Lines;
        std::string Err;
    };

    void SetUp() override {
        std::ofstream(program, std::ios::binary) << "MOVE_F -> 2400\r\nEND -> 0\r\n";
        for (std::size_t i = 0; i < Kinds().size(); ++i) {
            TSimServerConfig config;
            config.TcpAddress = {"127.0.0.1", 0};
            config.Controller.Password = PasswordBlock(Password);
            sims.push_back(std::make_unique<TSimServer>(config));
            std::string error;
            ASSERT_TRUE(sims.back()->Start(error)) << error;
            targets.push_back("127.0.0.1:" + std::to_string(sims.back()->Endpoints()[0].Port));
        }
    }

    // write-program to the targets with these indices, in that order, each
    // controller's faults counted afresh.
    TRun WriteTo(const std::vector<std::size_t>& which) {
        std::vector<std::string> args;
        for (std::size_t i : which) {
            sims[i]->SetFaults(0, Kinds()[i].Faults);
            args.insert(args.end(), {"--tcp", targets[i]});
        }
        args.insert(args.end(), {"--read-delay", std::to_string(ReadDelayMs), "--timeout", "5000",
                                 "--password", Password, "write-program", "2", program.string()});
        TCtlEnvironment environment;
        environment.GetEnv = [](const std::string&) { return std::nullopt; };
        environment.PromptSecret = [](const std::string&) { return std::nullopt; };
        std::ostringstream out, err;
        TRun run;
        run.Exit = RunCtl(args, out, err, environment);
        run.Err = err.str();
        std::istringstream lines(out.str());
        for (std::string line; std::getline(lines, line);)
            run.Lines.push_back(line);
        return run;
    }

    // A write to target `i` alone, in the words of its line among several.
    std::pair<std::string, int> Alone(std::size_t i) {
        const TRun run = WriteTo({i});
        if (run.Exit == CtlExitOk)
            return {run.Lines.empty() ? std::string() : run.Lines.back(), run.Exit};
        std::string reason = run.Err.substr(0, run.Err.find('\n'));
        for (const std::string& prefix : {std::string("xqj-ctl: "), targets[i] + ": "})
            if (reason.starts_with(prefix))
                reason.erase(0, prefix.size());
        return {"failed: " + reason, run.Exit};
    }

    TTempFolder temporary{"xqj-independent"};
    const std::filesystem::path program = temporary.Path / "prog.txt";
    std::vector<std::unique_ptr<TSimServer>> sims;
    std::vector<std::string> targets;
};

TEST_F(IndependentTargetsTest, EachTargetOfAJointWriteFaresAsItDoesAlone) {
    std::vector<std::size_t> all;
    int worst = CtlExitOk;
    for (std::size_t i = 0; i < Kinds().size(); ++i) {
        all.push_back(i);
        worst = std::max(worst, Kinds()[i].Exit);
    }
    const auto check = [](const TKind& kind, const std::string& line, const std::string& how) {
        if (kind.Babbles)
            EXPECT_TRUE(line == Written || line.starts_with("failed: "))
                << how << ", " << kind.Name << ": " << line;
        else
            EXPECT_EQ(line, kind.Line) << how << ", " << kind.Name;
    };
    for (int run = 0; run < Runs; ++run) {
        const std::string how = "run " + std::to_string(run);
        for (std::size_t i = 0; i < all.size(); ++i) {
            const auto [line, exit] = Alone(i);
            check(Kinds()[i], line, how + " alone");
            if (Kinds()[i].Babbles && line != Written)
                EXPECT_TRUE(exit == CtlExitRefused || exit == CtlExitConnection) << exit;
            else
                EXPECT_EQ(exit, line == Written ? CtlExitOk : Kinds()[i].Exit)
                    << how << " alone, " << Kinds()[i].Name;
        }
        const TRun joint = WriteTo(all);
        ASSERT_EQ(joint.Lines.size(), all.size()) << how << ": " << joint.Err;
        for (std::size_t i = 0; i < all.size(); ++i) {
            const std::string& line = joint.Lines[i];
            ASSERT_TRUE(line.starts_with(targets[i] + ": ")) << line;
            check(Kinds()[i], line.substr(targets[i].size() + 2), how + " together");
        }
        EXPECT_EQ(joint.Exit, worst) << how;
    }
}

} // namespace
