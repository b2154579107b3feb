// The bridge's memory of the requests it took: each runs once and is
// answered once, however often it comes.

#include "RequestLedger.h"

#include <gtest/gtest.h>

namespace {

using TSeen = TRequestLedger::TSeen;

TEST(RequestLedgerTest, ARequestIsUnderWayThenAnsweredWithItsFirstResultOnly) {
    TRequestLedger ledger;
    const std::string key = TRequestLedger::Key("m1", "42");
    EXPECT_EQ(ledger.Seen(key), TSeen::New);
    ledger.Take(key);
    EXPECT_EQ(ledger.Seen(key), TSeen::UnderWay);
    EXPECT_TRUE(ledger.Answer(key, "first"));
    EXPECT_FALSE(ledger.Answer(key, "second"));
    EXPECT_EQ(ledger.Seen(key), TSeen::Answered);
    EXPECT_EQ(ledger.Result(key), "first");
    // Taken again, it keeps what it had.
    ledger.Take(key);
    EXPECT_EQ(ledger.Result(key), "first");
}

TEST(RequestLedgerTest, IdsAreTheirsPerControllerAndAsWritten) {
    TRequestLedger ledger;
    ledger.Take(TRequestLedger::Key("m1", "1"));
    EXPECT_EQ(ledger.Seen(TRequestLedger::Key("m2", "1")), TSeen::New);
    EXPECT_EQ(ledger.Seen(TRequestLedger::Key("m1", "\"1\"")), TSeen::New);
}

TEST(RequestLedgerTest, TheWindowKeepsTheLastIds) {
    TRequestLedger ledger(3);
    for (const char* id : {"a", "b", "c", "d"})
        ledger.Take(TRequestLedger::Key("m1", id));
    EXPECT_EQ(ledger.Seen(TRequestLedger::Key("m1", "a")), TSeen::New);
    EXPECT_EQ(ledger.Seen(TRequestLedger::Key("m1", "b")), TSeen::UnderWay);
    EXPECT_EQ(ledger.Seen(TRequestLedger::Key("m1", "d")), TSeen::UnderWay);
    // One that left the window while under way is still answered, once.
    EXPECT_TRUE(ledger.Answer(TRequestLedger::Key("m1", "a"), "late"));
    EXPECT_EQ(ledger.Seen(TRequestLedger::Key("m1", "a")), TSeen::New);
}

} // namespace
