/*
 * Checks the window that changes a controller's password: what its fields accept, when it declines
 * to send, and what the change does to later connections. Input goes in through the real fields
 * and buttons, and the outcome is read from the window's texts and from the commands the
 * simulators received. The longest test is one continuous story: a refused input, an accepted
 * change, a hidden and reopened window, a disconnected controller, and a reconnection with the new
 * password. Its steps depend on each other, since the count of sent commands and the simulator's
 * password carry over from one to the next.
 */
#include "gui_admin/AdminStation.h"
#include "link/LinkManager.h"

#include "admin/windows/SetPasswordWindow.h"
#include "base/Lang.h"
#include "base/TextNumbers.h"
#include "protocol/LanCommand.h"
#include "ui/Buttons.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>

namespace {

QString T(int index) {
    return QString::fromStdString(Lang.GetLangAddF(index));
}

} // namespace

using PasswordWindow = TAdminStation;

TEST_F(PasswordWindow, BothFieldsAreMaskedEmptyAndFiltered) {
    Click(FForm->BtnSetPassword);
    TFormSetPassword* form = FormSetPassword;
    ASSERT_TRUE(form);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    for (QLineEdit* edit : {form->EditPassword, form->EditPasswordRepeat}) {
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
        EXPECT_TRUE(edit->text().isEmpty()) << "no password is offered";
        // The x and the y are dropped while the other characters stay in order, so 12.3x4y56
        // becomes 12.3456.
        Type(edit, QStringLiteral("12.3x4y56"));
        EXPECT_EQ(edit->text(), QStringLiteral("12.3456")) << "hexadecimal digits and dots";
        // Pasted: a field holds 16 characters at most.
        edit->clear();
        // The field is cleared first, as the 7 characters typed before would use up part of the
        // limit. Of the 20 characters inserted the first 16 stay and the last 0123 is cut.
        edit->insert(QStringLiteral("0123456789ABCDEF0123"));
        EXPECT_EQ(edit->text(), QStringLiteral("0123456789ABCDEF"));
    }
    EXPECT_TRUE(form->FieldGrey());

    // No controller at all: the box asks for one and nothing is sent.
    Click(form->BtnSetNewPassword);
    ASSERT_TRUE(form->Message);
    EXPECT_EQ(form->Message->text(), T(TextChooseController));
    EXPECT_TRUE(Answer(form->Message, QMessageBox::Ok));
    EXPECT_FALSE(form->Waiting());
}

TEST_F(PasswordWindow, AChangeTheControllerAcceptsIsUsedByTheNextConnection) {
    Click(FForm->BtnSetPassword);
    TFormSetPassword* form = FormSetPassword;
    ASSERT_TRUE(form);
    EXPECT_EQ(form->ControllerNumber(), -1);
    // The first controller that connects while the window is open is chosen.
    ASSERT_EQ(ConnectOver(false), 0);
    // Nobody touches the list here: the window itself moves from -1 to row 0 once the connection
    // is registered.
    EXPECT_TRUE(Eventually([&] { return form->ControllerNumber() == 0; }));
    EXPECT_EQ(form->CbxControllers->currentIndex(), 0);
    const QString alias = QString::fromStdString(LinkManager().Row(0)->alias);

    // Nothing typed, or two different passwords: the window says so and sends nothing.
    const struct {
        const char* first;
        const char* second;
        int why;
    } refused[] = {{"", "", TextPasswordMissing},
                   {"0123456789abcdef", "0123456789abcdee", TextPasswordsDiffer},
                   {"0123456789abcdef", "", TextPasswordsDiffer}};
    for (const auto& c : refused) {
        Type(form->EditPassword, QString::fromUtf8(c.first));
        Type(form->EditPasswordRepeat, QString::fromUtf8(c.second));
        Click(form->BtnSetNewPassword);
        ASSERT_TRUE(form->Message) << c.first << " / " << c.second;
        EXPECT_EQ(form->Message->text(), T(c.why));
        EXPECT_TRUE(Answer(form->Message, QMessageBox::Ok));
        EXPECT_FALSE(form->Waiting());
    }
    // Checked once after the loop, so it covers all three refused pairs together.
    EXPECT_TRUE(Received(*sim, CODE_CMD_PASSWORD_SET).empty());

    Type(form->EditPassword, QStringLiteral("0123456789abcdef"));
    Type(form->EditPasswordRepeat, QStringLiteral("0123456789abcdef"));
    Click(form->BtnSetNewPassword);
    // Both fields are read straight after the click, with no wait: the press itself empties them,
    // before the controller's answer is looked for.
    EXPECT_TRUE(form->EditPassword->text().isEmpty()) << "the window keeps no password";
    EXPECT_TRUE(form->EditPasswordRepeat->text().isEmpty());
    EXPECT_TRUE(Eventually([&] { return form->lblText->text() == T(198); }));
    EXPECT_FALSE(form->FieldGrey());
    EXPECT_TRUE(form->lblPasswordNotice->isVisibleTo(form)) << "profiles keep the old password";
    EXPECT_EQ(form->lblPasswordNotice->text(), T(290));
    EXPECT_FALSE(T(290).isEmpty());
    // The notice must lie wholly inside the window, and the button must start no higher than the
    // notice's lower edge, so that the two do not cover each other.
    EXPECT_TRUE(form->rect().contains(form->lblPasswordNotice->geometry()));
    EXPECT_GE(form->BtnSetNewPassword->y(), form->lblPasswordNotice->geometry().bottom());
    const auto sent = Received(*sim, CODE_CMD_PASSWORD_SET);
    ASSERT_EQ(sent.size(), 1u);

    // The header's close hides the window; reopened, it shows nothing of the last visit.
    ASSERT_TRUE(Eventually([&] { return !form->Waiting(); }));
    // Something is left in the field on purpose, to show that the next visit does not find it.
    Type(form->EditPassword, QStringLiteral("abc"));
    form->CloseForm();
    EXPECT_FALSE(form->isVisible());
    Click(FForm->BtnSetPassword);
    // The same object comes back, because CloseForm hides the window without destroying it.
    // Whatever must not survive a visit therefore has to be cleared by the window itself.
    EXPECT_EQ(FormSetPassword, form);
    EXPECT_TRUE(form->EditPassword->text().isEmpty());
    EXPECT_FALSE(form->lblPasswordNotice->isVisibleTo(form)) << "no reminder of the last visit";
    EXPECT_EQ(form->lblText->text(), T(11));

    // After the next rebuild a disconnected controller is marked; it is sent
    // nothing, and the window says why, naming it.
    LinkManager().DisconnectController2(0, "by user");
    EXPECT_EQ(form->CbxControllers->itemText(0), T(200) + QStringLiteral(" ") + alias);
    Type(form->EditPassword, QStringLiteral("1"));
    Type(form->EditPasswordRepeat, QStringLiteral("1"));
    Click(form->BtnSetNewPassword);
    EXPECT_FALSE(form->Waiting());
    ASSERT_TRUE(form->Message);
    EXPECT_EQ(form->Message->text(), T(TextNotConnectedNothingSent) + QStringLiteral(" ") + alias);
    EXPECT_TRUE(Answer(form->Message, QMessageBox::Ok));
    // The one command is the accepted change from before; the press for the disconnected
    // controller added none.
    EXPECT_EQ(Received(*sim, CODE_CMD_PASSWORD_SET).size(), 1u);

    // The old password is refused from now on; the new one is accepted.
    TFormConnectNewDevice* connect = OpenConnectWindow();
    // SimPassword was valid until the change above. The attempt runs to its end, yet row 0 stays
    // disconnected.
    ConnectEthernet(connect, SimPassword);
    EXPECT_TRUE(AttemptOver(connect));
    EXPECT_EQ(LinkManager().Row(0)->ConType, ConTypeDisconnected);
    // The result 0 shows that the controller gets its old row back and not a second one.
    EXPECT_EQ(ConnectOver(false, QStringLiteral("0123456789abcdef")), 0);

    // The system's close destroys it.
    form->close();
    // Destruction comes after close() returns, so the global pointer is waited for.
    EXPECT_TRUE(Eventually([] { return !FormSetPassword; }));
}

TEST_F(PasswordWindow, AControllerWhoseRowWentToAnotherIsNotShownAsTheFirstRow) {
    ASSERT_EQ(ConnectOver(false), 0);
    ASSERT_EQ(ConnectSecond(), 1);
    Click(FForm->BtnSetPassword);
    TFormSetPassword* form = FormSetPassword;
    ASSERT_TRUE(form);
    // Row 1 is chosen through the window's own method, without going through the list.
    form->SetNewControllerNumber(1);
    // The chosen controller goes, and another one takes its row.
    LinkManager().DisconnectController2(1, "by user");
    ASSERT_EQ(ConnectOver(true), 1);
    EXPECT_EQ(form->ControllerNumber(), -1);
    EXPECT_EQ(form->CbxControllers->currentIndex(), -1) << "the list names no other controller";
    // The window says this as soon as the row has changed hands, before any press.
    EXPECT_EQ(form->lblText->text(), T(TextControllerGone));
    Type(form->EditPassword, QStringLiteral("1"));
    Type(form->EditPasswordRepeat, QStringLiteral("1"));
    Click(form->BtnSetNewPassword);
    ASSERT_TRUE(form->Message);
    EXPECT_EQ(form->Message->text(), T(TextControllerGone));
    EXPECT_TRUE(Answer(form->Message, QMessageBox::Ok));
    // Both simulators are checked: sim holds row 0, where a window that fell back to the first row
    // would send, and second is the controller that was chosen.
    EXPECT_TRUE(Received(*sim, CODE_CMD_PASSWORD_SET).empty());
    EXPECT_TRUE(Received(*second, CODE_CMD_PASSWORD_SET).empty());
}
