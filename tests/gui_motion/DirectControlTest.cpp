/*
 * Drives the direct control window against simulated controllers and checks both ends: what the
 * window shows in its tables, lamps and messages, and what the simulator received or how far its
 * motor went. A command's row is there as soon as its button is pressed, while the Result cell
 * waits for an answer from another thread, so rows are read at once and answers through
 * Eventually. To show that a command was not sent, several tests first let later traffic arrive
 * and then count. CountCode looks at the fixture's own simulator; tests with a second controller
 * start another server themselves.
 */
#include "gui_motion/MotionStation.h"
#include "link/LinkManager.h"

#include "app/windows/LangWindow.h"
#include "app/windows/WindowTable.h"
#include "base/Lang.h"
#include "base/TextNumbers.h"
#include "core/CommonDatas.h"
#include "devices/windows/CmdMotorParametersWindow.h"
#include "link/EthernetConnection.h"
#include "motion/ProgramFile.h"
#include "motion/ProgramFileLines.h"
#include "motion/windows/CommandPanel.h"
#include "motion/windows/CommandTables.h"
#include "motion/windows/ControllerStateDisplay.h"
#include "motion/windows/DirectControlWindow.h"
#include "motion/windows/LampShape.h"
#include "motion/windows/LiveTrend.h"
#include "motion/windows/LoadProgramWindow.h"
#include "motion/windows/SaveProgramDCWindow.h"
#include "protocol/CommandCatalogue.h"
#include "protocol/CommandWord.h"
#include "protocol/PasswordBlock.h"
#include "ui/Buttons.h"
#include "ui/WindowDirectory.h"
#include "ui/WindowOpener.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QToolButton>

#include <functional>

namespace {

// The station with the direct control window open.
class DirectControl : public TMotionStation {
protected:
    TFormDirectControl* Open() { return OpenBy(FForm->BtnDirectControl, FormDirectControl); }

    static QTableWidget* Active(TFormDirectControl* dc) { return dc->Tables->ActiveTable(); }

    // The same without a turn of the event loop: nothing the links hand to
    // the UI thread runs meanwhile.
    bool ReceivedWithoutEvents(int code) const {
        // The wait blocks this thread on the simulator's recorder, whereas Eventually would run
        // events.
        return sim->Recorder().WaitFor(
            [&](const std::vector<TRecordedFrame>& frames) {
                // The code's low four bits are the high half of byte 6, its upper two the lowest
                // bits of byte 7: bytes 0x20 and 0x01 give 2 + 16 = 18.
                for (const TRecordedFrame& frame : frames)
                    if (frame.Direction == TFrameDirection::Received && frame.Bytes.size() == 10 &&
                        frame.Bytes[2] == CODE_CMD_POWERSTEP01 &&
                        ((frame.Bytes[6] >> 4) | ((frame.Bytes[7] & 3) << 4)) == code)
                        return true;
                return false;
            },
            std::chrono::milliseconds(WaitMs));
    }
};

// The number typed is in the user's units: 12 at a scale of 200 goes out as 2400. The table keeps
// both values, and the motor has to end exactly 2400 further on.
TEST_F(DirectControl, MoveIsScaledSentLoggedAnsweredAndRecordedOverEitherLink) {
    struct Case {
        const char* link;
        bool usb;
    };
    for (const Case& c : {Case{"tcp", false}, Case{"pty", true}}) {
        SCOPED_TRACE(c.link);
        if (c.usb) {
            // The second round gets a new station, with no link or table row left from the first.
            // The simulator runs on, so its motor stands where round one left it and the start
            // position is read anew below.
            Stop();
            Start();
        }
        const int row = c.usb ? ConnectUsbRow() : ConnectEthernetRow();
        SetScale(row, 200);
        TFormDirectControl* dc = Open();
        ASSERT_TRUE(dc);
        EXPECT_TRUE(dc->LblController->text().endsWith(T(256) + QStringLiteral(": 200")));
        const std::int32_t before = sim->Snapshot(0).Position;
        Type(dc->Panel->EditMoveSteps, QStringLiteral("12"));
        ASSERT_TRUE(dc->Panel->RBtnForward->isChecked());
        ASSERT_TRUE(dc->Panel->RBtnInc->isChecked());
        Click(dc->Panel->Button(TPanelButton::MoveSteps));

        QTableWidget* table = Active(dc);
        ASSERT_EQ(table->rowCount(), 2) << "one command and the empty row";
        EXPECT_EQ(Cell(table, 0, 0), "0");
        EXPECT_EQ(Cell(table, 0, 1), GetCommandText(CMD_PowerSTEP01_MOVE_F));
        EXPECT_EQ(Cell(table, 0, 2), "12");
        EXPECT_EQ(Cell(table, 0, 3), "2400");
        EXPECT_EQ(Cell(table, 0, 4), "MOVE_F");
        EXPECT_TRUE(Eventually([&] { return Cell(table, 0, 5) == "Ok"; }));
        EXPECT_TRUE(Eventually([&] { return sim->Snapshot(0).Position == before + 2400; }));
        EXPECT_TRUE(Eventually([&] {
            return dc->State->EditAbsolutPosition->text() == QString::number(before + 2400);
        }));

        // The recorder, never shown, holds the line; saved, it loads back.
        ASSERT_TRUE(FormSaveProgramDC);
        EXPECT_FALSE(FormSaveProgramDC->isVisible());
        // The list opens with the line that marks it as numbered; the command's own number is 0,
        // like its row in the table.
        const std::vector<std::string> lines = {std::string(NumericalOrderTrue),
                                                "0 " + RecorderCommandText("MOVE_F", "2400", "12")};
        EXPECT_EQ(FormSaveProgramDC->ListLines(), lines);
        if (c.usb)
            continue;
        Click(dc->BtnShowProgram);
        EXPECT_TRUE(FormSaveProgramDC->isVisible());
        Click(FormSaveProgramDC->BtnSaveToFile);
        ASSERT_TRUE(FormSaveProgramDC->SaveDialog1);
        EXPECT_EQ(FormSaveProgramDC->SaveDialog1->selectedFiles().value(0),
                  QString::fromStdString((FFolder / "programs" / "LanProgram-1.txt").string()));
        // QFileDialog makes accept protected. Through QDialog it is public, and being virtual it
        // still runs the file dialog's own.
        static_cast<QDialog*>(FormSaveProgramDC->SaveDialog1.data())->accept();
        std::error_code error;
        const auto saved = ReadProgramFile(FFolder / "programs" / "LanProgram-1.txt", error);
        ASSERT_TRUE(saved) << error.message();
        const TNumberedProgram loaded = ParseProgramLinesNumbered(*saved);
        EXPECT_TRUE(loaded.Skipped.empty());
        ASSERT_EQ(loaded.Commands.size(), 1u);
        // The file gives back the scaled 2400 and not the typed 12, so a loaded program does not
        // depend on the scale set later.
        EXPECT_EQ(loaded.Commands[0].Command,
                  (TLoadedCommand{CMD_PowerSTEP01_MOVE_F, "MOVE_F", "2400"}));
    }
}

// An answer must go to the row its command was logged in, whichever table is in view when it
// comes.
TEST_F(DirectControl, EachAnswerFindsTheRowOfItsCommandAcrossATabSwitch) {
    ConnectEthernetRow();
    TFormDirectControl* dc = Open();
    ASSERT_TRUE(dc);
    QTableWidget* first = Active(dc);
    // Without a turn of the event loop the first answer cannot arrive before
    // the tab switch and the second command.
    dc->Panel->Press(TPanelButton::MinSpeed);
    // Once the simulator has the command, its answer can at most be waiting: the UI thread has run
    // no event since the press, so the cell is still empty when the tab changes.
    ASSERT_TRUE(ReceivedWithoutEvents(CMD_PowerSTEP01_SET_MIN_SPEED));
    dc->Tables->CreateNewTabElements();
    QTableWidget* second = Active(dc);
    ASSERT_NE(first, second);
    dc->Panel->Press(TPanelButton::MaxSpeed);
    EXPECT_TRUE(Eventually([&] { return Cell(first, 0, 5) == "Ok"; }));
    EXPECT_TRUE(Eventually([&] { return Cell(second, 0, 5) == "Ok"; }));
    EXPECT_EQ(Cell(first, 1, 5), "") << "the empty row stays empty";
    EXPECT_EQ(Cell(second, 0, 4), "SET_MAX_SPEED");

    // Set mask asks for no answer: its row keeps an empty Result cell.
    Click(dc->Panel->ShpSetMask[0]);
    // Lamps 0 and 3 are bits worth 1 and 8, hence the 9 in the middle of 0-9-0 below.
    Click(dc->Panel->ShpSetMask[3]);
    EXPECT_TRUE(dc->Panel->ShpSetMask[0]->IsOn());
    Click(dc->Panel->Button(TPanelButton::SetMaskWait));
    ASSERT_TRUE(Received(CMD_PowerSTEP01_SET_MASK_EVENT));
    // The status request follows the mask in the same table. Its answer must pass over the mask's
    // row, which is still without a result, and land in row 2. Only when it is there does the
    // empty cell in row 1 prove anything.
    dc->btnGetStatusAndClearClick();
    EXPECT_TRUE(Eventually([&] { return Cell(second, 2, 5) != ""; }));
    EXPECT_EQ(Cell(second, 1, 4), "SET_MASK_EVENT");
    EXPECT_EQ(Cell(second, 1, 2), "0-9-0");
    EXPECT_EQ(Cell(second, 1, 5), "");
}

TEST_F(DirectControl, TwoCommandsHandedOverBackToBackAreBothSentInOrderAndAnswered) {
    ConnectEthernetRow();
    TFormDirectControl* dc = Open();
    ASSERT_TRUE(dc);
    // What the link sent before this point is left out of the comparison.
    const std::size_t before = ReceivedCodes().size();
    // Without a turn of the event loop between them.
    dc->Panel->Press(TPanelButton::MinSpeed);
    dc->Panel->Press(TPanelButton::MaxSpeed);
    QTableWidget* table = Active(dc);
    EXPECT_TRUE(Eventually([&] { return Cell(table, 0, 5) == "Ok" && Cell(table, 1, 5) == "Ok"; }));
    EXPECT_EQ(Cell(table, 0, 4), "SET_MIN_SPEED");
    EXPECT_EQ(Cell(table, 1, 4), "SET_MAX_SPEED");
    std::vector<int> sent;
    const std::vector<int> codes = ReceivedCodes();
    // Polls may fall between the two commands, so other codes are passed over. The number and the
    // order of these two must match exactly: a lost, doubled or swapped command fails.
    for (std::size_t i = before; i < codes.size(); ++i)
        if (codes[i] == CMD_PowerSTEP01_SET_MIN_SPEED || codes[i] == CMD_PowerSTEP01_SET_MAX_SPEED)
            sent.push_back(codes[i]);
    EXPECT_EQ(sent,
              std::vector<int>({CMD_PowerSTEP01_SET_MIN_SPEED, CMD_PowerSTEP01_SET_MAX_SPEED}));
}

// The text is refused before anything reaches the link: no row, no recorder line and no frame. The
// one line the recorder still has is its numbering mark.
TEST_F(DirectControl, WrongCommandDataSendsAndLogsNothing) {
    ConnectEthernetRow();
    TFormDirectControl* dc = Open();
    ASSERT_TRUE(dc);
    Type(dc->Panel->EditMoveSteps, QStringLiteral("12a"));
    Click(dc->Panel->Button(TPanelButton::MoveSteps));
    ASSERT_TRUE(dc->Message);
    EXPECT_TRUE(dc->Message->text().startsWith(T(58) + ": 12a: " + T(TextDataNotNumber) + "; "))
        << dc->Message->text().toStdString();
    dc->Message->accept();
    EXPECT_EQ(Active(dc)->rowCount(), 1);
    EXPECT_EQ(FormSaveProgramDC->ListLines().size(), 1u);
    // Two further poll cycles, and still no move.
    const int polls = CountCode(CMD_PowerSTEP01_STATUS_IN_EVENT);
    ASSERT_TRUE(Received(CMD_PowerSTEP01_STATUS_IN_EVENT, polls + 2));
    EXPECT_EQ(CountCode(CMD_PowerSTEP01_MOVE_F), 0);
}

// The choice in the Stop section decides the command: with the phases off, the hard stop button
// sends HARD_HI_Z and no HARD_STOP.
TEST_F(DirectControl, HardStopWithPhasesOffDeenergisesAndTheParametersWindowApplies) {
    ConnectEthernetRow();
    TFormDirectControl* dc = Open();
    ASSERT_TRUE(dc);
    Type(dc->Panel->EditMoveSteps, QStringLiteral("100000"));
    Click(dc->Panel->Button(TPanelButton::MoveSteps));
    // The HIZ lamp reads the other way round from its name: it is on once the move has energised
    // the phases and off after HARD_HI_Z.
    ASSERT_TRUE(Eventually([&] { return dc->State->Lamp(TLamp::HIZ) == TLampState::On; }));

    Click(dc->Panel->rBtnPhasesDeEnergized);
    Click(dc->Panel->BtnHardStop);
    ASSERT_TRUE(Received(CMD_PowerSTEP01_HARD_HI_Z));
    EXPECT_EQ(CountCode(CMD_PowerSTEP01_HARD_STOP), 0);
    EXPECT_TRUE(Eventually([&] { return dc->State->Lamp(TLamp::HIZ) == TLampState::Off; }));
    EXPECT_EQ(Cell(Active(dc), 1, 4), "HARD_HI_Z");

    Click(dc->BtnChangeControllerParameters);
    TFormControllerParameters* parameters = FormControllerParameters;
    ASSERT_TRUE(parameters);
    // The pending mark and the button's visibility both change by later events, so each is waited
    // for before Apply is pressed.
    ASSERT_TRUE(Eventually([&] { return !parameters->Flow().Marks.Pending; }));
    ASSERT_TRUE(Eventually([&] { return parameters->btnApplyParameters->isVisible(); }));
    Click(parameters->btnApplyParameters);
    EXPECT_TRUE(Received(CMD_PowerSTEP01_SET_MODE));
    parameters->close();
}

// The program is a move of 700 and an end word, stored in memory 1. Index 1 of the list must start
// that memory, which shows in the logged START_PROGRAM_MEM1 and in the motor ending 700 further
// on.
TEST_F(DirectControl, StartsTheProgramInMemoryOne) {
    const int row = ConnectEthernetRow();
    const std::uint32_t program[] = {ComposeCommandWord(CMD_PowerSTEP01_MOVE_F, 700),
                                     ComposeCommandWord(CMD_PowerSTEP01_END, 0)};
    ASSERT_TRUE(WriteProgram(row, 1, program));
    TFormDirectControl* dc = Open();
    ASSERT_TRUE(dc);
    EXPECT_EQ(dc->ControllerRow(), row);
    const std::int32_t before = sim->Snapshot(0).Position;
    dc->CbxProgNum->setCurrentIndex(1);
    Click(dc->BtnStartProg);
    EXPECT_EQ(Cell(Active(dc), 0, 4), "START_PROGRAM_MEM1");
    EXPECT_TRUE(Eventually([&] { return Cell(Active(dc), 0, 5) == "Ok"; }));
    EXPECT_TRUE(Eventually([&] { return sim->Snapshot(0).Position == before + 700; }));
    // The move is over by now; Stop is logged all the same, in the next row.
    Click(dc->BtnStopProg);
    EXPECT_EQ(Cell(Active(dc), 1, 4), "STOP_PROGRAM_MEM");
}

TEST_F(DirectControl, LampsFollowARunningMotorAndStayAsLastReadWhenTheControllerFallsSilent) {
    ConnectEthernetRow();
    TFormDirectControl* dc = Open();
    ASSERT_TRUE(dc);
    EXPECT_TRUE(dc->State->PanelPowerStepStatus->isVisible());
    Click(dc->Panel->Button(TPanelButton::ConstantMove));
    // Running, forward and not accelerating have to hold in one look, so this waits through the
    // ramp until the speed is steady.
    EXPECT_TRUE(Eventually([&] {
        return dc->State->Lamp(TLamp::MotorRun) == TLampState::On &&
               dc->State->Lamp(TLamp::Forward) == TLampState::On &&
               dc->State->Lamp(TLamp::Accel) == TLampState::Off;
    }));
    EXPECT_TRUE(Eventually([&] { return dc->State->LblCurrentSpeed->text() != "0"; }));

    TSimFaults faults;
    faults.StopAnsweringAfter = 1;
    sim->SetFaults(0, faults);
    // The link gives the silent controller up; the lamps say what was last read, and that it is
    // old.
    EXPECT_TRUE(Eventually([&] { return dc->State->Readout().Why == TReadoutWhy::Lost; }));
    EXPECT_TRUE(dc->State->PanelPowerStepStatus->isVisible());
    // Both lamps were on in the last report, and silence says nothing about the motor, so they
    // stay on. The readout's reason and the entry in the controller list tell that the link is
    // lost.
    EXPECT_EQ(dc->State->Lamp(TLamp::MotorRun), TLampState::On);
    EXPECT_EQ(dc->State->Lamp(TLamp::Forward), TLampState::On);
    EXPECT_TRUE(dc->CbxControllers->itemText(0).startsWith(T(257)));
}

// One command goes into each of two tabs, so the table out of view is checked as well. The code in
// column 4 is the same in both languages; the text in column 1 is looked up again.
TEST_F(DirectControl, ALanguageSwitchRewritesEveryCommandCell) {
    ConnectEthernetRow();
    TFormDirectControl* dc = Open();
    ASSERT_TRUE(dc);
    Click(dc->Panel->Button(TPanelButton::GoHome));
    dc->Tables->CreateNewTabElements();
    Click(dc->Panel->BtnSoftStop);
    OpenWindow(TWindowId::Lang);
    ASSERT_TRUE(FormLang);
    FormLang->LanguageChosen(FormLang->ComboBoxLang->findText(QStringLiteral("ESP")));
    // The texts expected below are taken in the current language and would match without any
    // switch as well; this makes sure there was one.
    ASSERT_EQ(CommonDatas->Language, "ESP");
    const QTableWidget* first = dc->Tables->Table(1);
    const QTableWidget* second = dc->Tables->Table(2);
    EXPECT_EQ(Cell(first, 0, 1), GetCommandText(CMD_PowerSTEP01_GO_ZERO));
    EXPECT_EQ(Cell(first, 0, 4), "GO_ZERO");
    EXPECT_EQ(Cell(second, 0, 1), GetCommandText(CMD_PowerSTEP01_SOFT_STOP));
    EXPECT_EQ(first->horizontalHeaderItem(1)->text(), T(41));
    EXPECT_EQ(dc->Tables->PageControl1->tabText(0), T(40) + QStringLiteral(" 0"));
    EXPECT_EQ(dc->BtnShowProgram->Caption(), T(285));
    EXPECT_EQ(dc->Tables->PageControl1->tabText(1), T(40) + QStringLiteral(" 1"));
    EXPECT_EQ(dc->windowTitle(), T(TextTitleDirectControl));
    EXPECT_EQ(dc->CbxProgNum->currentIndex(), 0) << "the memory chosen stays";
    EXPECT_EQ(FormSaveProgramDC->BtnSaveToFile->Caption(), T(90));
    // With no memory chosen, Start says so and sends nothing.
    dc->CbxProgNum->setCurrentIndex(-1);
    Click(dc->BtnStartProg);
    ASSERT_TRUE(dc->Message && dc->Message->isVisible());
    EXPECT_EQ(dc->Message->text(), T(TextChooseMemory));
    // The soft stop and the empty row: the refused start added none.
    EXPECT_EQ(second->rowCount(), 2);
}

// The two controllers are told apart by what they report: the first stands at 300 with the checked
// inputs off, the second at 0 with them on.
TEST_F(DirectControl, WithTwoControllersTheDisplayShowsTheSelectedOneOnly) {
    TSimServerConfig config;
    config.TcpAddress = {"127.0.0.1", 0};
    config.Controller.Password = PasswordBlock(SimPassword);
    // 0x81 is 128 + 1, so inputs 7 and 0 are on, the two that the lambda below looks at.
    config.Controller.Inputs = 0x81;
    TSimServer other(config);
    std::string error;
    ASSERT_TRUE(other.Start(error)) << error;

    const int first = ConnectEthernetRow();
    // The address and the password are still in the form from the first connection; the port alone
    // leads to the other server.
    Type(FormConnectNewDevice->EditPort, QString::number(other.Endpoints().front().Port));
    Click(FormConnectNewDevice->btnConnectNewDevice);
    ASSERT_TRUE(AttemptOver(FormConnectNewDevice));
    ASSERT_TRUE(Eventually([] { return LinkManager().RowCount() == 2; }));
    // With two rows in all, the second controller has whichever the first has not.
    const int second = first == 0 ? 1 : 0;
    Send(first, CMD_PowerSTEP01_MOVE_F, 300);
    ASSERT_TRUE(Eventually([&] { return sim->Snapshot(0).Position == 300; }));

    TFormDirectControl* dc = Open();
    ASSERT_TRUE(dc);
    dc->CbxControllersChange(second);
    const auto shows = [&](const QString& position, bool inputs) {
        return dc->State->EditAbsolutPosition->text() == position &&
               dc->Panel->ShpState[0]->IsOn() == inputs && dc->Panel->ShpState[7]->IsOn() == inputs;
    };
    EXPECT_TRUE(Eventually([&] { return shows(QStringLiteral("0"), true); }));
    // Both links keep reporting: the display stays with the selected one.
    const int polls = CountCode(CMD_PowerSTEP01_GET_ABS_POS);
    // CountCode reads the record of the first controller, which is not the selected one: three
    // more of its position polls must leave the display alone.
    ASSERT_TRUE(Received(CMD_PowerSTEP01_GET_ABS_POS, polls + 3));
    // Lets through what is already queued for the UI thread, so a wrong value would be on show
    // when the display is read.
    QTest::qWait(0);
    EXPECT_TRUE(shows(QStringLiteral("0"), true));
    dc->CbxControllersChange(first);
    EXPECT_TRUE(Eventually([&] { return shows(QStringLiteral("300"), false); }));
    other.Stop();
}

// A row is only a place, while the id belongs to the controller. Row 0 passes from the watched
// controller to the fixture's, and the window must hold on to the id: no row while its controller
// is away, row 1 when it returns.
TEST_F(DirectControl, AControllerWhoseRowIsTakenIsGoneUntilItComesBackInAnotherRow) {
    TSimServerConfig config;
    config.TcpAddress = {"127.0.0.1", 0};
    config.Controller.Password = PasswordBlock(SimPassword);
    TSimServer watched(config);
    std::string error;
    ASSERT_TRUE(watched.Start(error)) << error;
    const QString watchedPort = QString::number(watched.Endpoints().front().Port);
    // The watched controller over the connect window; the new row.
    const auto connectWatched = [&] {
        // A new row goes to the end here, so the count before connecting is its index: 0 the first
        // time, 1 on the return.
        const std::size_t rows = LinkManager().RowCount();
        TFormConnectNewDevice* form = OpenConnectWindow();
        form->rBtnEthernet->setChecked(true);
        Type(form->EditIP, QStringLiteral("127.0.0.1"));
        Type(form->EditPort, watchedPort);
        Type(form->EditPassword, SimPassword);
        Click(form->btnConnectNewDevice);
        ASSERT_TRUE(AttemptOver(form));
        ASSERT_TRUE(Eventually([&] {
            const auto last = LinkManager().Row(rows);
            return last && last->ConType == ConTypeEthernet;
        }));
    };
    // An ASSERT inside the lambda leaves only the lambda; this macro ends the test too.
    ASSERT_NO_FATAL_FAILURE(connectWatched());
    ASSERT_EQ(LinkManager().RowCount(), 1u);
    // The position 300 marks the watched controller from here on; the fixture's own has not moved.
    Send(0, CMD_PowerSTEP01_MOVE_F, 300);
    ASSERT_TRUE(Eventually([&] { return watched.Snapshot(0).Position == 300; }));

    TFormDirectControl* dc = Open();
    ASSERT_TRUE(dc);
    const TControllerId id = dc->Controller();
    ASSERT_EQ(id, LinkManager().ControllerOfRow(0));
    EXPECT_EQ(dc->Trend->Controller(), id);

    // Lost, then its row is taken by the next controller connected.
    TSimFaults faults;
    faults.StopAnsweringAfter = 1;
    watched.SetFaults(0, faults);
    // The row of a lost controller stays in the list as disconnected, which is what lets the next
    // one take it. Giving up on a silent controller takes time, hence the doubled wait.
    ASSERT_TRUE(Eventually([] { return LinkManager().Row(0)->ConType == ConTypeDisconnected; },
                           2 * WaitMs));
    // The watched controller must answer again, or it could not be connected a second time below.
    watched.SetFaults(0, {});
    ASSERT_EQ(ConnectEthernetRow(), 0);
    ASSERT_NE(LinkManager().ControllerOfRow(0), id);

    // The window says so and sends nothing to the controller in its old row.
    EXPECT_EQ(dc->ControllerRow(), -1);
    EXPECT_EQ(dc->Controller(), id);
    EXPECT_EQ(dc->CbxControllers->currentIndex(), -1);
    EXPECT_EQ(dc->LblController->text(), T(TextControllerGone));
    // Its values as it left them, not those of the controller in its old row.
    EXPECT_TRUE(dc->State->PanelPowerStepStatus->isVisible());
    EXPECT_EQ(dc->State->Readout().Why, TReadoutWhy::Lost);
    QTableWidget* table = Active(dc);
    const int rows = table->rowCount();
    Type(dc->Panel->EditMoveSteps, QStringLiteral("12"));
    Click(dc->Panel->Button(TPanelButton::MoveSteps));
    EXPECT_EQ(table->rowCount(), rows);
    // The fixture's simulator now holds row 0, so a move sent by mistake to the old row would show
    // in its count.
    const int polls = CountCode(CMD_PowerSTEP01_STATUS_IN_EVENT);
    ASSERT_TRUE(Received(CMD_PowerSTEP01_STATUS_IN_EVENT, polls + 2));
    EXPECT_EQ(CountCode(CMD_PowerSTEP01_MOVE_F), 0);

    // Back in a row of its own: watched there, its trend and its position shown.
    ASSERT_NO_FATAL_FAILURE(connectWatched());
    EXPECT_EQ(dc->ControllerRow(), 1);
    EXPECT_EQ(dc->CbxControllers->currentIndex(), 1);
    EXPECT_NE(dc->LblController->text(), T(TextControllerGone));
    EXPECT_EQ(dc->Trend->Controller(), id);
    EXPECT_TRUE(Eventually([&] {
        return dc->State->Readout().Live() &&
               dc->State->EditAbsolutPosition->text() == QStringLiteral("300");
    }));
    EXPECT_TRUE(Eventually(
        [&] { return !dc->Trend->Shown().empty() && dc->Trend->Shown().back().Position == 300; }));
    // The field still holds 12 from the refused try, and no scale was set, so 300 becomes 312.
    Click(dc->Panel->Button(TPanelButton::MoveSteps));
    // Index rows - 1 was the empty bottom row before the refused press, which left it free, so
    // this command fills it.
    EXPECT_TRUE(Eventually([&] { return Cell(table, rows - 1, 5) == "Ok"; }));
    EXPECT_TRUE(Eventually([&] { return watched.Snapshot(0).Position == 312; }));
    EXPECT_EQ(CountCode(CMD_PowerSTEP01_MOVE_F), 0);
    // The second server is a local object and would be gone before TearDown closes the links.
    Stop(); // the links before their controller
    watched.Stop();
}

TEST_F(DirectControl, RecorderNumberingClearingAndAFileThatCannotBeWritten) {
    TFormDirectControl* dc = Open();
    ASSERT_TRUE(dc);
    EXPECT_FALSE(dc->BtnChangeControllerParameters->isVisible()) << "no controller yet";
    // "LP" switches to the program editor.
    Click(dc->BtnToLPMode);
    ASSERT_TRUE(FormLoadProgram);
    EXPECT_TRUE(FormLoadProgram->isVisible());
    EXPECT_FALSE(dc->isVisible());
    TFormSaveProgramDC* recorder = FormSaveProgramDC;
    // Numbers go on from the last one given: A takes 0 and B takes 1, C is added without a number
    // and uses none up, and clearing does not reset the count, so D gets 2.
    recorder->AddCommandToTextList("A");
    recorder->AddCommandToTextList("B");
    Click(recorder->BtnAddNumericFalse);
    recorder->AddCommandToTextList("C");
    Click(recorder->BtnClear);
    Click(recorder->BtnAddNumericTrue);
    recorder->AddCommandToTextList("D");
    EXPECT_EQ(recorder->ListLines(),
              std::vector<std::string>({std::string(NumericalOrderTrue), "2 D"}));
    // The operator's own edits are saved as they stand.
    recorder->MemoCommandsList->appendPlainText(QStringLiteral("typed"));
    ASSERT_TRUE(recorder->WriteList(FFolder / "edited.txt"));
    std::error_code error;
    // A file that cannot be read compares as an empty list, so the check fails with a readable
    // difference.
    EXPECT_EQ(ReadProgramFile(FFolder / "edited.txt", error).value_or(std::vector<std::string>{}),
              std::vector<std::string>({std::string(NumericalOrderTrue), "2 D", "typed"}));

    // The folders on the way do not exist and are not created, so the write fails. WriteList then
    // returns false and leaves a message that names the file.
    EXPECT_FALSE(recorder->WriteList(FFolder / "missing" / "folder" / "x.txt"));
    ASSERT_TRUE(recorder->ErrorMessage);
    EXPECT_TRUE(recorder->ErrorMessage->text().contains(QStringLiteral("x.txt: ")));
    recorder->ErrorMessage->accept();
}

TEST_F(DirectControl, PanelValuesComeFromTheSettingsAndGoBackAtExit) {
    // The file has to be there before the window is opened, which takes its first values from it.
    // It gives no minimum speed, so that field shows its default of 100.
    WriteFile("settings.txt",
              {"Program Settings:", "<DC_Move>=77", "<DC_Direction>=1", "<DC_PhasePower>=1"});
    TFormDirectControl* dc = Open();
    ASSERT_TRUE(dc);
    EXPECT_EQ(dc->Panel->EditMoveSteps->text(), QStringLiteral("77"));
    // A stored 1 selects backward here and, for the phases, de-energised.
    EXPECT_TRUE(dc->Panel->RBtnBackward->isChecked());
    EXPECT_TRUE(dc->Panel->rBtnPhasesDeEnergized->isChecked());
    EXPECT_EQ(dc->Panel->EditSpeedLimitMin->text(), QStringLiteral("100"));
    EXPECT_FALSE(dc->Panel->Button(TPanelButton::SetPause)->isVisible());
    EXPECT_FALSE(dc->Panel->EditPause->isVisible());
    // Closing only hides the window.
    dc->close();
    EXPECT_TRUE(FormDirectControl);
    Type(dc->Panel->EditSpeedLimitMax, QStringLiteral("1234"));
    // Both switches have to be on before the main window closes, because the settings are written
    // on that way out.
    CommonDatas->SaveProgramSettings = true;
    CommonDatas->SaveControlParameters = true;
    FForm->CloseForm2();
    const std::string saved = ReadFile("settings.txt");
    EXPECT_NE(saved.find("<DC_MaxSpeed>=1234"), std::string::npos);
}

// The dialog has two ways out: Send goes to the controller chosen in direct control and is logged
// there, while Add puts a row into the program editor and sends nothing.
TEST_F(DirectControl, TheSetModeDialogComposesAndOnlyItsNamedButtonSends) {
    const int row = ConnectEthernetRow();
    TFormDirectControl* dc = Open();
    ASSERT_TRUE(dc);
    OpenWindow(TWindowId::ProgramLoad);
    ASSERT_TRUE(FormLoadProgram);
    Click(FormLoadProgram->BtnParametersCommand);
    // A QPointer turns null should the dialog be deleted, so it can be tested again after the
    // send.
    QPointer<TFormCmdMotorParameters> dialog = FormCmdMotorParameters;
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(dialog->BtnSendNow->isVisible());
    const QString alias = QString::fromStdString(LinkManager().Row(row)->alias);
    EXPECT_EQ(dialog->BtnSendNow->Caption(), QStringLiteral("Send to %1 now").arg(alias));

    // Sent now: through direct control's row, and the dialog stays to compose.
    Click(dialog->BtnSendNow);
    EXPECT_EQ(Cell(Active(dc), 0, 4), "SET_MODE");
    EXPECT_EQ(Cell(Active(dc), 0, 3), "132227");
    EXPECT_TRUE(Received(CMD_PowerSTEP01_SET_MODE));
    EXPECT_TRUE(Eventually([&] { return Cell(Active(dc), 0, 5) != ""; }));
    ASSERT_TRUE(dialog && dialog->isVisible());

    // Added: the editor's row alone. A command sent after it arrives after
    // anything Add would have sent.
    Click(dialog->BtnAddCmdMotorParameters);
    EXPECT_EQ(Cell(FormLoadProgram->Tables->ActiveTable(), 0, 4), "SET_MODE");
    dc->btnGetStatusAndClearClick();
    EXPECT_TRUE(Received(CMD_PowerSTEP01_GET_STATUS_AND_CLR));
    EXPECT_EQ(CountCode(CMD_PowerSTEP01_SET_MODE), 1);
    EXPECT_EQ(Active(dc)->rowCount(), 3) << "SET_MODE once, then the status";

    // No connected controller: nothing offered.
    LinkManager().DisconnectController2(row, "");
    // The dialog is opened again only after the target is gone, since its Send button depends on
    // there being one.
    ASSERT_TRUE(Eventually([&] { return !dc->SendTargetAlias(); }));
    OpenWindow(TWindowId::CmdMotorParameters);
    ASSERT_TRUE(FormCmdMotorParameters);
    EXPECT_FALSE(FormCmdMotorParameters->BtnSendNow->isVisible());
}

} // namespace

// Each case starts a jog, ends the hold in its own way and expects one run command and one
// SOFT_STOP. The record grows through the whole test, so counts are compared with those taken at
// the start of the case.
TEST_F(DirectControl, AHeldJogRunsAndEveryWayTheHoldEndsStopsTheMotorSoftly) {
    ConnectEthernetRow();
    TFormDirectControl* dc = Open();
    ASSERT_TRUE(dc);
    Type(dc->Panel->EditConstantMoveSpeed, QStringLiteral("3000"));
    // The simulated motor itself is asked, so a command that arrives but is not carried out does
    // not pass.
    const auto running = [&] { return sim->Snapshot(0).Speed != 0; };
    const auto standing = [&] { return sim->Snapshot(0).Speed == 0; };

    struct Case {
        const char* name;
        // This must return with the jog still held; the end function then lets go.
        std::function<void()> hold;
        std::function<void()> end;
        TCOMMANDS_CMD_Type run;
    };
    QWidget* area = dc->findChild<QWidget*>(QStringLiteral("JogArea"));
    ASSERT_TRUE(area);
    // Whatever the Stop section shows, a jog keeps the phases energised.
    dc->Panel->rBtnPhasesDeEnergized->setChecked(true);
    const Case cases[] = {
        {"mouse released", [&] { QTest::mousePress(dc->BtnJogForward, Qt::LeftButton); },
         [&] { QTest::mouseRelease(dc->BtnJogForward, Qt::LeftButton); }, CMD_PowerSTEP01_RUN_F},
        {"arrow key released",
         [&] {
             area->setFocus();
             QTest::keyPress(area, Qt::Key_Left);
             // A held key repeats; the repeats send nothing more, marked as
             // repeats or not (a release and a press at once).
             QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier, QString(), true);
             // QTest::keyPress has no argument for the repeat mark, so the event is built by hand
             // with its last argument set.
             QApplication::sendEvent(area, &repeat);
             // A release with a press straight after it belongs to the same hold: the case still
             // allows just one run and one stop.
             QTest::keyRelease(area, Qt::Key_Left);
             QTest::keyPress(area, Qt::Key_Left);
         },
         [&] { QTest::keyRelease(area, Qt::Key_Left); }, CMD_PowerSTEP01_RUN_R},
        {"window deactivated", [&] { QTest::mousePress(dc->BtnJogBackward, Qt::LeftButton); },
         [&] {
             // The mouse button stays down; losing the active window alone has to end the hold.
             FForm->activateWindow();
             ASSERT_TRUE(Eventually([&] { return !dc->isActiveWindow(); }));
         },
         CMD_PowerSTEP01_RUN_R},
        {"window hidden", [&] { QTest::mousePress(dc->BtnJogForward, Qt::LeftButton); },
         [&] { dc->hide(); }, CMD_PowerSTEP01_RUN_F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An earlier case may have left the window hidden or behind the main one, and a jog needs
        // it active from the start.
        dc->show();
        dc->activateWindow();
        ASSERT_TRUE(Eventually([&] { return dc->isActiveWindow(); }));
        const int runs = CountCode(c.run);
        const int stops = CountCode(CMD_PowerSTEP01_SOFT_STOP);
        c.hold();
        EXPECT_TRUE(Eventually([&] { return CountCode(c.run) == runs + 1 && running(); }));
        c.end();
        EXPECT_TRUE(Eventually(
            [&] { return CountCode(CMD_PowerSTEP01_SOFT_STOP) == stops + 1 && standing(); }));
        // Checked again after the stop: key repeats have not sent the run command a second time.
        EXPECT_EQ(CountCode(c.run), runs + 1);
        // A mouse still down on a button lets go now: nothing more is sent.
        QTest::mouseRelease(dc->BtnJogForward, Qt::LeftButton);
        QTest::mouseRelease(dc->BtnJogBackward, Qt::LeftButton);
    }
    // Four cases with one stop each: the late mouse releases in the loop have added none.
    EXPECT_EQ(CountCode(CMD_PowerSTEP01_SOFT_STOP), 4);
    EXPECT_EQ(CountCode(CMD_PowerSTEP01_SOFT_HI_Z), 0);
}

// When the link goes while the button is down, the window asks for the stop by itself. No link is
// left to carry it, so the command gets a row whose result says not connected, and the simulator
// receives nothing.
TEST_F(DirectControl, AJogHeldWhenTheLinkIsLostCannotStopAndItsRowSaysSo) {
    ConnectEthernetRow();
    TFormDirectControl* dc = Open();
    ASSERT_TRUE(dc);
    QTest::mousePress(dc->BtnJogForward, Qt::LeftButton);
    // The run has to arrive before the controller falls silent, otherwise there would be no jog to
    // stop.
    ASSERT_TRUE(Eventually([&] { return CountCode(CMD_PowerSTEP01_RUN_F) == 1; }));

    TSimFaults faults;
    faults.StopAnsweringAfter = 1;
    sim->SetFaults(0, faults);
    QTableWidget* table = Active(dc);
    const std::string stop = GetCommandText(CMD_PowerSTEP01_SOFT_STOP);
    EXPECT_TRUE(Eventually([&] {
        // The bottom row is the empty one, so the last command stands at the count less 2: row 1
        // of 3. A table without commands gives -1, which the next check turns away.
        const int last = table->rowCount() - 2;
        return last >= 0 && Cell(table, last, 1) == stop &&
               Cell(table, last, 5) == Lang.GetLangAddF(TextNotConnected);
    }));
    // Letting go after the loss must not get a stop through either.
    QTest::mouseRelease(dc->BtnJogForward, Qt::LeftButton);
    EXPECT_EQ(CountCode(CMD_PowerSTEP01_SOFT_STOP), 0);
}
