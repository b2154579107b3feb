/*
 * Drives the controller reset window on a running station with simulated controllers and checks
 * that a reset reaches the chosen controller and not its neighbour. The tests connect the
 * simulators first, open the window, choose a controller, answer the message boxes, and then count
 * the reset commands that sim and second have received. The window's choice belongs to a
 * controller and not to a row, so the second test lets another controller take the row and looks
 * at what the window then names. Row numbers start at 0 and follow the order of connection, so the
 * connect calls must keep their order.
 */
#include "gui_admin/AdminStation.h"

#include "admin/windows/ResetControllerWindow.h"
#include "base/Lang.h"
#include "base/TextNumbers.h"
#include "link/LinkManager.h"
#include "protocol/CommandCodes.h"
#include "protocol/LanCommand.h"
#include "ui/Buttons.h"
#include "ui/WindowOpener.h"

#include <QComboBox>
#include <QLabel>

namespace {

// The text is looked up at the moment of the call, so an expectation follows the language loaded
// then.
QString T(int index) {
    return QString::fromStdString(Lang.GetLangAddF(index));
}

} // namespace

using ResetWindow = TAdminStation;

TEST_F(ResetWindow, ResetsTheChosenControllerOnly) {
    ASSERT_EQ(ConnectOver(false), 0);
    ASSERT_EQ(ConnectSecond(), 1);
    OpenWindow(TWindowId::ResetController);
    TFormResetController* form = FormResetController;
    ASSERT_TRUE(form);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    EXPECT_EQ(form->ControllerNumber(), -1);
    EXPECT_EQ(form->CbxControllers->count(), 2);
    Click(form->BtnResetController);
    EXPECT_FALSE(form->Waiting()) << "nothing chosen, nothing sent";
    ASSERT_TRUE(form->Message);
    EXPECT_EQ(form->Message->text(), T(TextChooseController));
    EXPECT_TRUE(Answer(form->Message, QMessageBox::Ok));

    form->CbxControllers->setCurrentIndex(1);
    // QComboBox raises activated for a user's choice but not for setCurrentIndex, so the handler
    // is called directly to make the choice reach the window.
    form->CbxControllersChange(1);
    const QString alias = QString::fromStdString(LinkManager().Row(1)->alias);
    // The reset is asked for, naming the controller; declined, nothing is sent.
    Click(form->BtnResetController);
    ASSERT_TRUE(form->Message);
    EXPECT_EQ(form->Message->text(), T(TextResetQuestion) + QStringLiteral(" ") + alias + "?");
    EXPECT_TRUE(Answer(form->Message, QMessageBox::No));
    EXPECT_FALSE(form->Waiting());
    EXPECT_TRUE(Received(*second, CODE_CMD_POWERSTEP01, CMD_PowerSTEP01_RESET_POWERSTEP01).empty());
    // The same press answered with Yes. Waiting for the result text before counting means the
    // command has already been received when the count of 1 is checked.
    Click(form->BtnResetController);
    EXPECT_TRUE(Answer(form->Message, QMessageBox::Yes));
    EXPECT_TRUE(Eventually([&] { return form->lblResetText->text() == T(195); }));
    EXPECT_EQ(Received(*second, CODE_CMD_POWERSTEP01, CMD_PowerSTEP01_RESET_POWERSTEP01).size(),
              1u);
    EXPECT_TRUE(Received(*sim, CODE_CMD_POWERSTEP01, CMD_PowerSTEP01_RESET_POWERSTEP01).empty());

    // A second press shows the window's text again until the new result.
    ASSERT_TRUE(Eventually([&] { return !form->Waiting(); }));
    // Set before the press, so that it is in force for the whole second exchange.
    LanCommandHandlingTime = 2000;
    Click(form->BtnResetController);
    EXPECT_TRUE(Answer(form->Message, QMessageBox::Yes));
    EXPECT_TRUE(form->Waiting());
    EXPECT_FALSE(form->BtnResetController->isEnabled());
    // Both texts pass, because the reply may already have come in while the box was being
    // answered.
    EXPECT_TRUE(form->lblResetText->text() == T(131) || form->lblResetText->text() == T(195));
    // Received counts from the start of the test: one command from the first reset and one from
    // this press make 2.
    EXPECT_TRUE(Eventually([&] {
        return Received(*second, CODE_CMD_POWERSTEP01, CMD_PowerSTEP01_RESET_POWERSTEP01).size() ==
               2;
    }));
    EXPECT_TRUE(Eventually([&] { return form->lblResetText->text() == T(195); }));

    // A disconnected controller is sent nothing.
    form->close();
    // The window goes some time after close() returns, and the global pointer turns null then. The
    // form pointer must not be used past this line, so the rest goes through FormResetController.
    ASSERT_TRUE(Eventually([] { return !FormResetController; }));
    // The row stays in the registry with its alias after the disconnection, so it can still be
    // chosen in the window.
    LinkManager().DisconnectController2(0, "by user");
    OpenWindow(TWindowId::ResetController);
    FormResetController->CbxControllersChange(0);
    Click(FormResetController->BtnResetController);
    EXPECT_FALSE(FormResetController->Waiting());
    ASSERT_TRUE(FormResetController->Message);
    EXPECT_EQ(FormResetController->Message->text(),
              T(TextNotConnectedNothingSent) + QStringLiteral(" ") +
                  QString::fromStdString(LinkManager().Row(0)->alias));
    EXPECT_TRUE(Answer(FormResetController->Message, QMessageBox::Ok));
    EXPECT_EQ(FormResetController->lblResetText->text(), T(131));
    EXPECT_TRUE(Received(*sim, CODE_CMD_POWERSTEP01, CMD_PowerSTEP01_RESET_POWERSTEP01).empty());
}

TEST_F(ResetWindow, KeepsItsControllerWhenItsRowGoesToAnother) {
    ASSERT_EQ(ConnectOver(false), 0);
    ASSERT_EQ(ConnectSecond(), 1);
    // The identity is taken while row 1 still belongs to this controller; later it is the one
    // thing that finds the controller again, whatever its row.
    const TControllerId chosen = LinkManager().ControllerOfRow(1);
    OpenWindow(TWindowId::ResetController);
    TFormResetController* form = FormResetController;
    ASSERT_TRUE(form);
    form->CbxControllers->setCurrentIndex(1);
    form->CbxControllersChange(1);

    // The chosen controller goes, and another one takes its row.
    LinkManager().DisconnectController2(1, "by user");
    // The disconnected row is given to the newcomer, so the result is 1 and not 2. Without this
    // reuse the test would not reach the case it is about.
    ASSERT_EQ(ConnectOver(true), 1);
    ASSERT_NE(LinkManager().ControllerOfRow(1), chosen);
    // The chosen controller has no row now, and -1 says so. Keeping the number 1 would aim the
    // next reset at the newcomer.
    EXPECT_EQ(form->ControllerNumber(), -1);
    EXPECT_EQ(form->CbxControllers->currentIndex(), -1) << "the list names no other controller";
    Click(form->BtnResetController);
    EXPECT_FALSE(form->Waiting()) << "the controller now in its row is not reset";
    ASSERT_TRUE(form->Message);
    EXPECT_EQ(form->Message->text(), T(TextControllerGone));
    EXPECT_TRUE(Answer(form->Message, QMessageBox::Ok));

    // Back, in a row of its own: the window follows it there.
    ConnectEthernetTo(*second);
    // Rows 0 and 1 are both taken by now, so the returning controller gets row 2.
    ASSERT_TRUE(Eventually([&] { return LinkManager().RowOf(chosen) == 2; }));
    EXPECT_TRUE(Eventually([&] { return form->CbxControllers->currentIndex() == 2; }));
    EXPECT_EQ(form->ControllerNumber(), 2);
    Click(form->BtnResetController);
    EXPECT_TRUE(Answer(form->Message, QMessageBox::Yes));
    EXPECT_TRUE(Eventually([&] { return form->lblResetText->text() == T(195); }));
    // Exactly one command over the whole test also shows that the press made while the controller
    // was gone sent nothing.
    EXPECT_EQ(Received(*second, CODE_CMD_POWERSTEP01, CMD_PowerSTEP01_RESET_POWERSTEP01).size(),
              1u);
    EXPECT_TRUE(Received(*sim, CODE_CMD_POWERSTEP01, CMD_PowerSTEP01_RESET_POWERSTEP01).empty());
}
