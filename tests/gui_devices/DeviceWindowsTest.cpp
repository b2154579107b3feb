/*
 * Exercises the device windows of a running station: connecting, the controllers list, the motor
 * parameters, the dialog that composes the mode data, and the reconnection at start. The tests
 * work the windows' own widgets and compare three places that must agree: what the windows show,
 * what the registry behind LinkManager() holds, and what the simulated controller received. Where
 * no exchange is needed, a row is appended to the registry by hand and has no link behind it.
 * Replies and repaints arrive through the event loop, so results that depend on them are awaited
 * with Eventually before they are checked. The language table, the window pointers and
 * PollsSuspended are global, and tests that change the language end in English.
 */
#include "gui_devices/DevicesStation.h"

#include "app/windows/WindowTable.h"
#include "base/Lang.h"
#include "base/TextNumbers.h"
#include "core/CommonDatas.h"
#include "devices/LinkRecovery.h"
#include "devices/StartupConnections.h"
#include "devices/windows/CmdMotorParametersWindow.h"
#include "link/EthernetConnection.h"
#include "link/LinkManager.h"
#include "link/Log.h"
#include "link/USBConnection.h"
#include "motion/ProgramEditorEdits.h"
#include "motion/windows/CommandTables.h"
#include "motion/windows/LoadProgramWindow.h"
#include "protocol/PasswordBlock.h"
#include "ui/Buttons.h"
#include "ui/ChromeGeometry.h"
#include "ui/WindowDirectory.h"
#include "ui/WindowOpener.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

#include <chrono>
#include <fstream>

namespace {

QString T(int index) {
    return QString::fromStdString(Lang.GetLangAddF(index));
}

// Rows count from 1 here and from 0 in the table, while columns count from 0 in both: Cell(grid,
// 3, 1) reads item(2, 1). A cell without an item gives an empty string, so a missing row fails a
// comparison instead of crashing the test.
std::string Cell(const TNewStringGrid* grid, int row, int column) {
    const QTableWidgetItem* item = grid->item(row - 1, column);
    return item ? item->text().toStdString() : std::string();
}

} // namespace

using ConnectWindow = TDevicesStation;

TEST_F(ConnectWindow, EthernetFromTypedFieldsToAListedController) {
    TFormConnectNewDevice* form = OpenConnectWindow();
    ASSERT_TRUE(form);
    EXPECT_TRUE(WindowDirectory().IsOpen(TWindowId::ConnectNewDevice));
    const int row = ConnectedRow(form);
    ASSERT_EQ(row, 0);
    // The simulator's port is known at run time only, so the expected texts are put together from
    // SimPort().
    const QString address = QStringLiteral("127.0.0.1: %1").arg(SimPort());
    EXPECT_TRUE(
        Lines(form).contains(QStringLiteral("  ") + T(171) + QStringLiteral(": ") + address));
    EXPECT_TRUE(Lines(form).contains(T(178))) << "the verdict line of the link";
    EXPECT_EQ(form->CbxControllers->count(), 1);
    const QString alias = QStringLiteral("Ethernet: 127.0.0.1 port: %1").arg(SimPort());
    EXPECT_EQ(form->CbxControllers->itemText(0), alias);

    Click(FForm->BtnListConnected);
    ASSERT_TRUE(FormControllersList);
    TNewStringGrid* grid = FormControllersList->SG;
    // The heading does not count as a row, so a single controller gives 1.
    EXPECT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(Cell(grid, 1, 0), alias.toStdString());
    EXPECT_EQ(Cell(grid, 1, 1), "Ethernet");
    // Column 3 holds the scale, which is 1 for a controller that has not been given another.
    EXPECT_EQ(Cell(grid, 1, 3), "1");
    EXPECT_TRUE(grid->RowButton(1));
}

TEST_F(ConnectWindow, RefusedPasswordIsReportedAndNothingIsRegistered) {
    TFormConnectNewDevice* form = OpenConnectWindow();
    // This password is not the simulator's, so the link opens but the controller turns the login
    // down.
    ConnectEthernet(form, QStringLiteral("0123456789ABCDEF"));
    EXPECT_TRUE(AttemptOver(form));
    const QString refusal = T(172) + QStringLiteral(": 127.0.0.1: %1").arg(SimPort());
    EXPECT_TRUE(Eventually([&] { return Lines(form).contains(refusal); }));
    EXPECT_TRUE(Lines(form).contains(T(179)));
    // A row is made for an accepted controller, not for an attempt, so both the registry and the
    // window's list stay empty.
    EXPECT_EQ(LinkManager().RowCount(), 0u);
    EXPECT_EQ(form->CbxControllers->count(), 0);
}

TEST_F(ConnectWindow, UsbThroughTheNumberedPortsFolder) {
    TFormConnectNewDevice* form = OpenConnectWindow();
    ASSERT_TRUE(form->rBtnComPort->isChecked());
    // findText gives -1 when the port is not listed; the check below stops the test before that
    // could be used as an index.
    const int port = form->cbxPortNumber->findText(QStringLiteral("5"));
    ASSERT_GE(port, 0) << "the pseudo-terminal is listed as COM5";
    form->cbxPortNumber->setCurrentIndex(port);
    // A fresh station restores 5 bits at 110 baud; the operator sets the defaults.
    Click(form->btnSetDefault);
    Click(form->btnConnectNewDevice);
    EXPECT_TRUE(AttemptOver(form));
    ASSERT_TRUE(Eventually([] { return LinkManager().RowCount() == 1; }));
    // A copy of the row, so the comparisons below all look at the same state even if the registry
    // changes meanwhile.
    const Tcontroller entry = *LinkManager().Row(0);
    EXPECT_EQ(entry.ConType, ConTypeUSB);
    EXPECT_EQ(entry.alias, "COM5 RS-232");
    // The text is compared exactly, including the space at its end.
    EXPECT_EQ(entry.parameters, "RS-232 COM5; 8bits;1 stop bits; parity: None; 115200baud ");
    EXPECT_TRUE(Lines(form).contains(T(174) + QStringLiteral(" : COM5")));
}

TEST_F(ConnectWindow, AbortAfterSuccessDisconnectsTheController) {
    TFormConnectNewDevice* form = OpenConnectWindow();
    ASSERT_EQ(ConnectedRow(form), 0);
    // The attempt is already over and the controller registered, so Abort has to undo a finished
    // connection.
    Click(form->BtnAbort);
    EXPECT_EQ(LinkManager().Row(0)->ConType, ConTypeDisconnected);
    // The row outlives its link: it stays in the registry marked as disconnected, while the link
    // itself is gone. Code that goes from a row to its link must expect null here.
    EXPECT_EQ(LinkManager().LinkOfRow(0), nullptr);
    EXPECT_EQ(Lines(form).last(), T(159));
    EXPECT_TRUE(form->CbxControllers->itemText(0).startsWith(T(153) + QStringLiteral(" ")));
}

TEST_F(ConnectWindow, DisconnectLeavesTheRowAndTheNextConnectionReusesIt) {
    TFormConnectNewDevice* form = OpenConnectWindow();
    ASSERT_EQ(ConnectedRow(form), 0);
    form->CbxControllersChange(0);
    // The list is opened before the disconnection, so that it has to refresh itself and is not
    // simply built with the new state.
    Click(FForm->BtnListConnected);
    Click(form->btnDisconnect);
    EXPECT_EQ(LinkManager().Row(0)->ConType, ConTypeDisconnected);
    EXPECT_TRUE(form->CbxControllers->itemText(0).startsWith(T(153)));
    // The open list follows the registry.
    EXPECT_EQ(Cell(FormControllersList->SG, 1, 1), T(153).toStdString());

    // The same controller is recognised and put back in row 0, so the number of rows stays at 1.
    ASSERT_EQ(ConnectedRow(form), 0);
    EXPECT_EQ(LinkManager().RowCount(), 1u);
    EXPECT_EQ(LinkManager().Row(0)->ConType, ConTypeEthernet);
    EXPECT_EQ(Cell(FormControllersList->SG, 1, 1), "Ethernet");
}

TEST_F(ConnectWindow, AConnectionProfileConnectsAtOnce) {
    // The connection profile names the motor profile by path, and both are written before the
    // window opens. The alias Axis and the scale 50 checked below can come from the second file
    // alone.
    WriteFile("axis.cnt", {"Connection parameters:", "<connection_type>=2", "<IP>=127.0.0.1",
                           "<PORT>=" + std::to_string(SimPort()),
                           "<PASSWORD>=" + std::string(SimPassword), "<MOTOR>=data/axis.mtr"});
    WriteFile("axis.mtr", {"Motor parameters:", "<ALIAS>=Axis", "<SCALE>=50", "<MICRO>=3"});
    TFormConnectNewDevice* form = OpenConnectWindow();
    const int index = form->cbxConnections->findText(QStringLiteral("axis.cnt"));
    ASSERT_GE(index, 0);
    form->cbxConnections->setCurrentIndex(index);
    form->cbxConnectionsChange(index);
    // Set by choosing a profile. It stays set until the parameters window has been opened, where
    // the same check turns false.
    EXPECT_TRUE(form->OnLinkedConnection());
    EXPECT_TRUE(form->rBtnEthernet->isChecked());
    // No connect button is pressed in this test: choosing the profile starts the attempt.
    EXPECT_TRUE(AttemptOver(form));
    ASSERT_TRUE(Eventually([] { return LinkManager().RowCount() == 1; }));
    EXPECT_EQ(LinkManager().Row(0)->ConType, ConTypeEthernet);
    EXPECT_EQ(CommonDatas->ConnectionProp.Motor.alias, "Axis");
    EXPECT_EQ(CommonDatas->ConnectionProp.Motor.scale, 50);

    // Parameters offers the profile's motor values.
    form->CbxControllersChange(0);
    Click(form->btnParameters);
    ASSERT_TRUE(FormControllerParameters);
    EXPECT_FALSE(form->OnLinkedConnection());
    EXPECT_TRUE(FormControllerParameters->btnOpenAssociatedParameters->isVisibleTo(
        FormControllerParameters));
    FormControllerParameters->close();
}

TEST_F(ConnectWindow, TheReconnectOptionOfAProfileIsTickedAndTheControllerWatched) {
    WriteFile("axis.cnt",
              {"Connection parameters:", "<connection_type>=2", "<IP>=127.0.0.1",
               "<PORT>=" + std::to_string(SimPort()), "<PASSWORD>=" + std::string(SimPassword),
               "<MOTOR>=data/axis.mtr", "<RECONNECT>=1"});
    WriteFile("axis.mtr", {"Motor parameters:", "<ALIAS>=Axis"});
    TFormConnectNewDevice* form = OpenConnectWindow();
    // Looked at before the profile is chosen, so that the tick found afterwards is known to come
    // from its RECONNECT line.
    EXPECT_FALSE(form->ChkReconnect->isChecked()) << "off by default";
    EXPECT_EQ(form->ChkReconnect->text(), T(348));
    const int index = form->cbxConnections->findText(QStringLiteral("axis.cnt"));
    ASSERT_GE(index, 0);
    form->cbxConnections->setCurrentIndex(index);
    form->cbxConnectionsChange(index);
    EXPECT_TRUE(form->ChkReconnect->isChecked());
    EXPECT_TRUE(AttemptOver(form));
    ASSERT_TRUE(Eventually([] { return LinkManager().RowCount() == 1; }));
    ASSERT_TRUE(FForm->Recovery());
    // Recovery is asked by controller identity and not by row number, since a row can pass to
    // another controller.
    EXPECT_TRUE(FForm->Recovery()->Watched(LinkManager().ControllerOfRow(0)));
}

TEST_F(ConnectWindow, TheReconnectOptionStandsClearOfTheFieldsInEitherLanguage) {
    TFormConnectNewDevice* form = OpenConnectWindow();
    ASSERT_TRUE(form);
    // The widgets may have different parents, so their rectangles are brought into the form's
    // coordinates before they are compared.
    const auto area = [form](QWidget* widget) {
        return QRect(widget->mapTo(form, QPoint()), widget->size());
    };
    for (const char* language : {"ESP", "EN"}) {
        SCOPED_TRACE(language);
        // Loading changes the table of texts; the window shows them after translate(). The order
        // ESP, EN leaves the global table in English once the loop has finished.
        ASSERT_TRUE(Lang.LoadLangFromRes(language));
        form->translate();
        for (QWidget* field : std::initializer_list<QWidget*>{form->EditMainGate, form->cbxDataBits,
                                                              form->EditMask, form->cbxBaudRate})
            EXPECT_FALSE(area(form->ChkReconnect).intersects(area(field)))
                << field->objectName().toStdString();
    }
}

TEST_F(ConnectWindow, AProfileWhoseMotorProfileIsMissingDoesNotConnect) {
    // The motor profile named here is not written by the test, so reading the connection profile
    // succeeds and the step after it fails.
    WriteFile("lost.cnt", {"Connection parameters:", "<connection_type>=2", "<IP>=127.0.0.1",
                           "<PORT>=" + std::to_string(SimPort()), "<MOTOR>=data/none.mtr"});
    TFormConnectNewDevice* form = OpenConnectWindow();
    const QString ipBefore = form->EditIP->text();
    const int index = form->cbxConnections->findText(QStringLiteral("lost.cnt"));
    ASSERT_GE(index, 0);
    // The handler takes the index as its argument, so the list's own selection need not be
    // changed.
    form->cbxConnectionsChange(index);
    EXPECT_EQ(CommonDatas->ConnectionProp.IP, "127.0.0.1") << "the values are taken";
    EXPECT_EQ(form->EditIP->text(), ipBefore) << "but the fields are not refilled";
    EXPECT_FALSE(form->OnLinkedConnection());
    // The failure comes before the attempt, so no exchange is running and no link has been made.
    EXPECT_FALSE(form->Flow().Busy());
    EXPECT_EQ(LinkManager().LinkCount(), 0u);
}

TEST_F(ConnectWindow, FieldsAreRepairedOnLeavingThem) {
    TFormConnectNewDevice* form = OpenConnectWindow();
    form->rBtnEthernet->setChecked(true);
    // The filter works per character while typing, so the x is lost at once. The leading zeros are
    // legal characters and stay until the field is left.
    Type(form->EditIP, QStringLiteral("192.168.001.020x"));
    EXPECT_EQ(form->EditIP->text(), QStringLiteral("192.168.001.020")) << "a letter is refused";
    // Typing into the next field takes the focus from the address, which turns 001 and 020 into 1
    // and 20. The port 70000 is above 65535, the highest possible, and is replaced by 5000 when
    // that field is left in turn.
    Type(form->EditPort, QStringLiteral("70000"));
    EXPECT_EQ(form->EditIP->text(), QStringLiteral("192.168.1.20")) << "repaired on leaving";
    Type(form->EditPassword, QStringLiteral("abcxyz"));
    EXPECT_EQ(form->EditPassword->text(), QStringLiteral("abc")) << "x, y, z are not accepted";
    EXPECT_EQ(form->EditPort->text(), QStringLiteral("5000"));
    // Moving the focus away completes the password: abc gets 13 zeros in front and reaches 16
    // characters.
    form->EditIP->setFocus();
    EXPECT_EQ(form->EditPassword->text(), QStringLiteral("0000000000000abc"));
    EXPECT_EQ(form->EditPassword->echoMode(), QLineEdit::Password);
    // Text set by the program is repaired as well, with no change of focus: 0x1g gives 0x10 as the
    // first byte, and the five missing ones become 0x00.
    form->EditMAC->setText(QStringLiteral("0x1g"));
    EXPECT_EQ(form->EditMAC->text(), QStringLiteral("0x10 0x00 0x00 0x00 0x00 0x00"));
    Click(form->btnSetDefault);
    EXPECT_EQ(form->EditMAC->text(), QStringLiteral("0x00 0xF8 0xDC 0x3F 0x00 0x00"));
    EXPECT_EQ(form->EditIP->text(), QStringLiteral("192.168.1.2"));
    EXPECT_EQ(form->EditPassword->text().toStdString(), CommonDatas->Default_Password);
}

using ControllersList = TDevicesStation;

TEST_F(ControllersList, RowsFollowTheRegistryAndChangeOpensTheRow) {
    Click(FForm->BtnListConnected);
    ASSERT_TRUE(FormControllersList);
    TNewStringGrid* grid = FormControllersList->SG;
    // The grid keeps one row even when the registry is empty, so the row count cannot tell an
    // empty list from a single controller. The missing button can.
    EXPECT_EQ(grid->rowCount(), 1);
    EXPECT_FALSE(grid->RowButton(1)) << "an empty registry has no Change button";

    // Eight rows are enough to overflow the grid, which the scrolling part needs. Row i has the
    // alias c and i and the scale 10 + i, so the third grid row, with i = 2, shows 12; the row
    // with i = 1 is the disconnected one.
    for (int i = 0; i < 8; ++i) {
        Tcontroller row;
        row.ConType = i == 1 ? ConTypeDisconnected : ConTypeComPort;
        row.alias = "c" + std::to_string(i);
        row.parameters = "p";
        row.scale = 10 + i;
        row.Id = RowIdentity(row.alias);
        LinkManager().AppendRow(row);
    }
    // The rows were put straight into the registry, so the list is asked to read it again.
    Click(FormControllersList->BtnRenewControllerList);
    EXPECT_EQ(grid->rowCount(), 8);
    EXPECT_EQ(Cell(grid, 2, 0), "c1");
    EXPECT_EQ(Cell(grid, 2, 1), T(153).toStdString());
    EXPECT_EQ(Cell(grid, 3, 1), "RS-485");
    EXPECT_EQ(Cell(grid, 3, 3), "12");

    // Scrolled out of view, a row's button goes with its row.
    TWhiteButton* first = grid->RowButton(1);
    ASSERT_TRUE(first);
    // Being visible is not enough for a widget in a scrolling area: the button must also overlap
    // the part of the grid that is on view.
    const auto shown = [&] {
        return first->isVisible() && grid->viewport()->rect().intersects(first->geometry());
    };
    EXPECT_TRUE(Eventually(shown));
    // The grid lays itself out after the rows came; then it can scroll.
    ASSERT_TRUE(Eventually([&] { return grid->verticalScrollBar()->maximum() > 0; }));
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    EXPECT_TRUE(Eventually([&] { return !shown(); }));
    grid->verticalScrollBar()->setValue(0);
    EXPECT_TRUE(Eventually(shown));
    // After scrolling there and back the button must cover its cell in column 4 exactly, with no
    // offset left over.
    EXPECT_EQ(first->geometry(), grid->visualRect(grid->model()->index(0, 4)));

    // Row buttons count from 1 and controllers from 0, so button 2 opens controller 1.
    Click(grid->RowButton(2));
    ASSERT_TRUE(FormControllerParameters);
    EXPECT_EQ(FormControllerParameters->ControllerNumber(), 1);
    EXPECT_EQ(FormControllerParameters->CbxControllers->itemText(1),
              QStringLiteral("Disconnected c1"));
    FormControllerParameters->close();
}

TEST_F(ControllersList, ParametersDoNotOpenWithoutControllers) {
    // Neither no choice at all (-1) nor the first row of an empty registry may open the window.
    // Opening it suspends the polls, so a refusal must leave PollsSuspended as it was.
    EXPECT_EQ(ShowFormControllerParameters(-1, false), nullptr);
    EXPECT_EQ(ShowFormControllerParameters(0, false), nullptr);
    EXPECT_FALSE(FormControllerParameters);
    EXPECT_FALSE(PollsSuspended);
}

using ParametersWindow = TDevicesStation;

TEST_F(ParametersWindow, FullApplyExchangeAgainstTheController) {
    TFormConnectNewDevice* form = OpenConnectWindow();
    ASSERT_EQ(ConnectedRow(form), 0);
    // Waits for a speed poll first, so that the silence checked later means the polls have stopped
    // and not that they had not begun.
    ASSERT_TRUE(Eventually([&] { return CountCode(CMD_PowerSTEP01_GET_SPEED) > 0; }));
    form->CbxControllersChange(0);
    Click(form->btnParameters);
    TFormControllerParameters* parameters = FormControllerParameters;
    ASSERT_TRUE(parameters);
    EXPECT_TRUE(PollsSuspended);
    // The first read confirms the controller's settings.
    ASSERT_TRUE(Eventually([&] { return !parameters->Flow().Marks.Pending; }));
    EXPECT_EQ(parameters->EditScale->text(), QStringLiteral("1"));

    // These choices together make up the mode word 146945 that the simulator reports after the
    // exchange. The same four list positions give the same number in the set mode dialog's test.
    parameters->CbxMicrostepping->setCurrentIndex(4);
    parameters->CbxRatedCurrent->setCurrentIndex(15);
    parameters->CbxStopCurrent->setCurrentIndex(1);
    parameters->CbxMotorType->setCurrentIndex(0);
    parameters->rBtnCurrentControl->setChecked(true);
    Type(parameters->EditAlias, QStringLiteral("axis X"));
    EXPECT_TRUE(parameters->Flow().Marks.AliasEdited);
    Type(parameters->EditScale, QStringLiteral("200"));
    Click(parameters->btnApplyParameters);
    // The edit mark is cleared by the press itself, without waiting for the controller.
    EXPECT_FALSE(parameters->Flow().Marks.AliasEdited);
    ASSERT_TRUE(Eventually([&] { return sim->Snapshot(0).Mode == 146945u; }));
    ASSERT_TRUE(Eventually([&] { return !parameters->Flow().Marks.Pending; }));
    // One press of Apply must lead to a single mode command, however many steps the exchange has.
    EXPECT_EQ(CountCode(CMD_PowerSTEP01_SET_MODE), 1);
    EXPECT_EQ(parameters->CbxControllers->itemText(0), QStringLiteral("axis X"));
    EXPECT_EQ(LinkManager().Row(0)->scale, 200);
    EXPECT_EQ(parameters->Lamp(TLamp::HIZ), TLampState::Off);
    EXPECT_EQ(parameters->Lamp(TLamp::Standby), TLampState::On);

    // No polls while open; they resume once it is closed.
    const int speeds = CountCode(CMD_PowerSTEP01_GET_SPEED);
    EXPECT_FALSE(Eventually([&] { return CountCode(CMD_PowerSTEP01_GET_SPEED) > speeds; }, 400));
    parameters->close();
    EXPECT_TRUE(Eventually([] { return !FormControllerParameters; }));
    EXPECT_FALSE(PollsSuspended);
    EXPECT_TRUE(Eventually([&] { return CountCode(CMD_PowerSTEP01_GET_SPEED) > speeds; }));
}

TEST_F(ParametersWindow, RefusesTheModeWhileThePhasesAreEnergised) {
    TFormConnectNewDevice* form = OpenConnectWindow();
    ASSERT_EQ(ConnectedRow(form), 0);
    // The motor is set moving so that its phases carry current. Bit 0 of the status word is 0 in
    // that state, which is what the HIZ lamp shows as On.
    LinkManager().LinkOfRow(0)->SendCommand(CMD_PowerSTEP01_MOVE_F, 10);
    ASSERT_TRUE(Eventually([&] { return (sim->Snapshot(0).StatusWord & 1) == 0; }));
    TFormControllerParameters* parameters = ShowFormControllerParameters(0, false);
    ASSERT_TRUE(parameters);
    ASSERT_TRUE(Eventually([&] { return !parameters->Flow().Marks.Pending; }));
    ASSERT_TRUE(Eventually([&] { return parameters->Lamp(TLamp::HIZ) == TLampState::On; }));
    EXPECT_FALSE(parameters->btnApplyParameters->isVisible()) << "Apply hides while energised";
    // Applied anyway (as a profile choice would), the status reply refuses it.
    parameters->ApplyParameters();
    // The controller's status is read before the mode is sent. This reply reports energised
    // phases, so the exchange ends there, and the count of mode commands below stays at 0.
    ASSERT_TRUE(Eventually([&] { return parameters->Flow().Marks.PhasesEnergised; }));
    EXPECT_TRUE(Eventually([&] { return CountCode(CMD_PowerSTEP01_STATUS_IN_EVENT) > 0; }));
    EXPECT_EQ(CountCode(CMD_PowerSTEP01_SET_MODE), 0);
    parameters->close();
}

TEST_F(ParametersWindow, ABadScaleIsRefusedWithAMessage) {
    TFormConnectNewDevice* form = OpenConnectWindow();
    ASSERT_EQ(ConnectedRow(form), 0);
    TFormControllerParameters* parameters = ShowFormControllerParameters(0, false);
    ASSERT_TRUE(Eventually([&] { return !parameters->Flow().Marks.Pending; }));
    // Earlier reads may have asked for the status already, so the count is compared with this base
    // and not with 0.
    const int statusBefore = CountCode(CMD_PowerSTEP01_STATUS_IN_EVENT);
    Type(parameters->EditScale, QStringLiteral("0"));
    parameters->ApplyParameters();
    // ApplyParameters returns with the message still open, so the test can read it and close it.
    ASSERT_TRUE(parameters->ScaleMessage);
    EXPECT_EQ(parameters->ScaleMessage->text(), T(158));
    parameters->ScaleMessage->close();
    EXPECT_EQ(LinkManager().Row(0)->scale, 1);
    // The scale 0 is refused before anything goes out: the registry keeps 1, and no status request
    // was added.
    EXPECT_EQ(CountCode(CMD_PowerSTEP01_STATUS_IN_EVENT), statusBefore);
    parameters->close();
}

TEST_F(ParametersWindow, VoltageControlSwapsTheEnabledLists) {
    // A row without a link is enough here, because only the state of the widgets is checked.
    Tcontroller row;
    row.ConType = ConTypeComPort;
    row.alias = "bus";
    row.Id = RowIdentity(row.alias);
    LinkManager().AppendRow(row);
    TFormControllerParameters* parameters = ShowFormControllerParameters(0, false);
    ASSERT_TRUE(parameters);
    // The motor type belongs to voltage control and the rated current to current control, so one
    // list is enabled while the other is not. Current control is the state at opening.
    EXPECT_FALSE(parameters->CbxMotorType->isEnabled());
    parameters->rBtnVoltageControl->setChecked(true);
    EXPECT_TRUE(parameters->CbxMotorType->isEnabled());
    EXPECT_FALSE(parameters->CbxRatedCurrent->isEnabled());
    // Switching the control type is a change not yet applied, so the window turns to its pending
    // look.
    EXPECT_TRUE(parameters->Flow().Marks.Pending);
    parameters->close();
}

using SetModeDialog = TDevicesStation;

TEST_F(SetModeDialog, DefaultsComposeTheDataAndAddHandsItOnAndCloses) {
    // QPointer turns null when the dialog is deleted. The dialog frees itself, so the test must
    // not delete it.
    QPointer<TFormCmdMotorParameters> dialog = new TFormCmdMotorParameters();
    dialog->show();
    QStringList handed;
    QObject::connect(dialog, &TFormCmdMotorParameters::SetModeCommand,
                     [&](const QString& text) { handed << text; });
    EXPECT_FALSE(dialog->CbxMotorType->isEnabled());
    // Going to voltage control and back must leave no trace: the data handed on below is still
    // that of the default choices.
    dialog->rBtnVoltageControl->setChecked(true);
    EXPECT_TRUE(dialog->CbxMotorType->isEnabled());
    EXPECT_FALSE(dialog->CbxRatedCurrent->isEnabled());
    dialog->rBtnCurrentControl->setChecked(true);
    Click(dialog->BtnAddCmdMotorParameters);
    // Comparing the whole list also shows that the signal came exactly once.
    EXPECT_EQ(handed, QStringList{QStringLiteral("132227")});
    EXPECT_TRUE(Eventually([&] { return !dialog; })) << "Add closes and frees the dialog";
}

TEST_F(SetModeDialog, TheExampleSelectionGivesItsData) {
    auto* dialog = new TFormCmdMotorParameters();
    QString handed;
    QObject::connect(dialog, &TFormCmdMotorParameters::SetModeCommand,
                     [&](const QString& text) { handed = text; });
    dialog->CbxMicrostepping->setCurrentIndex(4);
    dialog->CbxMotorType->setCurrentIndex(0);
    dialog->CbxRatedCurrent->setCurrentIndex(15);
    dialog->CbxStopCurrent->setCurrentIndex(1);
    // The signal is delivered during this call, so handed can be read directly after it.
    dialog->AddCmdMotorParameters();
    EXPECT_EQ(handed, QStringLiteral("146945"));
}

TEST_F(ParametersWindow, LampsGreyAfterFiveSilentSecondsAndSayThePollsArePaused) {
    Tcontroller row;
    row.ConType = ConTypeComPort;
    row.alias = "bus";
    row.Id = RowIdentity(row.alias);
    LinkManager().AppendRow(row);
    // No link stands behind this row, so no status arrives by itself. The test feeds the status
    // words in and calls the one-second tick by hand, which keeps it independent of real time.
    TFormControllerParameters* parameters = ShowFormControllerParameters(0, false);
    ASSERT_TRUE(parameters);
    EXPECT_EQ(parameters->Lamp(TLamp::HIZ), TLampState::Blank);
    // The identity does not match the shown controller, so the status is ignored and the lamps
    // stay blank.
    parameters->WMPowerStepStatus(0x0000, RowIdentity("other")); // another controller's status
    EXPECT_EQ(parameters->Lamp(TLamp::HIZ), TLampState::Blank);
    parameters->WMPowerStepStatus(0x0000, row.Id);
    EXPECT_EQ(parameters->Lamp(TLamp::HIZ), TLampState::On);
    EXPECT_FALSE(parameters->btnApplyParameters->isVisible());
    // Four ticks are one short of the limit, so the lamps must still look fresh. The fifth, below,
    // greys them without changing what they show.
    for (int tick = 0; tick < 4; ++tick)
        parameters->DefaultingStateTick();
    EXPECT_EQ(parameters->Lamp(TLamp::HIZ), TLampState::On);
    EXPECT_FALSE(parameters->LampsGreyed());
    parameters->DefaultingStateTick();
    // As last read, greyed, never blank; the line beside the motion heading
    // says why (a row with no link behind it is polled by nobody).
    EXPECT_EQ(parameters->Lamp(TLamp::HIZ), TLampState::On);
    EXPECT_TRUE(parameters->LampsGreyed());
    EXPECT_TRUE(parameters->LblReadout->toolTip().startsWith(T(TextReadoutStopped)));
    // A new status ends the greying at once. Bit 0 is set this time, so the phases are free, the
    // HIZ lamp goes off and Apply comes back.
    parameters->WMPowerStepStatus(0x0001, row.Id);
    EXPECT_EQ(parameters->Lamp(TLamp::HIZ), TLampState::Off);
    EXPECT_FALSE(parameters->LampsGreyed());
    EXPECT_TRUE(parameters->btnApplyParameters->isVisible());
    parameters->close();
}

TEST_F(ParametersWindow, TheControllerListSitsBelowTheMenuBarAndChangesTheShownController) {
    for (const char* alias : {"first", "second"}) {
        Tcontroller row;
        row.alias = alias;
        row.parameters = "p";
        row.Id = RowIdentity(row.alias);
        LinkManager().AppendRow(row);
    }
    TFormControllerParameters* parameters = ShowFormControllerParameters(0, false);
    ASSERT_TRUE(parameters);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(parameters));
    // Below the grey menu bar and the red line under it, and on top.
    QComboBox* list = parameters->CbxControllers;
    // The place of the red line is worked out from the window's present size, so the check holds
    // whatever that size is.
    const TChromeRect redLine =
        HeaderPartRect(THeaderPart::MidRedHoriz, parameters->width(), parameters->height());
    EXPECT_GE(list->y(), redLine.Top + redLine.Height);
    const QPoint middle = list->geometry().center();
    // childAt gives the topmost child at a point, so it would name another widget if one lay over
    // the list.
    EXPECT_EQ(parameters->childAt(middle), list);
    // "Motion:" heads the motion lamps.
    EXPECT_EQ(parameters->lblMotion->text(), T(118));
    EXPECT_TRUE(parameters->lblMotion->isVisible());

    // A key press is a user's choice, so the list informs the window by itself and the handler is
    // not called here.
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(parameters->ControllerNumber(), 1);
    parameters->close();
}

TEST_F(ParametersWindow, AnApplyThatLosesItsControllerSaysSoAfterTheAllowance) {
    TFormConnectNewDevice* form = OpenConnectWindow();
    ASSERT_EQ(ConnectedRow(form), 0);
    TFormControllerParameters* parameters = ShowFormControllerParameters(0, false);
    ASSERT_TRUE(parameters);
    // The opening read has to be over before the simulator stops; otherwise its own pending mark
    // would be mistaken for that of the apply.
    ASSERT_TRUE(Eventually([&] { return !parameters->Flow().Marks.Pending; }));
    sim->Stop();
    Click(parameters->btnApplyParameters);
    // The apply is still open at this point: the timer runs and no verdict is shown yet.
    EXPECT_TRUE(parameters->ApplyTimer->isActive());
    EXPECT_FALSE(parameters->LblApplyResult->isVisible());
    // The wait takes its length from the flow's own allowance, with WaitMs on top for the event
    // loop, so it follows if the allowance is changed.
    const int allowance = TControllerParametersFlow::ApplyAllowanceMs();
    ASSERT_TRUE(
        Eventually([&] { return parameters->LblApplyResult->isVisible(); }, allowance + WaitMs));
    EXPECT_EQ(parameters->LblApplyResult->text(), T(TextNoAnswerNotConnected));
    EXPECT_FALSE(parameters->Flow().Marks.Pending) << "the pending look ends";
    EXPECT_TRUE(parameters->Flow().Marks.ApplyFailed);
    parameters->close();
}

TEST_F(ConnectWindow, TheControllerListFollowsTheLanguageAndAnAliasChange) {
    Tcontroller row;
    row.alias = "axis";
    row.Id = RowIdentity(row.alias);
    LinkManager().AppendRow(row);
    TFormConnectNewDevice* form = OpenConnectWindow();
    ASSERT_TRUE(form);
    ASSERT_EQ(form->CbxControllers->count(), 1);
    // Kept to compare with the later text; reading it again after the language change would give
    // the new one.
    const QString english = form->CbxControllers->itemText(0);
    EXPECT_TRUE(english.contains(T(TextDisconnected))) << english.toStdString();
    Click(FForm->BtnListConnected);
    ASSERT_TRUE(FormControllersList);

    // Loading exchanges the table only. Each open window goes on showing the old texts until its
    // translate() is called.
    ASSERT_TRUE(Lang.LoadLangFromRes("ESP"));
    for (TChromeWindow* window : OpenWindowsInTranslationOrder())
        window->translate();
    const QString spanish = form->CbxControllers->itemText(0);
    // T reads the table again here, so this compares with the Spanish text, and the inequality
    // below proves that the text really changed.
    EXPECT_TRUE(spanish.contains(T(TextDisconnected))) << spanish.toStdString();
    EXPECT_NE(spanish, english);
    // The controllers list's rows too.
    EXPECT_EQ(Cell(FormControllersList->SG, 1, 1), T(TextDisconnected).toStdString());
    EXPECT_EQ(FormControllersList->LblControllersList->text(), T(TextControllersListTitle));

    TFormControllerParameters* parameters = ShowFormControllerParameters(0, false);
    ASSERT_TRUE(parameters);
    // The first read fills the fields.
    ASSERT_TRUE(Eventually([&] { return !parameters->EditScale->text().isEmpty(); }));
    Type(parameters->EditAlias, QStringLiteral("renamed"));
    Click(parameters->btnApplyParameters);
    // The new alias must show in the connection window as soon as Apply is pressed, although it
    // was typed in another window.
    EXPECT_TRUE(form->CbxControllers->itemText(0).contains(QStringLiteral("renamed")))
        << form->CbxControllers->itemText(0).toStdString();
    parameters->close();
    // The table is global and outlives the window, so it is put back to English.
    ASSERT_TRUE(Lang.LoadLangFromRes("EN"));
}

TEST_F(ConnectWindow, StartUpFilesOfTwoGigabytesHoldNothingUpAndAreKept) {
    // The station is stopped so that the files are in place before it starts and reads them.
    Stop();
    WriteFile("settings.txt", {"Program Settings:", "<RECONNECT_AT_START>=1"});
    const std::filesystem::path data = FFolder / "data";
    for (const std::string_view name : {StartupConnectionsFileName, KeptTabsFileName}) {
        // The temporary stream is closed at the end of this statement, so the file holds its one
        // byte before it is resized.
        std::ofstream(data / name).put('x');
        // 2 << 30 is 2,147,483,648 bytes, one more than a 32-bit int can hold, hence the wider
        // type.
        std::filesystem::resize_file(data / name, std::uintmax_t{2} << 30); // holes
    }
    // A kept file is recognised by how its name begins; the rest of the name is left open.
    const auto keptCopy = [&data](std::string_view prefix) {
        for (const auto& entry : std::filesystem::directory_iterator(data))
            if (entry.path().filename().string().starts_with(prefix))
                return true;
        return false;
    };
    const auto started = std::chrono::steady_clock::now();
    Start();
    ASSERT_TRUE(Eventually([&] { return keptCopy("connected-"); }));
    // Generous for a loaded machine: the file was read whole, and never within 70 s.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_FALSE(FForm->Startup()->Busy()) << "nothing to connect";

    OpenWindow(TWindowId::ProgramLoad);
    ASSERT_TRUE(FormLoadProgram);
    EXPECT_TRUE(keptCopy("editor-tabs-"));
    // Measured from the same start as before, so both files together must fit into the 5 seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(FormLoadProgram->Tables->PageControl1->count(), 1) << "a new tab, as with no file";
}

TEST_F(ConnectWindow, ControllersConnectedAtExitComeBackAtStartAndAMissingOneIsListed) {
    // A second controller, gone by the next start.
    TSimServerConfig config;
    // Port 0 lets the system pick a free one; the number actually used is read from the endpoints
    // after the start.
    config.TcpAddress = {"127.0.0.1", 0};
    config.Controller.Password = PasswordBlock(SimPassword);
    auto gone = std::make_unique<TSimServer>(config);
    std::string error;
    ASSERT_TRUE(gone->Start(error)) << error;
    const std::uint16_t gonePort = gone->Endpoints().front().Port;

    ConnectedRow(OpenConnectWindow());
    TFormConnectNewDevice* form = FormConnectNewDevice;
    // Only the port is changed. The other fields still hold what the first connection used, and
    // both simulators accept the same password.
    Type(form->EditPort, QString::number(gonePort));
    Click(form->btnConnectNewDevice);
    ASSERT_TRUE(AttemptOver(form));
    ASSERT_TRUE(Eventually([] { return LinkManager().RowCount() == 2; }));

    WriteFile("settings.txt", {"Program Settings:"});
    CommonDatas->SaveProgramSettings = true;
    CommonDatas->ReconnectAtStart = true;
    // Closing the main window writes the files. The station object stays alive, so the test can
    // close it again further down and compare what is written then.
    FForm->CloseForm2();
    const std::string saved = ReadFile(std::string(StartupConnectionsFileName));
    // The saved controllers are numbered, and C2 is the second one connected, the one about to
    // disappear.
    EXPECT_NE(saved.find("<C2_PORT>=" + std::to_string(gonePort)), std::string::npos) << saved;
    EXPECT_EQ(saved.find(SimPassword), std::string::npos) << "the password is kept protected";
    EXPECT_NE(ReadFile("settings.txt").find("<RECONNECT_AT_START>=1"), std::string::npos);

    // The station stops before the simulator does, so it does not see this controller drop out
    // while running.
    Stop();
    gone->Stop();
    // Marks the end of the log so far, so that the search below looks at lines of the new start
    // alone.
    const std::uint64_t logFrom = EventLog().End();
    Start();
    // The station is up at once; the controllers come back behind it.
    const TStartupConnections* startup = FForm->Startup();
    ASSERT_TRUE(startup);
    EXPECT_TRUE(startup->Busy());
    // Twice the limit of one attempt, which leaves time for both saved controllers even if one
    // follows the other.
    ASSERT_TRUE(Eventually([startup] { return !startup->Busy(); },
                           2 * static_cast<int>(TReattachAttempt::DefaultLimit.count())));
    const auto rows = LinkManager().Rows();
    // A controller that did not answer gets no row in the registry; it is kept among the failures
    // instead.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].ConType, ConTypeEthernet);
    EXPECT_TRUE(rows[0].Id.Address.ends_with(std::to_string(SimPort()))) << rows[0].Id.Address;
    ASSERT_EQ(startup->Failures().size(), 1u);
    EXPECT_EQ(startup->Failures()[0].Who, "Ethernet: 127.0.0.1:" + std::to_string(gonePort));
    EXPECT_EQ(startup->Failures()[0].Why, Lang.GetLangAddF(TextConnectionError));

    bool logged = false;
    // One matching line is enough, so the result is gathered with or over the whole range. The
    // line must be an error, begin with the text for a failed reconnection, and come from a sender
    // whose name contains a colon.
    EventLog().Read(logFrom, EventLog().End(),
                    [&logged](std::uint64_t, const TLogLine& line, std::string_view sender) {
                        logged = logged || (line.Status == LogStatusError &&
                                            line.Message.starts_with(
                                                Lang.GetLangAddF(TextStartupNotReconnected)) &&
                                            sender.find(":") != std::string_view::npos);
                    });
    EXPECT_TRUE(logged);

    Click(FForm->BtnListConnected);
    ASSERT_TRUE(FormControllersList);
    TNewStringGrid* grid = FormControllersList->SG;
    // The list shows the connected row first and the failure after it, so it has 2 rows while the
    // registry has 1.
    ASSERT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(Cell(grid, 2, 0), Lang.GetLangAddF(TextStartupNotReconnected));
    EXPECT_TRUE(Cell(grid, 2, 2).starts_with(startup->Failures()[0].Who));
    // Not there, it stays to be connected at the next start, until the
    // operator disconnects it.
    FForm->CloseForm2();
    const std::string port = "<C2_PORT>=" + std::to_string(gonePort);
    EXPECT_NE(ReadFile(std::string(StartupConnectionsFileName)).find(port), std::string::npos);
    // The row of a failure has a button too, but it disconnects instead of opening the parameters,
    // as its caption shows.
    TWhiteButton* disconnect = grid->RowButton(2);
    ASSERT_TRUE(disconnect);
    EXPECT_EQ(disconnect->Caption(), QString::fromStdString(Lang.GetLangAddF(150)));
    Click(disconnect);
    ASSERT_TRUE(Eventually([startup] { return startup->Failures().empty(); }));
    EXPECT_EQ(FormControllersList->SG->rowCount(), 1);
    FForm->CloseForm2();
    // With the failure dismissed, the next save leaves this controller out, so it will not be
    // tried at another start.
    EXPECT_EQ(ReadFile(std::string(StartupConnectionsFileName)).find(port), std::string::npos);

    // Switched off, the next exit leaves no passwords behind.
    CommonDatas->ReconnectAtStart = false;
    FForm->CloseForm2();
    // The file itself must be gone, not just emptied, since it holds the protected passwords.
    EXPECT_FALSE(Exists(std::string(StartupConnectionsFileName)));
}
