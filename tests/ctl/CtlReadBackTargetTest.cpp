// read-program into a file: what stands at FILE is replaced only when a save
// may replace it (a regular file, reached through no link another user
// planted), and only when it is the caller's to replace, or with --force.

#include "ctl/CtlFixture.h"

#include "base/FileAccess.h"
#include "protocol/LanCommand.h"
#include "support/OtherUser.h"
#include "support/Wait.h"

#include <chrono>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string Content(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Adds a file with known content to the fixture. Tests compare against "kept\r\n" afterwards:
// equal means the file was left alone, different means a read-back replaced it.
class CtlReadBackTargetTest : public CtlFixture {
protected:
    fs::path Kept(const std::string& name) {
        const fs::path path = folder / name;
        std::ofstream(path, std::ios::binary) << "kept\r\n";
        return path;
    }
};

TEST_P(CtlReadBackTargetTest, WhatASaveMustNotReplaceIsRefusedBeforeConnecting) {
    // The FIFO has no reader or writer, so a command that tried to open it in the ordinary way
    // could block instead of failing.
    const fs::path fifo = folder / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const fs::path linkToFifo = folder / "link-to-fifo";
    fs::create_symlink(fifo, linkToFifo);
    const fs::path readOnly = Kept("read-only.txt");
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read);
    const fs::path linkToReadOnly = folder / "link-to-read-only.txt";
    fs::create_symlink(readOnly, linkToReadOnly);
    const fs::path subfolder = folder / "folder";
    fs::create_directory(subfolder);

    // What no save replaces stays whatever is asked; the rest, unless --force.
    const struct {
        fs::path Target;
        std::string Reason;
    } cases[] = {{fifo, "a FIFO, not a regular file"},
                 {linkToFifo, "a FIFO, not a regular file"},
                 {subfolder, "a folder, not a file"},
                 {readOnly, "the file is read-only (--force replaces it)"},
                 {linkToReadOnly, "the file is read-only (--force replaces it)"}};
    // Messages name the path the caller gave, so for a link it is the link's path and not that of
    // its target.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Target.string());
        const TRun run = Ctl({"read-program", "1", c.Target.string()});
        EXPECT_EQ(run.Exit, CtlExitProgram);
        EXPECT_EQ(run.Err, "xqj-ctl: " + c.Target.string() + ": " + c.Reason + "\n");
    }
    // The read-only file and its link are left out because --force would replace them. Both
    // remaining reasons, "a FIFO" and "a folder", begin with "a ", which is what the prefix check
    // relies on.
    for (const fs::path& target : {fifo, linkToFifo, subfolder}) {
        SCOPED_TRACE(target.string());
        const TRun forced = Ctl({"read-program", "--force", "1", target.string()});
        EXPECT_EQ(forced.Exit, CtlExitProgram);
        EXPECT_TRUE(forced.Err.starts_with("xqj-ctl: " + target.string() + ": a ")) << forced.Err;
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_directory(subfolder));
    EXPECT_EQ(Content(readOnly), "kept\r\n");
    EXPECT_TRUE(fs::is_symlink(linkToReadOnly));
    // Covers the forced runs as well as the plain ones, and frames in both directions.
    EXPECT_EQ(sim->Recorder().Frames().size(), 0u) << "nothing was sent";
}

// The read-only file needs --force, the writable one behind a link does not. What memory 1 holds
// is not checked, only that the marker text has gone.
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
    // The save has to land in the link's target; replacing the path itself would turn the link
    // into a regular file.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_NE(Content(writable), "kept\r\n");
}

// Only the super-user can make a file of another user's, and only a caller
// that is not can be refused it: the check runs as another user.
TEST_P(CtlReadBackTargetTest, AFileOfAnotherUserIsRefusedToACallerWhoCannotKeepItsOwner) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "making a file of another user needs the super-user";
    constexpr uid_t owner = 65533;
    // Mode 0755 lets the other user reach the file inside the folder without being able to change
    // the folder's entries.
    fs::permissions(folder, fs::perms::all & ~(fs::perms::group_write | fs::perms::others_write));
    const fs::path theirs = Kept("theirs.txt");
    ASSERT_EQ(::chown(theirs.c_str(), owner, owner), 0);
    // Mode 0666 gives the other user write access, so the refusal can come from the ownership and
    // not from missing permission.
    fs::permissions(theirs, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::group_write | fs::perms::others_read |
                                fs::perms::others_write);
    // The same file gets two answers depending on who asks: none for the super-user, OtherOwner
    // for the other user.
    EXPECT_FALSE(ReplaceRefusal(theirs)) << "root keeps the owner";
    EXPECT_EQ(RunAsOtherUser([&] { return ReplaceRefusal(theirs).value(); }),
              static_cast<int>(TFileRefusal::OtherOwner));
    EXPECT_EQ(std::error_code(TFileRefusal::OtherOwner).message(),
              "the file belongs to another user");
}

// A link another user put in a folder every user may write to, before the
// command or while the controller answers, is not followed: its target stays.
TEST_P(CtlReadBackTargetTest, ALinkAnotherUserPlantedInASharedFolderIsRefused) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "a link of another user needs the super-user";
    const fs::path shared = folder / "shared";
    fs::create_directory(shared);
    // World-writable with the sticky bit, the usual mode of /tmp: anyone may add a name there, but
    // not remove those of others.
    fs::permissions(shared, fs::perms(01777));
    const fs::path target = Kept("target.txt");
    const fs::path file = shared / "prog.txt";
    // lchown changes the owner of the link itself; chown would follow it and give away the target
    // instead.
    const auto plant = [&] {
        fs::create_symlink(target, file);
        return ::lchown(file.c_str(), OtherUserId, OtherUserId) == 0;
    };
    const std::string refused = "xqj-ctl: " + file.string() +
                                ": a link of another user in a folder others may write to, " +
                                "not followed\n";

    ASSERT_TRUE(plant());
    // Not even --force makes the command follow such a link.
    const TRun before = Ctl({"read-program", "--force", "1", file.string()});
    EXPECT_EQ(before.Exit, CtlExitProgram);
    EXPECT_EQ(before.Err, refused);
    EXPECT_EQ(ReceivedOfType(CODE_CMD_POWERSTEP01_R_MEM1), 0u) << "refused before connecting";
    // Removes the link and not its target, so the second run starts with nothing at FILE and
    // passes the check made before connecting.
    fs::remove(file);

    // The memory's answer comes late; the link is planted while it is awaited.
    TSimFaults faults;
    // Holds back only the answer to the memory read by 300 ms, leaving a gap in which to plant the
    // link while the rest of the exchange keeps its speed.
    faults.ReplyDelayMs = 300;
    faults.OnlyRequestType = CODE_CMD_POWERSTEP01_R_MEM1;
    sim->SetFaults(0, faults);
    TRun during;
    // The command blocks until it is done, so it runs on a thread of its own while this one
    // watches the recorder. The read delay of 1000 ms overrides the fixture's 250, which the 300
    // ms reply would miss.
    std::thread run([&] {
        during =
            Ctl({"--read-delay", "1000", "--timeout", "20000", "read-program", "1", file.string()});
    });
    // Once the request has been recorded the early check is past, so a link planted now can be
    // caught only by a later one.
    const bool asked =
        WaitUntil([&] { return ReceivedOfType(CODE_CMD_POWERSTEP01_R_MEM1) > 0; }, 20s);
    const bool planted = asked && plant();
    // Join before any ASSERT: a failed one returns from the test, and destroying a thread that is
    // still joinable ends the whole process. It also makes it safe to read what the thread stored
    // in during.
    run.join();
    ASSERT_TRUE(asked);
    ASSERT_TRUE(planted);
    EXPECT_EQ(during.Exit, CtlExitProgram) << during.Err;
    EXPECT_EQ(during.Err, refused);
    // The target keeps its content and the link is still a link, so the save neither followed it
    // nor replaced it.
    EXPECT_EQ(Content(target), "kept\r\n");
    EXPECT_TRUE(fs::is_symlink(file));
}

// Runs over TCP alone, since these cases turn on what stands at FILE and not on the kind of link.
INSTANTIATE_TEST_SUITE_P(Links, CtlReadBackTargetTest, ::testing::Values(TCtlLinkKind::Tcp),
                         CtlLinkKindName);

} // namespace
