/*
 * Exercises ReadStartupFile, StartupFileStateText and KeepDatedCopy on real files in a temporary
 * folder. The first test takes paths through missing, readable, too large and not a regular file.
 * The second copies one file twice at one fixed moment, so that the dated names can be compared
 * letter by letter.
 */
#include "base/StartupFile.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <fstream>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(StartupFileTest, AFileIsReadOnlyWithinItsBound) {
    TTempFolder folder{"xqj-startup-file"};
    const fs::path file = folder.Path / "connected.txt";
    EXPECT_EQ(ReadStartupFile(file, 100).State, TStartupFileState::Missing);

    // The content is 10 bytes, two lines of 3 letters plus CR LF, so a bound of 10 still reads it
    // and a bound of 9 does not. The stream is a temporary: it closes at the end of the statement,
    // before the read.
    std::ofstream(file, std::ios::binary) << "one\r\ntwo\r\n";
    const TStartupFileRead whole = ReadStartupFile(file, 10);
    ASSERT_EQ(whole.State, TStartupFileState::Read);
    EXPECT_EQ(whole.Content.Lines, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(ReadStartupFile(file, 9).State, TStartupFileState::TooLarge);

    // 2 GB that are no more than holes: refused by their size, not read.
    fs::resize_file(file, std::uintmax_t{2} << 30);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(ReadStartupFile(file, 1 << 20).State, TStartupFileState::TooLarge);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
    EXPECT_EQ(StartupFileStateText(TStartupFileState::TooLarge, 1048576),
              "too large (more than 1048576 bytes)");

    fs::create_directory(folder.Path / "folder");
    EXPECT_EQ(ReadStartupFile(folder.Path / "folder", 100).State, TStartupFileState::Unreadable);
#ifndef _WIN32
    // Nobody writes to this FIFO: opening it must not wait for a writer.
    ASSERT_EQ(::mkfifo((folder.Path / "fifo").c_str(), 0600), 0);
    EXPECT_EQ(ReadStartupFile(folder.Path / "fifo", 100).State, TStartupFileState::Unreadable);
#endif
}

TEST(StartupFileTest, AFileIsKeptBesideItselfUnderADatedName) {
    TTempFolder folder{"xqj-startup-file"};
    const fs::path file = folder.Path / "editor-tabs.txt";
    EXPECT_FALSE(KeepDatedCopy(file, std::chrono::system_clock::now())) << "nothing to keep";
    std::ofstream(file, std::ios::binary) << "the operator's\r\n";

    std::tm moment{};
    moment.tm_year = 2026 - 1900;
    moment.tm_mon = 11;
    moment.tm_mday = 18;
    moment.tm_hour = 9;
    moment.tm_min = 5;
    moment.tm_sec = 12;
    // A negative value makes mktime work out daylight saving itself. The fields are local time,
    // and the name expected below shows that same local time.
    moment.tm_isdst = -1;
    const auto now = std::chrono::system_clock::from_time_t(std::mktime(&moment));
    const auto copy = KeepDatedCopy(file, now);
    ASSERT_TRUE(copy);
    EXPECT_EQ(*copy, folder.Path / "editor-tabs-20261218-090512.txt");
    EXPECT_EQ(Bytes(*copy), "the operator's\r\n");
    EXPECT_EQ(Bytes(file), "the operator's\r\n") << "the file stays until it is written anew";

    // Same source and same moment: the dated name is taken already, so this copy gets -2 before
    // its extension.
    const auto second = KeepDatedCopy(file, now);
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, folder.Path / "editor-tabs-20261218-090512-2.txt") << "none is replaced";
    EXPECT_FALSE(KeepDatedCopy(folder.Path, now)) << "a folder is no file to keep";
}

} // namespace
