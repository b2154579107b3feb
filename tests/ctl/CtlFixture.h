#pragma once

#include "CtlOptions.h"
#include "CtlRun.h"
#include "SimServer.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

inline constexpr const char* CtlSimPassword = "9E4B1D7A0C3F6285";

// The read delay, over TCP and over the pseudo-terminal alike: under Wine
// every socket call passes through its server; a pseudo-terminal hands its
// bytes on through the kernel's work queue; and on a loaded machine (a load
// of 8 and more on two cores) the simulator's thread and the link's each wait
// their turn: 40 ms failed three runs of the suite in four, 100 ms one in
// seven. Polls go a read delay apart, so a watch lasts cycles of six of them.
inline constexpr const char* CtlReadDelay = "250";

enum class TCtlLinkKind { Tcp, Pty };

// xqj-ctl run in-process against an in-process virtual controller reached
// over loopback TCP or over a pseudo-terminal numbered COM5 in a folder of
// the test's own. Short timings: replies are awaited CtlReadDelay (a late
// reply stops a link's polling, so a loaded machine needs some headroom),
// polls are 20 ms apart.
class CtlFixture : public ::testing::TestWithParam<TCtlLinkKind> {
protected:
    struct TRun {
        int Exit = -1;
        std::string Out;
        std::string Err;
        std::vector<std::string> OutLines() const;
    };

    void SetUp() override;
    void TearDown() override;

    // The connection and timing options for the parameter's link kind.
    std::vector<std::string> Connection() const;
    // Runs xqj-ctl with the connection options, the password (unless empty)
    // and the given words.
    TRun Ctl(const std::vector<std::string>& words, const std::string& password = CtlSimPassword);
    // Runs xqj-ctl with exactly these words.
    TRun CtlRaw(const std::vector<std::string>& words);

    // Program-word frames of type `type` the controller received.
    std::size_t ReceivedOfType(std::uint8_t type) const;
    std::filesystem::path WriteFile(const std::string& name, const std::vector<std::string>& lines);

    TTempFolder temporary{"xqj-ctl"};
    const std::filesystem::path folder = temporary.Path;
    std::unique_ptr<TSimServer> sim;
    std::map<std::string, std::string> environment;
    std::vector<std::string> prompted;
    std::optional<std::string> promptAnswer;
};

std::string CtlLinkKindName(const ::testing::TestParamInfo<TCtlLinkKind>& info);
