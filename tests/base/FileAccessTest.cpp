// What a save replaces and what a read opens: only regular files, and links
// only where no other user could have planted them.

#include "base/FileAccess.h"

#include "support/OtherUser.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

// Differs from the text MakeFile writes by default, so the content alone tells whether a save went
// through.
const Bytes NewText{'n', 'e', 'w', '\r', '\n'};

std::string Content(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Opening truncates an existing file, so this also sets a file back to its old text between two
// checks.
void MakeFile(const fs::path& path, const std::string& text = "kept\r\n") {
    std::ofstream(path, std::ios::binary) << text;
}

// A socket bound to a name in the folder, as a service would leave it.
bool MakeSocket(const fs::path& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // Zero-filled, so the copied name is terminated. For the same reason a name that fills the
    // whole array is refused below: one byte has to stay free.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = path.string();
    if (fd < 0 || name.size() >= sizeof address.sun_path)
        return false;
    std::copy(name.begin(), name.end(), address.sun_path);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    // The name stays in the folder after the socket is closed; only unlinking it would remove it.
    return bound;
}

std::vector<std::string> Entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // A directory iterator promises no order, so the names are sorted to make two listings
    // comparable.
    std::sort(names.begin(), names.end());
    return names;
}

class FileAccessTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::mkfifo((folder.Path / "fifo").c_str(), 0644), 0);
        ASSERT_TRUE(MakeSocket(folder.Path / "socket"));
        fs::create_directory(folder.Path / "folder");
        fs::create_symlink("fifo", folder.Path / "to-fifo");
        // A chain of two links, to-socket to to-socket-2 to socket, so a check that resolved just
        // one step would miss the socket. The first link may be made before its target exists.
        fs::create_symlink("to-socket-2", folder.Path / "to-socket");
        fs::create_symlink("socket", folder.Path / "to-socket-2");
        fs::create_symlink(folder.Path / "folder", folder.Path / "to-folder");
    }

    TTempFolder folder{"xqj-access"};
};

TEST_F(FileAccessTest, ASaveReplacesOnlyARegularFileAndWritesNothingElsewhere) {
    const std::vector<std::string> before = Entries(folder.Path);
    const struct {
        std::string Name;
        TFileRefusal Refusal;
    } cases[] = {{"fifo", TFileRefusal::Fifo},        {"socket", TFileRefusal::Socket},
                 {"folder", TFileRefusal::Folder},    {"folder/", TFileRefusal::Folder},
                 {"to-fifo", TFileRefusal::Fifo},     {"to-socket", TFileRefusal::Socket},
                 {"to-folder", TFileRefusal::Folder}, {"folder/..", TFileRefusal::Folder}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const fs::path path = folder.Path / c.Name;
        // The check alone and the real save have to give the same answer, so a caller can ask
        // beforehand without writing anything.
        EXPECT_EQ(ReplaceRefusal(path), c.Refusal);
        const std::error_code error = WriteFileAtomically(path, NewText);
        EXPECT_EQ(error, c.Refusal);
        EXPECT_TRUE(RefusedBySave(error));
    }
    EXPECT_EQ(Entries(folder.Path), before) << "no temporary file, nothing replaced";
    EXPECT_TRUE(fs::is_fifo(folder.Path / "fifo"));
    EXPECT_TRUE(fs::is_socket(folder.Path / "socket"));
    EXPECT_TRUE(fs::is_empty(folder.Path / "folder"));
    EXPECT_EQ(std::error_code(TFileRefusal::Fifo).message(), "a FIFO, not a regular file");
    EXPECT_EQ(std::error_code(TFileRefusal::Folder).message(), "a folder, not a file");

    // A regular file, named directly or through links, is replaced.
    MakeFile(folder.Path / "file.txt");
    // The save must replace the file the link leads to. Replacing the name it was given would turn
    // the link into a file and leave the real one with its old text.
    fs::create_symlink("file.txt", folder.Path / "to-file");
    EXPECT_FALSE(WriteFileAtomically(folder.Path / "to-file", NewText));
    EXPECT_EQ(Content(folder.Path / "file.txt"), "new\r\n");
    EXPECT_TRUE(fs::is_symlink(folder.Path / "to-file"));
}

TEST_F(FileAccessTest, AReadOpensOnlyARegularFileAndNamesWhatStandsThere) {
    MakeFile(folder.Path / "file.txt", "12345");
    const struct {
        std::string Name;
        std::error_code Error;
    } cases[] = {{"fifo", TFileRefusal::Fifo},
                 {"to-fifo", TFileRefusal::Fifo},
                 {"socket", TFileRefusal::Socket},
                 {"folder", TFileRefusal::Folder},
                 {"missing.txt", std::make_error_code(std::errc::no_such_file_or_directory)},
                 {"file.txt", {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::error_code error;
        // A FIFO without a writer would hold a read forever: it is never opened.
        const auto bytes = ReadRegularFile(folder.Path / c.Name, 1024, error);
        EXPECT_EQ(error, c.Error);
        // Exactly one of the two is expected: bytes without an error, or an error without bytes.
        EXPECT_EQ(bytes.has_value(), !c.Error);
    }
    std::error_code error;
    // The file has 5 bytes and the limit is 4. It is refused as a whole, not cut to the first 4;
    // with the limit of 1024 above it was read.
    EXPECT_FALSE(ReadRegularFile(folder.Path / "file.txt", 4, error));
    EXPECT_EQ(error, std::errc::file_too_large);
}

TEST_F(FileAccessTest, AFileTheCallerMayNotReadIsNamedUnreadable) {
    const fs::path secret = folder.Path / "secret.txt";
    MakeFile(secret);
    // Leaves its owner the right to write but nobody the right to read.
    fs::permissions(secret, fs::perms::owner_write);
    const auto unreadable = [&secret] {
        std::error_code error;
        return !ReadRegularFile(secret, 1024, error) && error == std::errc::permission_denied;
    };
    // Permissions don't hold the super-user back, so under that account the same check runs as
    // another user instead.
    if (::geteuid() != 0) {
        EXPECT_TRUE(unreadable());
        return;
    }
    // The other user must be able to pass through the folder. Otherwise permission would already
    // be denied there, and the test would succeed without ever reaching the file.
    fs::permissions(folder.Path, fs::perms::all);
    EXPECT_EQ(RunAsOtherUser([&] { return unreadable() ? 0 : 1; }), 0);
}

// Links another user could have planted: the super-user makes them that
// user's, in folders of each kind.
TEST(FileAccessLinksTest, ALinkAnotherUserOwnsInAFolderOthersMayWriteToIsNotFollowed) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "a link of another user needs the super-user";
    TTempFolder folder{"xqj-planted"};
    const fs::path mine = folder.Path / "mine.txt";
    MakeFile(mine);
    // A link is refused when two things meet: someone else owns it, and its folder is sticky or
    // writable for others. The caller's own link in such a folder is followed, and so is another
    // user's link in a folder that only its owner writes to.
    const struct {
        const char* Name;
        fs::perms Mode;
        bool TheirLink;
        bool Followed;
    } cases[] = {
        {"sticky and world-writable", fs::perms(01777), true, false},
        {"world-writable", fs::perms(0777), true, false},
        {"sticky", fs::perms(01755), true, false},
        {"the caller's own link there", fs::perms(01777), false, true},
        {"a folder only its owner writes to", fs::perms(0755), true, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new folder for each row, because the link names repeat and the rows differ in the
        // folder's mode.
        const fs::path shared = folder.Path / ("shared-" + std::to_string(++n));
        fs::create_directory(shared);
        // Set in a separate step, since the mode of a newly created folder is cut down by the
        // umask.
        fs::permissions(shared, c.Mode);
        const fs::path link = shared / "prog.txt";
        fs::create_symlink(mine, link);
        if (c.TheirLink) {
            // lchown changes the owner of the link itself. chown would follow it and give away the
            // file behind it.
            ASSERT_EQ(::lchown(link.c_str(), OtherUserId, OtherUserId), 0);
        }
        // Named directly, or as a folder on the way to the file.
        fs::create_symlink(folder.Path, shared / "dir");
        if (c.TheirLink) {
            ASSERT_EQ(::lchown((shared / "dir").c_str(), OtherUserId, OtherUserId), 0);
        }
        MakeFile(mine);

        const std::error_code expected =
            c.Followed ? std::error_code{} : make_error_code(TFileRefusal::PlantedLink);
        EXPECT_EQ(ReplaceRefusal(link), expected);
        EXPECT_EQ(WriteFileAtomically(link, NewText), expected);
        EXPECT_EQ(Content(mine), c.Followed ? "new\r\n" : "kept\r\n");
        // Back to the old text, or the result of the first save would pass for that of the second.
        MakeFile(mine);
        EXPECT_EQ(WriteFileAtomically(shared / "dir" / "mine.txt", NewText), expected);
        EXPECT_EQ(Content(mine), c.Followed ? "new\r\n" : "kept\r\n");
        // Followed or refused, the link itself is never replaced by a file.
        EXPECT_TRUE(fs::is_symlink(link));
    }
    EXPECT_EQ(std::error_code(TFileRefusal::PlantedLink).message(),
              "a link of another user in a folder others may write to, not followed");
}

} // namespace
