// The station ends cleanly however its process ends while a controller is
// connected: the display lost (Qt then calls exit()), SIGTERM, SIGINT and
// SIGHUP. The station runs as a child process so that its end can be
// watched; in the asan build a link thread that outlives the static objects
// it reads shows as a report on the child's standard error.

#include "SimServer.h"
#include "protocol/PasswordBlock.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// POSIX leaves the declaration of this variable to the program.
extern char** environ;

namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

// Given both to the simulator and to the station, which must agree for the link to come up.
constexpr const char* Password = "9E253ABED4F4CDE5";
// Generous: the child starts a whole station, under the sanitizers on a loaded machine.
constexpr auto StartLimit = 120s;
// Counts from the moment the station is told to end or loses its display.
constexpr auto EndLimit = 60s;

// A program run with its standard output on a pipe, its standard error in a
// file and its environment changed by `set`; killed if still running at the end.
class TChild {
public:
    // args[0] must be a path, since posix_spawn does not search PATH, and `set` holds "NAME=value"
    // texts. A failure leaves FPid at -1, which callers see through Started.
    TChild(const std::vector<std::string>& args, const std::vector<std::string>& set,
           const std::filesystem::path& errors) {
        int out[2];
        // With O_CLOEXEC the child does not inherit the pipe's own descriptors. The copy made on
        // its standard output by dup2 does not carry that flag and stays open.
        if (::pipe2(out, O_CLOEXEC) != 0)
            return;
        FOut = out[0];
        std::vector<std::string> environment;
        // Copies the inherited environment except for names given in `set`, which are appended
        // afterwards. With DISPLAY=:0 inherited and DISPLAY=:99 given, only the second remains, so
        // the child cannot find the old value first.
        for (char** variable = environ; *variable; ++variable) {
            const std::string text = *variable;
            const std::string name = text.substr(0, text.find('='));
            bool replaced = false;
            for (const std::string& given : set)
                replaced = replaced || given.substr(0, given.find('=')) == name;
            if (!replaced)
                environment.push_back(text);
        }
        environment.insert(environment.end(), set.begin(), set.end());

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // These arrays only point into `args` and `environment`. They are filled once both are
        // complete, because a later push_back could move the strings. Each must end with a null
        // pointer.
        std::vector<char*> argv, envp;
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        for (const std::string& variable : environment)
            envp.push_back(const_cast<char*>(variable.c_str()));
        envp.push_back(nullptr);
        // posix_spawn returns an error number instead of setting errno, and the pid is not to be
        // relied on after a failure.
        if (::posix_spawn(&FPid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            FPid = -1;
        // The parent also closes its copy of the write end. While that stayed open, reading would
        // never reach the end of the output after the child has gone.
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
    }

    ~TChild() {
        // A stored status means the child has already been waited for, and its number may belong
        // to another process by now, so it must not be signalled. Otherwise the child is killed
        // and then waited for, so that no zombie remains.
        if (FPid > 0 && !FStatus) {
            ::kill(FPid, SIGKILL);
            ::waitpid(FPid, nullptr, 0);
        }
        if (FOut >= 0)
            ::close(FOut);
    }

    // A copy would kill the same process and close the same descriptor a second time.
    TChild(const TChild&) = delete;
    TChild& operator=(const TChild&) = delete;

    bool Started() const { return FPid > 0; }
    pid_t Pid() const { return FPid; }

    // The next line of its standard output, or nothing by the deadline or at its end.
    std::optional<std::string> Line(TClock::time_point deadline) {
        for (;;) {
            // The buffer is searched first, since one read can bring several lines. Whatever
            // follows the line break stays for the next call.
            if (const std::size_t end = FBuffer.find('\n'); end != std::string::npos) {
                std::string line = FBuffer.substr(0, end);
                FBuffer.erase(0, end + 1);
                return line;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now());
            if (left <= 0ms)
                return std::nullopt;
            pollfd ready{FOut, POLLIN, 0};
            const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
            // An interrupted poll is simply repeated; the time left is worked out anew, so the
            // deadline holds.
            if (polled < 0 && errno == EINTR)
                continue;
            char bytes[256];
            // A poll that timed out counts as 0 bytes and leads back to the deadline check. Only a
            // read that itself gives nothing means the output has ended, and a last piece without
            // a line break is then not returned.
            const ssize_t got = polled > 0 ? ::read(FOut, bytes, sizeof bytes) : 0;
            if (polled > 0 && got <= 0)
                return std::nullopt;
            if (got > 0)
                FBuffer.append(bytes, static_cast<std::size_t>(got));
        }
    }

    // Its wait status once it has ended, or nothing by the deadline.
    std::optional<int> Ended(TClock::time_point deadline) {
        // A child can be waited for only once, so the status is stored and later calls return it
        // directly. WNOHANG with a 20 ms sleep keeps the deadline in force, and at least one
        // attempt is made even if that has already passed.
        while (!FStatus) {
            int status = 0;
            const pid_t ended = ::waitpid(FPid, &status, WNOHANG);
            if (ended == FPid)
                FStatus = status;
            else if (ended < 0 || TClock::now() >= deadline)
                break;
            else
                std::this_thread::sleep_for(20ms);
        }
        return FStatus;
    }

private:
    pid_t FPid = -1;
    int FOut = -1;
    std::string FBuffer;
    std::optional<int> FStatus;
};

// Looks through the folders of PATH in order and returns the first executable match. Empty entries
// are skipped, and an unset PATH finds nothing.
std::optional<std::filesystem::path> OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && ::access((folder + "/" + program).c_str(), X_OK) == 0)
            return std::filesystem::path(folder) / program;
    return std::nullopt;
}

// Reads the whole file for use in failure messages. A file that cannot be opened gives an empty
// string.
std::string Text(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

enum class TEnding { DisplayLost, Terminate, Interrupt, HangUp };

struct TEndingCase {
    const char* Name;
    TEnding Ending;
    int Status; // what the process ends with
};

class StationEndTest : public ::testing::TestWithParam<TEndingCase> {
protected:
    void SetUp() override {
        TSimServerConfig config;
        // Port 0 lets the system choose a free port, so parallel runs do not collide. The real
        // number is known only after Start and is read from the endpoints below.
        config.TcpAddress = {"127.0.0.1", 0};
        config.Controller.Password = PasswordBlock(Password);
        sim = std::make_unique<TSimServer>(config);
        std::string error;
        ASSERT_TRUE(sim->Start(error)) << error;
        for (const TSimEndpoint& endpoint : sim->Endpoints())
            if (endpoint.Kind == TEndpointKind::Tcp)
                port = endpoint.Port;
        // The folder is handed to the station as an argument, so its settings file has to be there
        // before the child starts.
        std::filesystem::create_directories(folder.Path / "data");
        std::ofstream(folder.Path / "data" / "settings.txt") << "Program Settings:\r\n";
    }

    void TearDown() override { sim->Stop(); }

    // An X server of its own on a display number it chose; its number, or nothing.
    std::optional<std::string> StartDisplay(std::optional<TChild>& server) {
        const auto xvfb = OnPath("Xvfb");
        if (!xvfb)
            return std::nullopt;
        // The number comes back on standard output through -displayfd 1.
        server.emplace(std::vector<std::string>{xvfb->string(), "-displayfd", "1", "-nolisten",
                                                "tcp", "-screen", "0", "800x600x24"},
                       std::vector<std::string>{}, folder.Path / "xvfb.txt");
        if (!server->Started())
            return std::nullopt;
        // The server writes its number once it is ready for clients, so this line also serves as
        // the signal to go on. Thirty seconds without it give nothing.
        return server->Line(TClock::now() + 30s);
    }

    // Declared before the simulator and therefore removed after it.
    TTempFolder folder{"xqj-station-end"};
    std::unique_ptr<TSimServer> sim;
    std::uint16_t port = 0;
};

TEST_P(StationEndTest, LinksStopBeforeTheStaticsGo) {
    const TEndingCase& ending = GetParam();
    // Declared before the station, so that on leaving the test the station goes first and its
    // display after it.
    std::optional<TChild> display;
    // The signal cases need no screen. Only the lost-display case replaces this with a real X
    // connection.
    std::vector<std::string> set = {"QT_QPA_PLATFORM=offscreen"};
    if (ending.Ending == TEnding::DisplayLost) {
        // A missing program skips the case, while a display that is installed but does not start
        // fails it.
        if (!OnPath("Xvfb"))
            GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps installs it)";
        const auto number = StartDisplay(display);
        ASSERT_TRUE(number) << Text(folder.Path / "xvfb.txt");
        set = {"QT_QPA_PLATFORM=xcb", "DISPLAY=:" + *number};
    }
    set.push_back("XDG_RUNTIME_DIR=" + folder.Path.string());
    // Names the file of known leaks for the leak checker; a build without the sanitizer ignores
    // the variable.
    set.push_back(std::string("LSAN_OPTIONS=suppressions=") + STATION_END_LEAKS);
    const std::filesystem::path errors = folder.Path / "station.txt";
    TChild station({STATION_END_CHILD, std::to_string(port), Password, folder.Path.string()}, set,
                   errors);
    ASSERT_TRUE(station.Started());
    // The ending is tested with a live link, so nothing is sent before the station has reported
    // its connection. A timeout shows up as "(nothing)" together with the child's error output.
    const auto connected = station.Line(TClock::now() + StartLimit);
    ASSERT_EQ(connected.value_or("(nothing)"), "connected") << Text(errors);

    switch (ending.Ending) {
    // Here the station gets no signal at all: its X server is killed outright and it just finds
    // the connection gone.
    case TEnding::DisplayLost:
        ::kill(display->Pid(), SIGKILL);
        break;
    case TEnding::Terminate:
        ::kill(station.Pid(), SIGTERM);
        break;
    case TEnding::Interrupt:
        ::kill(station.Pid(), SIGINT);
        break;
    case TEnding::HangUp:
        ::kill(station.Pid(), SIGHUP);
        break;
    }
    // Waits for the process itself, so the exit handlers and the destruction of static objects
    // have run before the report is read.
    const auto status = station.Ended(TClock::now() + EndLimit);
    ASSERT_TRUE(status) << "the station did not end\n" << Text(errors);
    const std::string said = Text(errors);
    // A process killed by the signal would not count as exited. The station therefore has to
    // handle the signal and end by itself, and the exit status on the next line has meaning only
    // in that case.
    EXPECT_TRUE(WIFEXITED(*status)) << said;
    EXPECT_EQ(WEXITSTATUS(*status), ending.Status) << said;
    // The error output is searched as well as the status, because a sanitizer can print a report
    // without changing the exit code. "runtime error" is the wording of the undefined-behaviour
    // checker.
    for (const char* report : {"AddressSanitizer", "LeakSanitizer", "runtime error"})
        EXPECT_EQ(said.find(report), std::string::npos) << said;
}

// A lost display must end with status 1, the three signals with 0. The names become part of the
// test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Endings, StationEndTest,
                         ::testing::Values(TEndingCase{"DisplayLost", TEnding::DisplayLost, 1},
                                           TEndingCase{"SIGTERM", TEnding::Terminate, 0},
                                           TEndingCase{"SIGINT", TEnding::Interrupt, 0},
                                           TEndingCase{"SIGHUP", TEnding::HangUp, 0}),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
