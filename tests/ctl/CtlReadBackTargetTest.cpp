// read-program into a file: what stands at FILE is replaced only when a save
// may replace it, or with --force.

#include "ctl/CtlFixture.h"

#include "base/TextFile.h"

#include <chrono>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string Content(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class CtlReadBackTargetTest : public CtlFixture {
protected:
    fs::path Kept(const std::string& name) {
        const fs::path path = folder / name;
        std::ofstream(path, std::ios::binary) << "kept\r\n";
        return path;
    }
};

TEST_P(CtlReadBackTargetTest, WhatASaveMustNotReplaceIsRefusedBeforeConnecting) {
    const fs::path fifo = folder / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const fs::path readOnly = Kept("read-only.txt");
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read);
    const fs::path linkToReadOnly = folder / "link-to-read-only.txt";
    fs::create_symlink(readOnly, linkToReadOnly);
    const fs::path subfolder = folder / "folder";
    fs::create_directory(subfolder);

    const struct {
        fs::path Target;
        const char* Reason;
    } cases[] = {{fifo, "not a regular file"},
                 {subfolder, "not a regular file"},
                 {readOnly, "the file is read-only"},
                 {linkToReadOnly, "the file is read-only"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Target.string());
        const TRun run = Ctl({"read-program", "1", c.Target.string()});
        EXPECT_EQ(run.Exit, CtlExitProgram);
        EXPECT_EQ(run.Err,
                  "xqj-ctl: " + c.Target.string() + ": " + c.Reason + " (--force replaces it)\n");
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(Content(readOnly), "kept\r\n");
    EXPECT_TRUE(fs::is_symlink(linkToReadOnly));
    EXPECT_EQ(sim->Recorder().Frames().size(), 0u) << "nothing was sent";
}

TEST_P(CtlReadBackTargetTest, ForceReplacesAndALinkIsWrittenThrough) {
    const fs::path readOnly = Kept("read-only.txt");
    fs::permissions(readOnly, fs::perms::owner_read);
    const TRun forced = Ctl({"read-program", "--force", "1", readOnly.string()});
    ASSERT_EQ(forced.Exit, CtlExitOk) << forced.Err;
    EXPECT_NE(Content(readOnly), "kept\r\n");

    const fs::path writable = Kept("writable.txt");
    const fs::path link = folder / "link.txt";
    fs::create_symlink(writable, link);
    const TRun through = Ctl({"read-program", "1", link.string()});
    ASSERT_EQ(through.Exit, CtlExitOk) << through.Err;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_NE(Content(writable), "kept\r\n");
}

// Only the super-user can make a file of another user's, and only a caller
// that is not can be refused it: the check runs in a child that gives up root.
TEST_P(CtlReadBackTargetTest, AFileOfAnotherUserIsRefusedToACallerWhoCannotKeepItsOwner) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "making a file of another user needs the super-user";
    constexpr uid_t owner = 65533;
    constexpr uid_t caller = 65534;
    fs::permissions(folder, fs::perms::all & ~(fs::perms::group_write | fs::perms::others_write));
    const fs::path theirs = Kept("theirs.txt");
    ASSERT_EQ(::chown(theirs.c_str(), owner, owner), 0);
    fs::permissions(theirs, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::group_write | fs::perms::others_read |
                                fs::perms::others_write);
    EXPECT_EQ(ReplaceRefusal(theirs), TReplaceRefusal::None) << "root keeps the owner";

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(caller) != 0 || ::setuid(caller) != 0)
            ::_exit(100);
        ::_exit(static_cast<int>(ReplaceRefusal(theirs)));
    }
    int status = 0;
    pid_t ended = 0;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    if (ended == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        FAIL() << "the child did not end";
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(TReplaceRefusal::OtherOwner));
    EXPECT_EQ(ReplaceRefusalText(TReplaceRefusal::OtherOwner), "the file belongs to another user");
}

INSTANTIATE_TEST_SUITE_P(Links, CtlReadBackTargetTest, ::testing::Values(TCtlLinkKind::Tcp),
                         CtlLinkKindName);

} // namespace
