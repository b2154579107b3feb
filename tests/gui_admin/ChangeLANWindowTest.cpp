/*
 * Tests the window that reads and changes a controller's network settings, from its fields and
 * buttons to the frames the virtual controller recorded and the block it holds. A test usually
 * connects a controller first, opens the window on its registry row, and then waits with
 * Eventually, because answers arrive while the event loop runs. The cases cover the pause in
 * polling during a request, the repair of typed fields, and the refusals after which nothing may
 * be sent.
 */
#include "gui_admin/AdminStation.h"
#include "link/LinkManager.h"

#include "admin/windows/ChangeLANParametersWindow.h"
#include "base/Lang.h"
#include "base/TextNumbers.h"
#include "link/ControllerLink.h"
#include "link/EthernetConnection.h"
#include "protocol/LanCommand.h"
#include "ui/Buttons.h"
#include "ui/WindowOpener.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

namespace {

// Looks the expected text up by number in the language table, so the checks do not depend on
// literal wording.
QString T(int index) {
    return QString::fromStdString(Lang.GetLangAddF(index));
}

} // namespace

class LanWindow : public TAdminStation {
protected:
    // Opens the window from the menu and chooses registry row `row`.
    TFormChangeLANParameters* Open(int row) {
        OpenWindow(TWindowId::ChangeLAN);
        TFormChangeLANParameters* form = FormChangeLANParameters;
        EXPECT_TRUE(form);
        if (!form)
            return nullptr;
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form));
        EXPECT_EQ(form->ControllerNumber(), -1) << "opened with no controller chosen";
        // A negative row leaves the window with no controller chosen. Setting the index in code
        // does not emit QComboBox's activated signal, so the direct call makes sure the change
        // handler runs.
        if (row >= 0) {
            form->CbxControllers->setCurrentIndex(row);
            form->CbxControllersChange(row);
        }
        return form;
    }
};

TEST_F(LanWindow, GetShowsTheControllersBlockAndPollingResumes) {
    const int row = ConnectOver(false);
    ASSERT_EQ(row, 0);
    TFormChangeLANParameters* form = Open(row);
    const auto link = LinkManager().LinkOfRow(0);
    ASSERT_TRUE(link);
    // Polling must be on beforehand, or finding it off during the wait and on again afterwards
    // would prove nothing.
    ASSERT_TRUE(link->AskedStatus);
    // Placeholder values make sure that what the fields show later came from the controller's
    // answer and was not there already.
    for (QLineEdit* edit : {form->EditIP, form->EditMask, form->EditMainGate, form->EditPort})
        edit->setText(QStringLiteral("1"));

    // A long handling time: the window waits inert while the station goes on.
    LanCommandHandlingTime = 1500;
    Click(form->BtnGetLan);
    EXPECT_TRUE(form->Waiting());
    EXPECT_FALSE(form->BtnGetLan->isEnabled());
    EXPECT_FALSE(link->AskedStatus) << "no polling while the request is handled";
    bool ticked = false;
    QTimer::singleShot(10, FForm, [&] { ticked = true; });
    EXPECT_TRUE(Eventually([&] { return ticked; }, 1000)) << "the main loop runs during the wait";
    EXPECT_TRUE(Eventually([&] { return form->lblParametersSR->text() == T(157); }));
    EXPECT_EQ(form->EditIP->text(), QStringLiteral("192.168.1.2"));
    EXPECT_EQ(form->EditPort->text(), QStringLiteral("5000"));
    EXPECT_EQ(form->EditMAC->text(), QStringLiteral("0x00 0xF8 0xDC 0x3F 0x00 0x00"));
    EXPECT_EQ(form->EditMask->text(), QStringLiteral("255.255.0.0"));
    EXPECT_EQ(form->EditMainGate->text(), QStringLiteral("192.168.1.1"));

    // The limit of 4000 leaves room for the handling time of 1500 set above, which may run on
    // after the answer has filled the fields.
    ASSERT_TRUE(Eventually([&] { return !form->Waiting(); }, 4000));
    EXPECT_TRUE(form->BtnGetLan->isEnabled());
    EXPECT_TRUE(link->AskedStatus) << "polling is given back";
    const int polls = CountCode(CMD_PowerSTEP01_GET_SPEED);
    // Asks for at least two more requests, so that a single one already on its way when the count
    // was taken does not pass for resumed polling.
    EXPECT_TRUE(Eventually([&] { return CountCode(CMD_PowerSTEP01_GET_SPEED) > polls + 1; }))
        << "and the link polls again";
}

TEST_F(LanWindow, ClosingDuringTheWaitGivesPollingBack) {
    ASSERT_EQ(ConnectOver(false), 0);
    TFormChangeLANParameters* form = Open(0);
    const auto link = LinkManager().LinkOfRow(0);
    ASSERT_TRUE(link);
    // A handling time this long keeps the request pending when the window is closed. The test
    // holds its own pointer to the link, so the polling flag can still be read once the window is
    // gone.
    LanCommandHandlingTime = 5000;
    Click(form->BtnGetLan);
    ASSERT_TRUE(form->Waiting());
    form->close();
    EXPECT_TRUE(Eventually([] { return !FormChangeLANParameters; }));
    EXPECT_TRUE(link->AskedStatus);
    // The answer finds no window: it is dropped and the link goes on polling.
    EXPECT_TRUE(Eventually([&] { return Received(*sim, CODE_CMD_CONFIG_GET).size() == 1; }));
    const int polls = CountCode(CMD_PowerSTEP01_GET_SPEED);
    EXPECT_TRUE(Eventually([&] { return CountCode(CMD_PowerSTEP01_GET_SPEED) > polls; }));
}

// The parameter is true for USB and false for Ethernet, so one test body covers both kinds of
// link.
class LanWindowOverBothLinks : public LanWindow, public ::testing::WithParamInterface<bool> {};

TEST_P(LanWindowOverBothLinks, SetSendsTheBlockAndTheControllerHoldsIt) {
    const bool usb = GetParam();
    const int row = ConnectOver(usb);
    ASSERT_GE(row, 0);
    TFormChangeLANParameters* form = Open(row);
    Type(form->EditIP, QStringLiteral("10.0.0.7"));
    Type(form->EditPort, QStringLiteral("6001"));
    Type(form->EditMask, QStringLiteral("255.255.255.0"));
    Type(form->EditMainGate, QStringLiteral("10.0.0.1"));
    form->EditMAC->setFocus();
    // The octets start five characters apart, so the fifth begins at 20 and its digits stand at 22
    // and 23. Typing from 20 must step over the 0x prefix and replace just those two digits.
    form->EditMAC->setCursorPosition(20);
    QTest::keyClicks(form->EditMAC, QStringLiteral("AB"));
    EXPECT_EQ(form->EditMAC->text(), QStringLiteral("0x00 0xf8 0xdc 0x3f 0xAB 0x00"))
        << "typing overwrites the digits";
    Click(form->BtnChangeLAN);
    if (!usb) {
        // The station reaches this controller through the address being changed: it asks.
        const auto link = std::static_pointer_cast<TEthernetConnection>(LinkManager().LinkOfRow(0));
        ASSERT_TRUE(link);
        ASSERT_TRUE(form->Message);
        EXPECT_EQ(form->Message->text(),
                  T(TextLanAddressQuestion) + " " +
                      QString::fromStdString(LinkManager().Row(row)->alias + " (" + link->IPText() +
                                             ":" + std::to_string(link->Port()) +
                                             " -> 10.0.0.7:6001)?"));
        EXPECT_TRUE(Answer(form->Message, QMessageBox::Yes));
    } else {
        EXPECT_FALSE(form->Message) << "over the serial port nothing is cut off";
    }
    EXPECT_TRUE(Eventually([&] { return form->lblParametersSR->text() == T(155); }));

    // The block holds the six MAC bytes, then address, mask and gateway with four bytes each. The
    // port follows four zero bytes, low byte first: 6001 is 0x1771, hence 0x71, 0x17. The fifth
    // MAC byte is the AB typed above.
    const TLanArray expected{0x00, 0xF8, 0xDC, 0x3F, 0xAB, 0x00, 10, 0, 0, 7,    255,  255, 255,
                             0,    10,   0,    0,    1,    0,    0,  0, 0, 0x71, 0x17, 1};
    const auto sent = Received(*sim, CODE_CMD_CONFIG_SET);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], std::vector<std::uint8_t>(expected.begin(), expected.end()));
    EXPECT_EQ(sim->Snapshot(0).Lan, expected);
}

INSTANTIATE_TEST_SUITE_P(Links, LanWindowOverBothLinks, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "USB" : "Ethernet"; });

TEST_F(LanWindow, FieldsAreRepairedOnLeavingThem) {
    TFormChangeLANParameters* form = Open(-1);
    // The pairs expect leading zeros to go, a missing part to become 0, 300 to be held at 255, a
    // four-digit part to keep its last three digits and a fifth part to be dropped.
    const struct {
        const char* typed;
        const char* shown;
    } addresses[] = {
        {"192.168.001.010", "192.168.1.10"}, {"1.2.3", "1.2.3.0"},     {"300.1.1.1", "255.1.1.1"},
        {"1234.5.6.7", "234.5.6.7"},         {"1.2.3.4.5", "1.2.3.4"}, {"", "0.0.0.0"}};
    for (QLineEdit* edit : {form->EditIP, form->EditMask, form->EditMainGate})
        for (const auto& c : addresses) {
            Type(edit, QString::fromUtf8(c.typed));
            // The repair happens when the field loses the focus, so the focus has to move before
            // the text is compared.
            form->EditPort->setFocus();
            // An emptied IP stays empty: Set then says it is missing.
            const char* shown = edit == form->EditIP && !*c.typed ? "" : c.shown;
            EXPECT_EQ(edit->text(), QString::fromUtf8(shown)) << edit->objectName().toStdString();
        }
    Type(form->EditIP, QStringLiteral("10a.b1"));
    EXPECT_EQ(form->EditIP->text(), QStringLiteral("10.1")) << "only digits and dots are typed";

    // A port above 65535 or an empty field falls back to the port held in GlobalLan_Parameters;
    // setting 5123 here shows where the value comes from. Zero fits the range and is kept, as the
    // check after the loop shows.
    GlobalLan_Parameters.port = 5123;
    for (const char* port : {"70000", ""}) {
        Type(form->EditPort, QString::fromUtf8(port));
        form->EditIP->setFocus();
        EXPECT_EQ(form->EditPort->text(), QStringLiteral("5123")) << port;
    }
    Type(form->EditPort, QStringLiteral("0"));
    form->EditIP->setFocus();
    EXPECT_EQ(form->EditPort->text(), QStringLiteral("0"));

    // The MAC field: G in a digit place shows 0; a deleted character comes back as a 0 at the end.
    form->EditMAC->setFocus();
    // Position 7 is the first digit of the second octet, so f8 becomes 08 and the cursor moves on
    // to 8.
    form->EditMAC->setCursorPosition(7);
    QTest::keyClick(form->EditMAC, Qt::Key_G);
    EXPECT_EQ(form->EditMAC->text(), QStringLiteral("0x00 0x08 0xdc 0x3f 0x00 0x00"));
    EXPECT_EQ(form->EditMAC->cursorPosition(), 8);
    // The full text is 29 characters, six groups of four and five spaces, so 29 is the position
    // after the last digit. Backspace there removes a 0 and the refill puts one back, leaving the
    // text unchanged.
    form->EditMAC->setCursorPosition(29);
    QTest::keyClick(form->EditMAC, Qt::Key_Backspace);
    EXPECT_EQ(form->EditMAC->text().size(), 29);
    EXPECT_EQ(form->EditMAC->text(), QStringLiteral("0x00 0x08 0xdc 0x3f 0x00 0x00"));
    form->EditMAC->setCursorPosition(2);
    QTest::keyClick(form->EditMAC, Qt::Key_Delete);
    EXPECT_EQ(form->EditMAC->text().size(), 29);
    EXPECT_TRUE(form->EditMAC->text().endsWith(QLatin1Char('0')));
}

TEST_F(LanWindow, NothingIsSentWithoutAConnectedController) {
    ASSERT_EQ(ConnectOver(false), 0);
    TFormChangeLANParameters* form = Open(-1);
    Click(form->BtnChangeLAN);
    ASSERT_TRUE(form->Message);
    EXPECT_EQ(form->Message->text(), T(TextChooseController));
    EXPECT_TRUE(Answer(form->Message, QMessageBox::Ok));
    Click(form->BtnGetLan);
    EXPECT_FALSE(form->Waiting()) << "no controller chosen";
    // Calls the handler directly to choose row 0. Disconnecting keeps the row in the registry and
    // only changes its type, so the window still has a chosen controller, but one it cannot reach.
    form->CbxControllersChange(0);
    LinkManager().DisconnectController2(0, "by user");
    ASSERT_EQ(LinkManager().Row(0)->ConType, ConTypeDisconnected);
    Click(form->BtnChangeLAN);
    ASSERT_TRUE(form->Message);
    EXPECT_EQ(form->Message->text(), T(TextNotConnectedNothingSent) + " " +
                                         QString::fromStdString(LinkManager().Row(0)->alias));
    EXPECT_TRUE(Answer(form->Message, QMessageBox::Ok));
    Click(form->BtnGetLan);
    EXPECT_FALSE(form->Waiting()) << "a disconnected controller";
    EXPECT_TRUE(form->lblParametersSR->text().isEmpty());
    // Checked once at the end, this covers both the unchosen and the disconnected controller:
    // neither button may have put a frame on the link.
    EXPECT_TRUE(Received(*sim, CODE_CMD_CONFIG_SET).empty());
    EXPECT_TRUE(Received(*sim, CODE_CMD_CONFIG_GET).empty());
}

// Fields that would cut the controller off the network are refused with a
// message naming the field, and a declined question sends nothing either.
TEST_F(LanWindow, UnusableFieldsAndADeclinedChangeSendNothing) {
    ASSERT_EQ(ConnectOver(false), 0);
    TFormChangeLANParameters* form = Open(0);
    Type(form->EditIP, QStringLiteral("10.0.0.7"));
    Type(form->EditMask, QStringLiteral("255.255.255.0"));
    Type(form->EditMainGate, QStringLiteral("10.0.0.1"));
    const QString mac = form->EditMAC->text();
    const struct {
        QLineEdit* edit;
        QString typed;
        int why;
    } cases[] = {
        {form->EditIP, QString(), TextIpMissing},
        {form->EditIP, QStringLiteral("0.0.0.0"), TextUnusableIp},
        {form->EditMask, QStringLiteral("255.255.255.255"), TextUnusableMask},
        {form->EditMainGate, QStringLiteral("192.168.9.1"), TextUnusableGateway},
        {form->EditMAC, QStringLiteral("0x00 0x00 0x00 0x00 0x00 0x00"), TextUnusableMac},
    };
    for (const auto& c : cases) {
        const QString kept = c.edit->text();
        // Setting the text directly skips the key handling that typing goes through. The kept text
        // is put back after each case, otherwise the next one could be refused for the previous
        // field.
        c.edit->setText(c.typed);
        Click(form->BtnChangeLAN);
        ASSERT_TRUE(form->Message) << c.why;
        EXPECT_EQ(form->Message->text(), T(c.why));
        EXPECT_TRUE(Answer(form->Message, QMessageBox::Ok));
        EXPECT_FALSE(form->Waiting());
        c.edit->setText(kept);
    }
    EXPECT_EQ(form->EditMAC->text(), mac);
    // With usable fields again, the click gets as far as the question about changing the address.
    // Answering No must start no wait, send no frame and leave the controller holding its default
    // block.
    Click(form->BtnChangeLAN);
    EXPECT_TRUE(Answer(form->Message, QMessageBox::No));
    EXPECT_FALSE(form->Waiting());
    EXPECT_TRUE(Received(*sim, CODE_CMD_CONFIG_SET).empty());
    EXPECT_EQ(sim->Snapshot(0).Lan, ToLanArray(DefaultLanParameters()));
}
