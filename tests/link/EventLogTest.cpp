/*
 * Checks the bounded event log and the hexadecimal dump of sent frames. Log lines carry running
 * numbers that keep counting when old lines are dropped or cleared, and a reader asks for a range
 * of them. The dump gives one text line per byte and masks the password block, whether the frame
 * is plain or wrapped in the serial envelope.
 */
#include "link/EventLog.h"
#include "protocol/Frame.h"
#include "protocol/Requests.h"
#include "protocol/SerialEnvelope.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;

namespace {

std::vector<std::string> Messages(const TEventLog& log) {
    std::vector<std::string> messages;
    // Starting at 0 is allowed even when the oldest lines are gone; the read then yields just
    // those still kept.
    log.Read(0, log.End(), [&](std::uint64_t, const TLogLine& line, std::string_view sender) {
        messages.push_back(std::string(sender) + ":" + line.Message);
    });
    return messages;
}

// With room for three, the lines numbered 0 and 1 give way to 2, 3 and 4, so First is 2, End is 5
// and two are counted as dropped. Clearing moves First up to End instead of restarting at 0.
TEST(EventLogTest, KeepsTheMostRecentLinesAndCountsTheDropped) {
    std::mutex lock;
    TEventLog log(lock, 3);
    for (int i = 0; i < 5; ++i)
        log.Add(i % 2 ? "COM7" : "127.0.0.1: 5000", std::to_string(i), 0);
    EXPECT_EQ(log.First(), 2u);
    EXPECT_EQ(log.End(), 5u);
    EXPECT_EQ(log.Dropped(), 2u);
    EXPECT_THAT(Messages(log), ElementsAre("127.0.0.1: 5000:2", "COM7:3", "127.0.0.1: 5000:4"));

    log.Clear();
    EXPECT_EQ(log.First(), 5u);
    EXPECT_TRUE(Messages(log).empty());
    log.Add("x", "after", 2);
    EXPECT_THAT(Messages(log), ElementsAre("x:after"));
}

TEST(EventLogTest, ListenerSeesEveryLine) {
    std::mutex lock;
    TEventLog log(lock);
    std::vector<std::string> seen;
    log.SetListener([&](const TLogLine& line, std::string_view sender) {
        seen.push_back(std::string(sender) + ">" + line.Message + "/" +
                       std::to_string(line.Status));
    });
    log.Add("a", "one", 1);
    log.Add("b", "two", 2);
    EXPECT_THAT(seen, ElementsAre("a>one/1", "b>two/2"));
}

TEST(DumpTest, PlainFrameBytes) {
    const auto bytes = XorAndPackToBuffer(BuildGetLanRequest(1, 0x10));
    EXPECT_THAT(DumpFrameBytes("send", bytes, false),
                ElementsAre("send[0]=E3", "send[1]=01", "send[2]=0C", "send[3]=10", "send[4]=00",
                            "send[5]=00"));
}

// Six header bytes and eight password bytes make 14 lines. Identification 124 shows as 7C, and
// masking begins exactly at index 6, right after the header.
TEST(DumpTest, PasswordBytesAreMasked) {
    const auto frame = XorAndPackToBuffer(BuildAuthorizeRequest("9E4B1D7A0C3F6285", 124));
    const auto lines = DumpFrameBytes("send", frame, false);
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(lines[3], "send[3]=7C");
    EXPECT_EQ(lines[5], "send[5]=00");
    for (std::size_t i = 6; i < 14; ++i)
        EXPECT_EQ(lines[i], "send[" + std::to_string(i) + "]=**");
}

TEST(DumpTest, PasswordBytesAreMaskedInsideTheEnvelope) {
    // Escapes in the header and in the block shift the block within the buffer.
    const auto frame = XorAndPackToBuffer(BuildSetPasswordRequest(1, 0xFA, "FEFBFA0102030405"));
    const auto wrapped = WrapInEnvelope(frame);
    const auto lines = DumpFrameBytes("send", wrapped, true);
    ASSERT_EQ(lines.size(), wrapped.size());
    std::size_t masked = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const bool isMasked = lines[i].ends_with("**");
        masked += isMasked;
        if (!isMasked) {
            char expected[8];
            // Every byte that is not masked must appear as it was sent, so masking too much or
            // showing a wrong value both fail.
            std::snprintf(expected, sizeof expected, "%02X", wrapped[i]);
            EXPECT_TRUE(lines[i].ends_with(expected)) << lines[i];
        }
    }
    // Eight password bytes, three of which travel as escape pairs.
    EXPECT_EQ(masked, 11u);
    EXPECT_EQ(lines.front(), "send[0]=FA");
    EXPECT_EQ(lines.back(), "send[" + std::to_string(wrapped.size() - 1) + "]=FB");
    EXPECT_EQ(lines[4], "send[4]=FE"); // the escaped identification stays visible
    EXPECT_EQ(lines[5], "send[5]=7A");
}

} // namespace
