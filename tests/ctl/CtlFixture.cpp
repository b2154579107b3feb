/*
 * Drives the ctl program's RunCtl inside the test process against a virtual controller. SetUp
 * starts the simulator, Connection turns the endpoint it really got into option words, Ctl puts
 * those and the password before a test's own words, and CtlRaw runs them and captures exit status
 * and both streams. Tests can then ask the simulator's recorder what reached the controller.
 */
#include "ctl/CtlFixture.h"

#include "protocol/PasswordBlock.h"

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

// getline drops the newline and adds no empty line after the last one, so "a\nb\n" gives two
// lines.
std::vector<std::string> CtlFixture::TRun::OutLines() const {
    std::vector<std::string> lines;
    std::istringstream stream(Out);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

void CtlFixture::SetUp() {
    fs::create_directories(folder / "ports");

    TSimServerConfig config;
    // Port 0 lets the system pick a free port; Connection reads the real one back from the running
    // simulator, so SetUp must have succeeded first.
    config.TcpAddress = {"127.0.0.1", 0};
    config.Pty = GetParam() == TCtlLinkKind::Pty;
    config.PtyLink = (folder / "ports" / "COM5").string();
    config.Controller.Password = PasswordBlock(CtlSimPassword);
    sim = std::make_unique<TSimServer>(config);
    std::string error;
    ASSERT_TRUE(sim->Start(error)) << error;
}

// The pointer is still null when SetUp threw before making the simulator.
void CtlFixture::TearDown() {
    if (sim)
        sim->Stop();
}

std::vector<std::string> CtlFixture::Connection() const {
    std::vector<std::string> words;
    if (GetParam() == TCtlLinkKind::Tcp) {
        for (const TSimEndpoint& endpoint : sim->Endpoints())
            if (endpoint.Kind == TEndpointKind::Tcp)
                words = {"--tcp", "127.0.0.1:" + std::to_string(endpoint.Port)};
    } else {
        words = {"--serial", "COM5", "--ports", (folder / "ports").string()};
    }
    for (const char* word : {"--read-delay", CtlReadDelay, "--response-time", "20",
                             "--handling-time", "40", "--timeout", "5000"})
        words.emplace_back(word);
    return words;
}

CtlFixture::TRun CtlFixture::Ctl(const std::vector<std::string>& words,
                                 const std::string& password) {
    // Options have to stand before the command, whose first word ends option parsing. As the last
    // of a repeated option counts, words that begin with "--read-delay", "1000" override the delay
    // given here.
    std::vector<std::string> args = Connection();
    if (!password.empty()) {
        args.push_back("--password");
        args.push_back(password);
    }
    args.insert(args.end(), words.begin(), words.end());
    return CtlRaw(args);
}

CtlFixture::TRun CtlFixture::CtlRaw(const std::vector<std::string>& words) {
    TCtlEnvironment env;
    // Variables come from the test's own map, so the real environment of the process cannot change
    // a result.
    env.GetEnv = [this](const std::string& name) -> std::optional<std::string> {
        const auto found = environment.find(name);
        if (found == environment.end())
            return std::nullopt;
        return found->second;
    };
    env.PromptSecret = [this](const std::string& prompt) {
        prompted.push_back(prompt);
        return promptAnswer;
    };
    std::ostringstream out, err;
    TRun run;
    run.Exit = RunCtl(words, out, err, env);
    run.Out = out.str();
    run.Err = err.str();
    return run;
}

std::size_t CtlFixture::ReceivedOfType(std::uint8_t type) const {
    std::size_t count = 0;
    // The type is the byte at index 2, so shorter frames are passed over before it is read.
    for (const TRecordedFrame& frame : sim->Recorder().Frames())
        if (frame.Direction == TFrameDirection::Received && frame.Bytes.size() > 2 &&
            frame.Bytes[2] == type)
            ++count;
    return count;
}

fs::path CtlFixture::WriteFile(const std::string& name, const std::vector<std::string>& lines) {
    const fs::path path = folder / name;
    // Binary mode keeps the CR LF endings exactly as written.
    std::ofstream file(path, std::ios::binary);
    for (const std::string& line : lines)
        file << line << "\r\n";
    return path;
}

std::string CtlLinkKindName(const ::testing::TestParamInfo<TCtlLinkKind>& info) {
    return info.param == TCtlLinkKind::Tcp ? "Tcp" : "Pty";
}
