/*
 * Checks the list of connected controllers that is saved and read again at the next start.
 * StartupConnectionLines turns targets into numbered keys with protected passwords, and
 * ReadStartupConnections turns the lines back, skipping what it cannot use and adding a text to
 * `problems`. TStartupConnections works on top of that: BeginFromFile reads the file and sets a
 * copy aside if not all of it could be used, Kept returns the targets held, and Forget drops one
 * by its name.
 */
#include "devices/StartupConnections.h"

#include "base/PasswordProtector.h"
#include "base/TextFile.h"
#include "link/Log.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>

namespace {

// The addresses stay within 127.0.0.x, which is this machine; the last octet and the port tell the
// targets apart.
TRecoveryTarget Ethernet(std::uint8_t last, std::uint16_t port, bool reconnect) {
    TRecoveryTarget target;
    target.Kind = ConTypeEthernet;
    target.Lan.ip = {127, 0, 0, last};
    target.Lan.port = port;
    target.Password = "9E253ABED4F4CDE5";
    target.Reconnect = reconnect;
    return target;
}

TRecoveryTarget Serial() {
    TRecoveryTarget target;
    target.Kind = ConTypeUSB;
    target.ComNumber = 5;
    target.Com.PortItemText = "5";
    target.Com.BaudRate = 3;
    target.Com.ByteSize = 1;
    target.Com.Parity = 2;
    target.Com.StopBits = 1;
    target.Com.BaudText = "57600";
    target.Com.ByteSizeText = "7";
    target.Com.ParityText = "Even";
    target.Com.StopBitsText = "2";
    target.Password = "00000000DEADBEEF";
    target.Reconnect = false;
    return target;
}

// Compares the serial members for an Ethernet target too, so a read that fills in settings of the
// wrong kind is noticed. A member added to TRecoveryTarget is checked only once it is listed here.
bool Same(const TRecoveryTarget& a, const TRecoveryTarget& b) {
    return a.Kind == b.Kind && a.Lan.ip == b.Lan.ip && a.Lan.port == b.Lan.port &&
           a.ComNumber == b.ComNumber && a.Com.PortItemText == b.Com.PortItemText &&
           a.Com.BaudRate == b.Com.BaudRate && a.Com.ByteSize == b.Com.ByteSize &&
           a.Com.Parity == b.Com.Parity && a.Com.StopBits == b.Com.StopBits &&
           a.Com.BaudText == b.Com.BaudText && a.Com.ParityText == b.Com.ParityText &&
           a.Password == b.Password && a.Reconnect == b.Reconnect;
}

class StartupConnectionsTest : public ::testing::Test {
protected:
    TTempFolder keys{"xqj-startup"};
    TPasswordProtector protector{keys.Path};
};

TEST_F(StartupConnectionsTest, EveryKindReadsBackAsSavedWithItsPasswordNeverInClear) {
    // The serial entry stands between two Ethernet ones, so keys of one entry that leak into the
    // next would show. 65535 is the largest port there is.
    const std::vector<TRecoveryTarget> saved = {Ethernet(1, 5600, true), Serial(),
                                                Ethernet(2, 65535, false)};
    std::vector<std::string> leftOut;
    const auto lines = StartupConnectionLines(saved, protector, leftOut);
    EXPECT_TRUE(leftOut.empty());
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("9E253ABED4F4CDE5"), std::string::npos) << line;
        // Searches without the leading zeros, so a password written in a shortened form would be
        // found as well.
        EXPECT_EQ(line.find("DEADBEEF"), std::string::npos) << line;
    }

    std::vector<std::string> problems;
    const auto read = ReadStartupConnections(lines, protector, problems);
    EXPECT_TRUE(problems.empty());
    ASSERT_EQ(read.size(), saved.size());
    for (std::size_t i = 0; i < saved.size(); ++i)
        EXPECT_TRUE(Same(read[i], saved[i])) << i;
}

TEST_F(StartupConnectionsTest, ADamagedOrForeignEntryIsSkippedAndTheRestRead) {
    std::vector<std::string> leftOut;
    const auto lines = StartupConnectionLines(
        {Ethernet(1, 5600, true), Ethernet(2, 5601, true), Ethernet(3, 5602, true)}, protector,
        leftOut);
    // Returns a copy of the saved lines in which the line of `key` carries `value`, so each case
    // starts from whole lines. The number after the C is that of the entry; C2 is the middle one
    // of three.
    const auto edited = [&lines](std::string_view key, std::string_view value) {
        std::vector<std::string> copy = lines;
        for (std::string& line : copy)
            if (line.starts_with("<" + std::string(key) + ">="))
                line = "<" + std::string(key) + ">=" + std::string(value);
        return copy;
    };
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::size_t read;
    };
    // Damage to entry 2 has to leave entries 1 and 3, hence 2. Without a readable count no entry
    // can be found, hence 0. The cut password keeps its prefix, so it is still taken for a
    // protected one and not for a plain password.
    const Case cases[] = {
        {"address edited", edited("C2_IP", "127.0.0.300"), 2},
        {"port out of range", edited("C2_PORT", "70000"), 2},
        {"unknown kind", edited("C2_connection_type", "7"), 2},
        {"password cut", edited("C2_PASSWORD", std::string(ProtectedPasswordPrefix) + "AAAA"), 2},
        {"no count", edited("CONTROLLERS", "many"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> problems;
        const auto read = ReadStartupConnections(c.lines, protector, problems);
        EXPECT_EQ(read.size(), c.read);
        // One problem for each case, so a damaged entry is reported once.
        EXPECT_EQ(problems.size(), 1u);
    }
}

TEST_F(StartupConnectionsTest, SavedUnderAnotherKeyEveryEntrySaysItCannotBeRead) {
    std::vector<std::string> leftOut;
    const auto lines =
        StartupConnectionLines({Ethernet(1, 5600, true), Serial()}, protector, leftOut);
    TTempFolder otherKeys{"xqj-startup"};
    const TPasswordProtector other{otherKeys.Path};
    // Called for the key it creates; the protected text itself is not needed.
    other.Protect("x"); // another user's key
    std::vector<std::string> problems;
    EXPECT_TRUE(ReadStartupConnections(lines, other, problems).empty());
    // Each of the two entries is reported by itself, even though the cause is the same.
    EXPECT_EQ(problems.size(), 2u);
}

// The log lines written since `from`.
std::vector<std::string> LogSince(std::uint64_t from) {
    std::vector<std::string> lines;
    EventLog().Read(from, EventLog().End(),
                    [&lines](std::uint64_t, const TLogLine& line, std::string_view) {
                        lines.push_back(line.Message);
                    });
    return lines;
}

// Binary mode keeps line ends from being converted, so two files can be compared byte for byte.
std::string Bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The files of `folder` but `file` itself.
std::vector<std::filesystem::path> Beside(const std::filesystem::path& file) {
    // The code under test chooses the name of a copy, so a copy is found as whatever else lies in
    // the folder. The folder may therefore hold nothing but `file` and its copies.
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
        if (entry.path() != file)
            found.push_back(entry.path());
    return found;
}

TEST_F(StartupConnectionsTest, AThousandEntriesAreReadInOnePass) {
    std::vector<TRecoveryTarget> saved;
    for (std::size_t i = 0; i < StartupConnectionsMostControllers; ++i)
        saved.push_back(Ethernet(static_cast<std::uint8_t>(1 + i % 200),
                                 static_cast<std::uint16_t>(5000 + i), i % 2 == 0));
    std::vector<std::string> leftOut;
    const auto lines = StartupConnectionLines(saved, protector, leftOut);
    std::uintmax_t bytes = 0;
    // The 2 allows for a line end of two bytes.
    for (const std::string& line : lines)
        bytes += line.size() + 2;
    EXPECT_LT(bytes, StartupConnectionsMostBytes) << "the bound holds what the station writes";

    // A search per key through every line took seconds here.
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::string> problems;
    const auto read = ReadStartupConnections(lines, protector, problems);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    EXPECT_TRUE(problems.empty());
    ASSERT_EQ(read.size(), saved.size());
    EXPECT_TRUE(Same(read.back(), saved.back()));

    std::vector<std::string> more = lines;
    // A count one above the limit makes the read refuse the whole list; it does not read entries
    // up to the limit.
    more.push_back("<CONTROLLERS>=" + std::to_string(StartupConnectionsMostControllers + 1));
    EXPECT_TRUE(ReadStartupConnections(more, protector, problems).empty())
        << "more than a station has";
}

TEST_F(StartupConnectionsTest, AFileNotReadWholeIsKeptBesideItselfAndTheLogNamesTheCopy) {
    // Separate from the key folder, because Beside takes every other file in this one for a copy.
    TTempFolder data{"xqj-startup"};
    const std::filesystem::path file = data.Path / StartupConnectionsFileName;
    std::vector<std::string> leftOut;
    auto lines = StartupConnectionLines({Ethernet(1, 5600, true), Ethernet(2, 5601, true)},
                                        protector, leftOut);
    // Damages the first entry only, so the second is still begun and the first case expects 1.
    lines[1] = "<C1_IP>=damaged";
    ASSERT_FALSE(WriteTextFile(file, lines, TFileEncoding::Utf8));
    const std::string before = Bytes(file);

    struct Case {
        const char* name;
        std::uintmax_t size; // the file made this large, 0 for as it is
        std::size_t begun;
        const char* why;
    };
    const Case cases[] = {
        {"an entry damaged", 0, 1, "controller 1: damaged"},
        {"2 GB of holes", std::uintmax_t{2} << 30, 0, "too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Copies of the case before have to go first, or the check for exactly one copy would find
        // two.
        for (const auto& copy : Beside(file))
            std::filesystem::remove(copy);
        // The original stays in place after a copy is made, so the second case enlarges the same
        // damaged file.
        if (c.size)
            std::filesystem::resize_file(file, c.size);
        const std::uint64_t from = EventLog().End();
        TStartupConnections startup(nullptr);
        const auto started = std::chrono::steady_clock::now();
        startup.BeginFromFile(file, protector);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
        EXPECT_EQ(startup.Kept().size(), c.begun);

        const auto copies = Beside(file);
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_TRUE(copies[0].filename().string().starts_with("connected-")) << copies[0];
        EXPECT_EQ(std::filesystem::file_size(copies[0]), std::filesystem::file_size(file));
        // Bytes loads a whole file into memory, so the large case compares sizes only.
        if (!c.size) {
            EXPECT_EQ(Bytes(copies[0]), before);
        }
        const auto log = LogSince(from);
        // Other lines may have been logged during the same start, so the reason and the path of
        // the copy are looked for in any line since `from`.
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&c](const std::string& line) {
            return line.find(c.why) != std::string::npos;
        }));
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&copies](const std::string& line) {
            return line.find("kept as " + copies[0].string()) != std::string::npos;
        }));
    }
}

TEST_F(StartupConnectionsTest, AControllerNotConnectedAgainIsKeptUntilTheOperatorDisconnectsIt) {
    TStartupConnections startup(nullptr);
    startup.Begin({Ethernet(1, 5600, true), Serial()});
    ASSERT_EQ(startup.Kept().size(), 2u) << "kept while its attempt runs or after it failed";
    // Forget goes by name, and equal targets give the same name, so a newly built Serial() finds
    // the one held.
    startup.Forget(ReattachTargetName(Serial()));
    const auto kept = startup.Kept();
    // Stops the test if the list is empty, since the next line reads its first element.
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(Same(kept[0], Ethernet(1, 5600, true)));
}

} // namespace
