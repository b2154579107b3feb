/*
 * Exercises the link manager's list of controllers and its handling of connection attempts. Rows
 * outlive their links: a disconnected row keeps its texts until a new link takes it over. An
 * attempt ends in one outcome, and the link is handed to the caller only when it was authorised.
 * The manager is one shared object that is changed from the UI thread, which is why the tests wrap
 * registrations, disconnections and aborts in ui.Run.
 */
#include "link/LinkManager.h"
#include "link/FakeLinkFixture.h"

#include "base/TextNumbers.h"
#include "support/ManagedLinks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

class LinkManagerTest : public FakeLinkFixture {
protected:
    // A link over a transport of its own that never connects: the manager only
    // keeps it, lists it and closes it.
    std::shared_ptr<TControllerLink> IdleLink(std::uint16_t port) {
        TLan_Parameters address;
        address.ip = {127, 0, 0, 1};
        address.port = port;
        // Each idle link gets its own transport, so closing one leaves the others untouched.
        auto link =
            TEthernetConnection::Create(address, FakePassword, std::make_shared<TFakeTransport>());
        made.push_back(link);
        return link;
    }
    // Makes a row with no link behind it, enough to set up the list's starting state.
    static Tcontroller Entry(std::uint8_t conType, std::string alias) {
        Tcontroller row;
        row.ConType = conType;
        row.alias = std::move(alias);
        return row;
    }

    // The outcome of connecting `link`, whose peer answers the authorisation
    // as `answer` says (nothing: silence).
    std::optional<TConnectOutcome> ConnectWithAnswer(std::optional<std::uint8_t> answer) {
        fake->SetPeer([answer](const TBytes& request, TFakeTransport& transport) {
            if (!answer)
                return;
            // ResultReplyTo would grant access to any authorisation request, so the reply is put
            // together here with the chosen verdict in its third data byte.
            TLanCommand reply;
            reply.Ver = CSVersion;
            reply.CMD_Type = CODE_CMD_RESPONSE;
            reply.CMD_Identification = request[3];
            reply.Data = {0x00, 0x00, *answer, 0x00, 0x00, 0x00, 0x00};
            reply.Length_Data = static_cast<std::uint16_t>(reply.Data.size());
            transport.Feed(XorAndPackToBuffer(reply));
        });
        TLan_Parameters address;
        address.ip = {127, 0, 0, 1};
        auto link = TEthernetConnection::Create(address, FakePassword, fake);
        made.push_back(link);
        return ConnectLinkAndWait(ui, link, 5s);
    }
};

// Rows 0 and 2 start out disconnected. The first link takes row 2, the last free one, the second
// takes row 0, and the third finds none free and is appended as row 4.
TEST_F(LinkManagerTest, TheListReusesTheLastDisconnectedRowAndFindsOnlyConnectedOnes) {
    ui.Run([&] {
        LinkManager().AppendRow(Entry(ConTypeDisconnected, "a"));
        LinkManager().AppendRow(Entry(ConTypeUSB, "b"));
        LinkManager().AppendRow(Entry(ConTypeDisconnected, "c"));
        LinkManager().AppendRow(Entry(ConTypeEthernet, "d"));
    });
    std::vector<std::shared_ptr<TControllerLink>> links{IdleLink(5001), IdleLink(5002),
                                                        IdleLink(5003)};
    std::vector<int> rows;
    ui.Run([&] {
        for (const auto& link : links)
            rows.push_back(LinkManager().Register(link, Entry(ConTypeEthernet, "new")));
    });
    EXPECT_EQ(rows, (std::vector<int>{2, 0, 4}));
    for (std::size_t i = 0; i < links.size(); ++i) {
        const TControllerId id = links[i]->Identity();
        EXPECT_EQ(LinkManager().Find(id), links[i]);
        EXPECT_EQ(LinkManager().RowOf(id), rows[i]);
        EXPECT_EQ(LinkManager().ControllerOfRow(rows[i]), id);
    }
    EXPECT_EQ(LinkManager().Find({}), nullptr);

    // The operator's disconnection: the row keeps its texts, its link is
    // closed and found no more; one line, no failure; the lists are renewed.
    std::vector<std::pair<int, bool>> disconnected;
    // The second argument tells a lost connection from a requested one; the operator's
    // disconnection must report false.
    LinkManager().OnControllerDisconnected = [&](int row, bool lost) {
        disconnected.emplace_back(row, lost);
    };
    notices.ClearCalls();
    ui.Run([] { LinkManager().DisconnectController2(0, "by user"); });
    // Row 0 belongs to links[1], the second link registered, so that is the link expected to be
    // closed.
    const Tcontroller row = *LinkManager().Row(0);
    EXPECT_EQ(row.ConType, ConTypeDisconnected);
    EXPECT_EQ(row.alias, "new");
    EXPECT_EQ(row.Id, links[1]->Identity());
    EXPECT_TRUE(links[1]->Terminated());
    EXPECT_EQ(LinkManager().Find(links[1]->Identity()), nullptr);
    EXPECT_EQ(LinkManager().RowOf(links[1]->Identity()), 0) << "its last row, disconnected";
    EXPECT_TRUE(Logged("disconnected by user", "new", LogStatusNormal));
    EXPECT_GE(notices.CountCalls("renew"), 1u);
    EXPECT_EQ(disconnected, (std::vector<std::pair<int, bool>>{{0, false}}));
    // The handler refers to a local vector and the manager outlives this test, so it has to be
    // taken off before the vector is gone.
    LinkManager().OnControllerDisconnected = nullptr;
}

TEST_F(LinkManagerTest, DisconnectingNoRowChangesNothingAndADisconnectedRowOnlyLogs) {
    ui.Run([] { LinkManager().AppendRow(Entry(ConTypeDisconnected, "old")); });
    notices.ClearCalls();
    ui.Run([] {
        // The list has a single row, so -1 and 1 lie just outside it on either side. Neither may
        // log a line or renew the lists.
        LinkManager().DisconnectController2(-1, "by user");
        LinkManager().DisconnectController2(1, "by user");
    });
    EXPECT_EQ(notices.CountCalls("renew"), 0u);
    EXPECT_FALSE(Logged("disconnected by user"));

    ui.Run([] { LinkManager().DisconnectController2(0, "by user"); });
    EXPECT_EQ(notices.CountCalls("renew"), 1u);
    EXPECT_TRUE(Logged("disconnected by user", "old"));
}

TEST_F(LinkManagerTest, AConnectionEndsInOneOutcomeAndOnlyAnAuthorisedLinkStays) {
    // A refusal and an access timeout both arrive as answers, yet the timeout is classed with
    // silence as NoAnswer and differs from it by its text number. A text number of -1 means that
    // the outcome brings no text.
    const struct {
        const char* Name;
        std::optional<std::uint8_t> Answer;
        TConnectEnd End;
        int Text;
    } cases[] = {
        {"access", OK_ACCESS, TConnectEnd::Authorized, -1},
        {"refused", ERROR_ACCESS, TConnectEnd::AccessNotAllowed, -1},
        {"access timeout", ERROR_ACCESS_TIMEOUT, TConnectEnd::NoAnswer, TextAccessTimeout},
        {"silence", std::nullopt, TConnectEnd::NoAnswer, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        fake = std::make_shared<TFakeTransport>();
        const auto outcome = ConnectWithAnswer(c.Answer);
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->End, c.End);
        EXPECT_EQ(outcome->TextNumber, c.Text);
        EXPECT_EQ(outcome->Link != nullptr, c.End == TConnectEnd::Authorized);
        if (outcome->Link) {
            EXPECT_FALSE(outcome->Link->Terminated());
            EXPECT_EQ(LinkManager().RowCount(), 0u) << "the caller lists it";
            // An authorised link stays open and unlisted, so the test has to close it. The other
            // outcomes must have closed theirs already, which the wait on made.back() confirms, as
            // they return no link to ask.
            outcome->Link->DoCloseSocket();
        }
        ASSERT_TRUE(made.back()->WaitFinished(5s));
        ui.Run([] {});
        EXPECT_EQ(LinkManager().LinkCount(), 0u);
    }

    fake = std::make_shared<TFakeTransport>();
    // The connection fails before any request is written, so the access verdict passed to the
    // helper is never sent.
    fake->FailConnect({TTransportFault::System, 111});
    const auto refused = ConnectWithAnswer(OK_ACCESS);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->End, TConnectEnd::ConnectionError);
}

TEST_F(LinkManagerTest, AnAbortedAttemptEndsOnceAndClosesItsLink) {
    fake->SetPeer({}); // the authorisation goes unanswered for a read delay
    TLan_Parameters address;
    address.ip = {127, 0, 0, 1};
    auto link = TEthernetConnection::Create(address, FakePassword, fake);
    made.push_back(link);
    std::vector<TConnectEnd> ends;
    std::uint64_t attempt = 0;
    ui.Run([&] {
        // The attempt is started and aborted twice within one call on the UI thread, so it cannot
        // finish by itself in between. The second Abort must do nothing: exactly one end is
        // recorded, and the attempt no longer counts as connecting as soon as Abort returns.
        attempt = LinkManager().ConnectLink(
            link, TConnectHandlers{{}, [&](const TConnectOutcome& o) { ends.push_back(o.End); }});
        LinkManager().Abort(attempt);
        LinkManager().Abort(attempt);
        EXPECT_FALSE(LinkManager().Connecting(attempt));
    });
    ASSERT_TRUE(link->WaitFinished(5s));
    ui.Run([] {});
    EXPECT_EQ(ends, std::vector<TConnectEnd>{TConnectEnd::Aborted});
    EXPECT_EQ(LinkManager().LinkCount(), 0u);
}

} // namespace
