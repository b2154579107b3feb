/*
 * Checks how a TWatchedController keeps to one controller by its identity while the registry's
 * rows are reordered, replaced or marked disconnected. Each step rebuilds the rows, calls ListRow
 * with the row count and then compares the row, the gone state and the entry. One watcher lives
 * through the whole test, so the order of the steps matters: a controller has to be gone before it
 * can come back.
 */
#include "link/WatchedController.h"

#include "core/CommonDatas.h"
#include "support/ManagedLinks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class WatchedControllerTest : public ::testing::Test {
protected:
    const TOwnLinkManager links;

    const TControllerId A{ConTypeEthernet, "127.0.0.1: 5000", 1};
    const TControllerId B{ConTypeEthernet, "127.0.0.1: 5001", 2};
    const TControllerId C{ConTypeEthernet, "127.0.0.1: 5002", 3};

    // The registry as these rows; no links.
    static void Rows(const std::vector<std::pair<TControllerId, std::uint8_t>>& rows) {
        LinkManager().Clear();
        for (const auto& [id, conType] : rows) {
            Tcontroller row;
            row.ConType = conType;
            // The address doubles as alias, so the alias of an entry shows whose row was found.
            row.alias = id.Address;
            // The identity stays the same when the row's type says disconnected, which is what
            // lets such a row still be recognised.
            row.Id = id;
            LinkManager().AppendRow(row);
        }
    }
};

TEST_F(WatchedControllerTest, TheListFollowsTheControllerWhereverItsRowGoes) {
    TWatchedController watched;
    EXPECT_EQ(watched.ListRow(0), -1);
    EXPECT_FALSE(watched.Chosen()) << "an empty list chooses nothing";

    Rows({{A, ConTypeEthernet}, {B, ConTypeEthernet}});
    // ListRow does more than look up: with no choice made it also chooses the first row, as the
    // next check shows.
    EXPECT_EQ(watched.ListRow(2), 0) << "nothing chosen yet: the first row";
    EXPECT_EQ(watched.Id(), A);

    struct Case {
        const char* what;
        std::vector<std::pair<TControllerId, std::uint8_t>> rows;
        int row;
        bool gone;
    };
    // In the last case A stands in rows 0 and 2; the connected row 2 wins over the earlier,
    // disconnected one.
    const Case cases[] = {
        {"in another order", {{B, ConTypeEthernet}, {A, ConTypeEthernet}}, 1, false},
        {"disconnected, its row kept", {{B, ConTypeEthernet}, {A, ConTypeDisconnected}}, 1, false},
        {"its row taken by another", {{B, ConTypeEthernet}, {C, ConTypeEthernet}}, -1, true},
        {"back in a new row",
         {{B, ConTypeEthernet}, {C, ConTypeEthernet}, {A, ConTypeEthernet}},
         2,
         false},
        {"back, its old row still there",
         {{A, ConTypeDisconnected}, {B, ConTypeEthernet}, {A, ConTypeEthernet}},
         2,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rows(c.rows);
        EXPECT_EQ(watched.ListRow(c.rows.size()), c.row);
        EXPECT_EQ(watched.Row(), c.row);
        EXPECT_EQ(watched.Gone(), c.gone);
        EXPECT_EQ(watched.Id(), A) << "a gone controller is not replaced";
        const auto entry = watched.Entry();
        EXPECT_EQ(entry ? entry->alias : "gone", c.gone ? "gone" : A.Address);
        EXPECT_FALSE(watched.Link()) << "no link in these rows";
    }

    // The operator's choice ends the gone state.
    Rows({{B, ConTypeEthernet}, {C, ConTypeEthernet}});
    watched.Choose(1);
    EXPECT_EQ(watched.Id(), C);
    EXPECT_FALSE(watched.Gone());
    // Choosing -1 clears the choice, which is a different state from a chosen controller that is
    // gone.
    watched.Choose(-1);
    EXPECT_FALSE(watched.Chosen());
    EXPECT_FALSE(watched.Gone());
    EXPECT_EQ(watched.Row(), -1);
}

} // namespace
