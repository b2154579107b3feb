#include "gui_admin/AdminStation.h"

#include "admin/windows/SetPasswordWindow.h"
#include "base/Lang.h"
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

TEST_F(PasswordWindow, FieldIsFilteredAndNormalised) {
    Click(FForm->BtnSetPassword);
    TFormSetPassword* form = FormSetPassword;
    ASSERT_TRUE(form);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    EXPECT_EQ(form->EditPassword->echoMode(), QLineEdit::Password);
    EXPECT_EQ(form->EditPassword->text().toStdString(), CommonDatas->Default_Password);
    EXPECT_TRUE(form->FieldGrey());
    const struct {
        const char* typed;
        const char* shown;
    } cases[] = {
        {"12.3x4y56", "0000000000123456"}, {"abc", "0000000000000abc"}, {"", "0000000000000000"}};
    for (const auto& c : cases) {
        Type(form->EditPassword, QString::fromUtf8(c.typed));
        form->CbxControllers->setFocus();
        EXPECT_EQ(form->EditPassword->text(), QString::fromUtf8(c.shown)) << c.typed;
    }
    // Pasted: the field holds 16 characters at most.
    form->EditPassword->clear();
    form->EditPassword->insert(QStringLiteral("0123456789ABCDEF0123"));
    EXPECT_EQ(form->EditPassword->text(), QStringLiteral("0123456789ABCDEF"));

    // No controller at all: the box asks for one and nothing is sent.
    Click(form->BtnSetNewPassword);
    ASSERT_TRUE(form->ChooseMessage);
    EXPECT_EQ(form->ChooseMessage->text(), T(197));
    form->ChooseMessage->close();
    EXPECT_FALSE(form->Waiting());
}

TEST_F(PasswordWindow, AChangeTheControllerAcceptsIsUsedByTheNextConnection) {
    Click(FForm->BtnSetPassword);
    TFormSetPassword* form = FormSetPassword;
    ASSERT_TRUE(form);
    EXPECT_EQ(form->ControllerNumber(), -1);
    // The first controller that connects while the window is open is chosen.
    ASSERT_EQ(ConnectOver(false), 0);
    EXPECT_TRUE(Eventually([&] { return form->ControllerNumber() == 0; }));
    EXPECT_EQ(form->CbxControllers->currentIndex(), 0);

    Type(form->EditPassword, QStringLiteral("0123456789abcdef"));
    Click(form->BtnSetNewPassword);
    EXPECT_TRUE(Eventually([&] { return form->lblText->text() == T(198); }));
    EXPECT_FALSE(form->FieldGrey());
    EXPECT_TRUE(form->lblPasswordNotice->isVisibleTo(form)) << "profiles keep the old password";
    EXPECT_EQ(form->lblPasswordNotice->text(), T(290));
    EXPECT_FALSE(T(290).isEmpty());
    EXPECT_TRUE(form->rect().contains(form->lblPasswordNotice->geometry()));
    EXPECT_GE(form->BtnSetNewPassword->y(), form->lblPasswordNotice->geometry().bottom());
    const auto sent = Received(*sim, CODE_CMD_PASSWORD_SET);
    ASSERT_EQ(sent.size(), 1u);

    // The header's close hides the window with its state.
    form->CloseForm();
    EXPECT_FALSE(form->isVisible());
    Click(FForm->BtnSetPassword);
    EXPECT_EQ(FormSetPassword, form);
    EXPECT_EQ(form->lblText->text(), T(198));

    // After the next rebuild a disconnected controller is marked.
    CommonDatas->DisconnectController2(0, "by user");
    EXPECT_EQ(form->CbxControllers->itemText(0),
              T(200) + QStringLiteral(" ") +
                  QString::fromStdString(ArrayControllers.Get(0)->alias));
    // A disconnected controller is sent nothing.
    ASSERT_TRUE(Eventually([&] { return !form->Waiting(); }));
    Click(form->BtnSetNewPassword);
    EXPECT_FALSE(form->Waiting());
    EXPECT_EQ(Received(*sim, CODE_CMD_PASSWORD_SET).size(), 1u);

    // The old password is refused from now on; the new one is accepted.
    TFormConnectNewDevice* connect = OpenConnectWindow();
    ConnectEthernet(connect, SimPassword);
    EXPECT_TRUE(AttemptOver(connect));
    EXPECT_EQ(ArrayControllers.Get(0)->ConType, ConTypeDisconnected);
    EXPECT_EQ(ConnectOver(false, QStringLiteral("0123456789abcdef")), 0);

    // The system's close destroys it.
    form->close();
    EXPECT_TRUE(Eventually([] { return !FormSetPassword; }));
}
