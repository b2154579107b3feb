#include "devices/StartupConnections.h"

#include "base/PasswordProtector.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TRecoveryTarget Ethernet(std::uint8_t last, std::uint16_t port, bool reconnect) {
    TRecoveryTarget target;
    target.Kind = ConTypeEthernet;
    target.Lan.ip = {127, 0, 0, last};
    target.Lan.port = port;
    target.Password = "9E4B1D7A0C3F6285";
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
    const std::vector<TRecoveryTarget> saved = {Ethernet(1, 5600, true), Serial(),
                                                Ethernet(2, 65535, false)};
    std::vector<std::string> leftOut;
    const auto lines = StartupConnectionLines(saved, protector, leftOut);
    EXPECT_TRUE(leftOut.empty());
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("9E4B1D7A0C3F6285"), std::string::npos) << line;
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
        EXPECT_EQ(problems.size(), 1u);
    }
}

TEST_F(StartupConnectionsTest, SavedUnderAnotherKeyEveryEntrySaysItCannotBeRead) {
    std::vector<std::string> leftOut;
    const auto lines =
        StartupConnectionLines({Ethernet(1, 5600, true), Serial()}, protector, leftOut);
    TTempFolder otherKeys{"xqj-startup"};
    const TPasswordProtector other{otherKeys.Path};
    other.Protect("x"); // another user's key
    std::vector<std::string> problems;
    EXPECT_TRUE(ReadStartupConnections(lines, other, problems).empty());
    EXPECT_EQ(problems.size(), 2u);
}

} // namespace
