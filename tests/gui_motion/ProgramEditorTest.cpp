/*
 * Drives the program editor window through its buttons, tables and dialogs, and checks the result
 * in table cells, program files and the frames a simulated controller received. A table keeps one
 * empty row at its end, so a program of two commands has a row count of 3, and new rows go in
 * above that empty one. Requests to the controller are answered later, through the event loop:
 * tests wait for the row count to grow, or hold the loop back on purpose to switch tabs before an
 * answer can arrive. Tests without a controller work on the editor alone.
 */
#include "gui_motion/MotionStation.h"
#include "link/LinkManager.h"

#include "app/windows/LangWindow.h"
#include "base/Lang.h"
#include "base/TextNumbers.h"
#include "devices/windows/CmdMotorParametersWindow.h"
#include "link/EthernetConnection.h"
#include "motion/ProgramEditorEdits.h"
#include "motion/ProgramFile.h"
#include "motion/windows/CommandPanel.h"
#include "motion/windows/CommandTables.h"
#include "motion/windows/ControllerStateDisplay.h"
#include "motion/windows/DirectControlWindow.h"
#include "motion/windows/LampShape.h"
#include "motion/windows/LoadProgramWindow.h"
#include "motion/windows/MotionPreview.h"
#include "protocol/CommandCatalogue.h"
#include "protocol/CommandWord.h"
#include "ui/Buttons.h"
#include "ui/WindowOpener.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTableWidget>

namespace {

// Cells 0 to 4 of a row.
std::vector<std::string> Row(const QTableWidget* table, int row) {
    // The cells are, in order, the number or "del", the command's text in the current language,
    // the scaled value, the raw parameter and the command code. A cell without an item reads as
    // empty, so the row of a missing cell still compares.
    std::vector<std::string> cells;
    for (int column = 0; column < 5; ++column)
        cells.push_back(Cell(table, row, column));
    return cells;
}

// Leaves out the last row, the empty one. The comparison row + 1 < rowCount() also holds for a
// table without rows, where rowCount() - 1 would be -1.
std::vector<std::string> NumberCells(const QTableWidget* table) {
    std::vector<std::string> cells;
    for (int row = 0; row + 1 < table->rowCount(); ++row)
        cells.push_back(Cell(table, row, 0));
    return cells;
}

// Column 4 holds the language-independent code, so an order of rows can be checked whatever
// language is loaded. The empty last row is left out here too.
std::vector<std::string> CodeCells(const QTableWidget* table) {
    std::vector<std::string> cells;
    for (int row = 0; row + 1 < table->rowCount(); ++row)
        cells.push_back(Cell(table, row, 4));
    return cells;
}

class ProgramEditor : public TMotionStation {
protected:
    TFormLoadProgram* Open() { return OpenBy(FForm->BtnLoadControl, FormLoadProgram); }

    static QTableWidget* Active(TFormLoadProgram* lp) { return lp->Tables->ActiveTable(); }

    // A file that cannot be read gives an empty list, which then fails the caller's comparison.
    std::vector<std::string> FileLines(const std::filesystem::path& file) {
        std::error_code error;
        return ReadProgramFile(file, error).value_or(std::vector<std::string>{});
    }

    // Returns void because ASSERT_FALSE needs it. A failed assertion leaves only this helper, and
    // the test goes on after the call.
    void WriteProgramLines(const std::filesystem::path& file,
                           const std::vector<std::string>& lines) {
        ASSERT_FALSE(WriteProgramFile(file, lines));
    }
};

TEST_F(ProgramEditor, WriteReadBackAndStartOverEitherLink) {
    struct Case {
        const char* link;
        bool usb;
    };
    // The second round needs a fresh station, because its controller must be the only one and is
    // expected at registry row 0.
    for (const Case& c : {Case{"tcp", false}, Case{"pty", true}}) {
        SCOPED_TRACE(c.link);
        if (c.usb) {
            Stop();
            // A new station, without the editor's tabs of the first.
            std::filesystem::remove(FFolder / "data" / KeptTabsFileName);
            Start();
        }
        const int row = c.usb ? ConnectUsbRow() : ConnectEthernetRow();
        // With 200 steps to a unit, the 12 typed below becomes the parameter 12 * 200 = 2400,
        // while the Scaled cell keeps 12.
        SetScale(row, 200);
        // The connect window's button opens the editor too.
        Click(FormConnectNewDevice->btnLoadProgram);
        TFormLoadProgram* lp = FormLoadProgram;
        ASSERT_TRUE(lp);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(lp));
        EXPECT_EQ(lp->ControllerRow(), row);

        Type(lp->Panel->EditMoveSteps, QStringLiteral("12"));
        Click(lp->Panel->Button(TPanelButton::MoveSteps));
        Click(lp->BtnEndProg);
        QTableWidget* written = Active(lp);
        // The move, END and the empty row.
        ASSERT_EQ(written->rowCount(), 3);
        EXPECT_EQ(Row(written, 0),
                  std::vector<std::string>(
                      {"0", GetCommandText(CMD_PowerSTEP01_MOVE_F), "12", "2400", "MOVE_F"}));
        EXPECT_EQ(
            Row(written, 1),
            std::vector<std::string>({"1", GetCommandText(CMD_PowerSTEP01_END), "0", "0", "END"}));

        lp->CbxProgNum->setCurrentIndex(1);
        // Counted before the click, so that the check below asks for one new frame and not for a
        // total.
        const std::size_t writes = ReceivedFrames(CODE_CMD_POWERSTEP01_W_MEM0 + 1).size();
        Click(lp->BtnWrite);
        // The answer adds a result row at index 2, above the empty row. It has no number, as it is
        // no part of the program.
        EXPECT_TRUE(Eventually([&] { return written->rowCount() == 4; }));
        EXPECT_EQ(Row(written, 2), std::vector<std::string>(
                                       {"", (T(262) + ": Ok").toStdString(), "", "", "W_MEM1"}));
        const auto frames = ReceivedFrames(CODE_CMD_POWERSTEP01_W_MEM0 + 1);
        ASSERT_EQ(frames.size(), writes + 1);
        // The first six bytes of the frame are skipped; what follows is the program, four bytes
        // for a command, so two commands make eight.
        EXPECT_EQ(std::vector<std::uint8_t>(frames.back().begin() + 6, frames.back().end()),
                  std::vector<std::uint8_t>({0x00, 0x81, 0x25, 0x00, 0x00, 0x00, 0x00, 0x00}));

        // Read back into an empty tab: the same commands, without Scaled cells.
        lp->Tables->CreateNewTabElements();
        QTableWidget* read = Active(lp);
        Click(lp->BtnRead);
        ASSERT_TRUE(Eventually([&] { return read->rowCount() == 3; }));
        for (int r = 0; r < 2; ++r) {
            // The Scaled cell is the only one that may differ: the controller holds raw
            // parameters, not the units they were typed in.
            std::vector<std::string> expected = Row(written, r);
            expected[2].clear();
            EXPECT_EQ(Row(read, r), expected);
        }

        // Started, the controller runs it.
        const std::int32_t before = sim->Snapshot(0).Position;
        Click(lp->BtnStartProg);
        // The move is relative, so the target is counted from the position just noted.
        EXPECT_TRUE(Eventually([&] { return sim->Snapshot(0).Position == before + 2400; }));
        // The start's result row lands in the active tab, which is the one read into, not the one
        // written from.
        EXPECT_TRUE(Eventually([&] { return read->rowCount() == 4; }));
        EXPECT_EQ(Row(read, 2), std::vector<std::string>({"", (T(248) + ": Ok").toStdString(), "",
                                                          "", "START_PROGRAM_MEM1"}));
        lp->close();
    }
}

TEST_F(ProgramEditor, TheStatePanelOfAConnectedControllerLeavesTheLampsTheirRows) {
    TFormLoadProgram* lp = Open();
    ASSERT_TRUE(lp);
    ConnectEthernetRow();
    // The editor was opened before the controller connected, so its list has to be renewed for the
    // state panel to appear.
    lp->RenewControllersList();
    ASSERT_TRUE(lp->State->PanelPowerStepStatus->isVisible());
    // Showing the panel only posts layout requests. Delivered here, they give the lamps their
    // final places before these are measured.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Each row of lamps lies below the one above it.
    const auto top = [](const TLampShape* lamp) {
        // Measured in window coordinates, so lamps with different parent widgets can be compared.
        return lamp->mapTo(lamp->window(), QPoint()).y();
    };
    const TCommandPanel& panel = *lp->Panel;
    // A row's top must be at or below the bottom of the row above; equality means that they touch
    // without overlapping.
    EXPECT_GE(top(panel.ShpState[0]), top(panel.ShpSetMask[0]) + panel.ShpSetMask[0]->height());
    EXPECT_GE(top(panel.ShpGetMask[0]), top(panel.ShpState[0]) + panel.ShpState[0]->height());
    EXPECT_GE(top(panel.ShpWait[0]), top(panel.ShpGetMask[0]) + panel.ShpGetMask[0]->height());
}

TEST_F(ProgramEditor, ReadRowsAndResultsGoToTheTabTheyWereAskedFrom) {
    const int row = ConnectEthernetRow();
    // The first word is 1000 * 1024 + 80, which the editor reads back below as SET_MIN_SPEED with
    // 1000.
    const std::uint32_t program[] = {1024080, ComposeCommandWord(CMD_PowerSTEP01_END, 0)};
    // Returns only when the write was answered, so the read further down finds the program in
    // memory 2.
    ASSERT_TRUE(WriteProgram(row, 2, program));
    TFormLoadProgram* lp = Open();
    ASSERT_TRUE(lp);
    QTableWidget* first = Active(lp);
    lp->CbxProgNum->setCurrentIndex(2);
    // Without a turn of the event loop no answer can arrive before the tab switch.
    lp->ReadProgFromController();
    // The new tab becomes the active one while the read is still unanswered.
    lp->Tables->CreateNewTabElements();
    QTableWidget* second = Active(lp);
    ASSERT_NE(first, second);
    ASSERT_TRUE(Eventually([&] { return first->rowCount() == 3; }));
    EXPECT_EQ(Row(first, 0),
              std::vector<std::string>({"0", GetCommandText(CMD_PowerSTEP01_SET_MIN_SPEED), "",
                                        "1000", "SET_MIN_SPEED"}));
    EXPECT_EQ(Cell(first, 1, 4), "END");
    // Only the empty row: nothing of the answer went to the tab that was active when it came.
    EXPECT_EQ(second->rowCount(), 1);

    // A result row, too, goes to the tab of its request.
    lp->StopProgram();
    // The other way round: the stop was asked from the second tab, and the first is active when
    // its answer comes.
    lp->Tables->PageControl1->setCurrentIndex(0);
    ASSERT_TRUE(Eventually([&] { return second->rowCount() == 2; }));
    EXPECT_EQ(Cell(second, 0, 4), "STOP_PROGRAM_MEM");
    EXPECT_EQ(Cell(second, 0, 0), "");
    EXPECT_EQ(first->rowCount(), 3);

    // Reading again appends the program again, numbered on; a removed tab
    // leaves the words to the active one.
    lp->ReadProgFromController();
    lp->Tables->CreateNewTabElements();
    lp->Tables->BtnMinusClick();
    // The three rows there were and two more from the second read. Their numbers go on with 2 and
    // 3.
    ASSERT_TRUE(Eventually([&] { return Active(lp)->rowCount() == 5; }));
    EXPECT_EQ(Active(lp), first);
    EXPECT_EQ(NumberCells(first), std::vector<std::string>({"0", "1", "2", "3"}));
}

TEST_F(ProgramEditor, RequestsOfOneKindFromTwoTabsAnswerEachIntoItsOwnTab) {
    const int row = ConnectEthernetRow();
    const std::uint32_t program[] = {1024080, ComposeCommandWord(CMD_PowerSTEP01_END, 0)};
    ASSERT_TRUE(WriteProgram(row, 2, program));
    TFormLoadProgram* lp = Open();
    ASSERT_TRUE(lp);
    lp->CbxProgNum->setCurrentIndex(2);
    // The request is a pointer to a member function, so both kinds run through the same steps.
    struct Case {
        const char* kind;
        void (TFormLoadProgram::*request)();
        int rows; // the rows each answer adds
        const char* code;
    };
    for (const Case& c :
         {Case{"result", &TFormLoadProgram::StopProgram, 1, "STOP_PROGRAM_MEM"},
          Case{"read", &TFormLoadProgram::ReadProgFromController, 2, "SET_MIN_SPEED"}}) {
        SCOPED_TRACE(c.kind);
        QTableWidget* first = Active(lp);
        // The second round starts on the tab the first one left active, which already has a result
        // row. There `before` is 2, and the read must bring that tab to 2 + 2 = 4 rows and the new
        // tab to 1 + 2 = 3.
        const int before = first->rowCount();
        // Without a turn of the event loop neither answer can arrive before
        // the second request.
        (lp->*c.request)();
        lp->Tables->CreateNewTabElements();
        QTableWidget* second = Active(lp);
        ASSERT_NE(first, second);
        (lp->*c.request)();
        ASSERT_TRUE(Eventually([&] {
            return first->rowCount() == before + c.rows && second->rowCount() == 1 + c.rows;
        })) << first->rowCount()
            << " " << second->rowCount();
        // An answer's first row takes the index the empty row had, before - 1, and pushes the
        // empty one down.
        EXPECT_EQ(Cell(first, before - 1, 4), c.code);
        EXPECT_EQ(Cell(second, 0, 4), c.code);
    }
}

TEST_F(ProgramEditor, AFailingRowBlocksTheWholeWrite) {
    const int row = ConnectEthernetRow();
    // At scale 1 a typed value is the raw parameter itself, so the limits in the messages apply to
    // the number as typed.
    SetScale(row, 1);
    TFormLoadProgram* lp = Open();
    ASSERT_TRUE(lp);
    // The panel names the field and what it takes, and appends nothing.
    Type(lp->Panel->EditMoveSteps, QStringLiteral("4194304"));
    Click(lp->Panel->Button(TPanelButton::MoveSteps));
    ASSERT_TRUE(lp->Message);
    // 4194304 is one more than the largest value allowed, 4194303.
    EXPECT_EQ(lp->Message->text(), T(58) + ": 4194304: " + T(TextDataOutOfRange) + "; " +
                                       T(TextDataAllowed) + ": 0 .. 4194303");
    lp->Message->accept();
    QTableWidget* table = Active(lp);
    ASSERT_EQ(table->rowCount(), 1);

    // Rows whose data the write refuses, as a program read back from a
    // controller may hold them.
    Type(lp->Panel->EditMoveSteps, QStringLiteral("7"));
    Click(lp->Panel->Button(TPanelButton::MoveSteps));
    Click(lp->BtnEndProg);
    Type(lp->Panel->EditShortestWay, QStringLiteral("-5"));
    Click(lp->Panel->Button(TPanelButton::MoveShortestWay));
    ASSERT_EQ(table->rowCount(), 4);
    EXPECT_EQ(Cell(table, 2, 3), "-5");
    SetParam(lp, table, 0, "4194304");
    // 4194299 is 4194304 - 5, the 22-bit form of -5. GO_TO takes signed data and so refuses it in
    // this form, though -5 itself is in range.
    SetParam(lp, table, 2, "4194299");
    lp->CbxProgNum->setCurrentIndex(0);
    Click(lp->BtnWrite);
    ASSERT_TRUE(lp->Message);
    // One line for each refused row, led by its number. Row 1, the END between them, is in order
    // and not named.
    EXPECT_EQ(lp->Message->text(), "0: " + T(258) + ": MOVE_F " + T(259) +
                                       ": 4194304: " + T(TextDataOutOfRange) + "; " +
                                       T(TextDataAllowed) + ": 0 .. 4194303\n2: " + T(258) +
                                       ": GO_TO " + T(259) + ": 4194299: " + T(TextDataOutOfRange) +
                                       "; " + T(TextDataAllowed) + ": -2097152 .. 2097151");
    lp->Message->accept();
    // Two further poll cycles, and still nothing written.
    const int polls = CountCode(CMD_PowerSTEP01_STATUS_IN_EVENT);
    // Status polls serve as the clock: after two more of them, a write begun by the click would
    // have shown up among the received frames.
    ASSERT_TRUE(Received(CMD_PowerSTEP01_STATUS_IN_EVENT, polls + 2));
    EXPECT_TRUE(ReceivedFrames(CODE_CMD_POWERSTEP01_W_MEM0).empty());
    EXPECT_EQ(table->rowCount(), 4) << "no result row";

    // Marked "del", the failing rows stay out; the rest is written.
    ClickRow(table, 0);
    ClickRow(table, 2);
    // A marked row gives up its number and those after it close up, so END goes from 1 to 0.
    EXPECT_EQ(NumberCells(table), std::vector<std::string>({"del", "0", "del"}));
    Click(lp->BtnWrite);
    ASSERT_TRUE(Eventually([&] { return table->rowCount() == 5; }));
    // The result text follows the memory: 261 for memory 0, as 262 is for memory 1.
    EXPECT_EQ(Cell(table, 3, 1), (T(261) + ": Ok").toStdString());
    const auto frames = ReceivedFrames(CODE_CMD_POWERSTEP01_W_MEM0);
    ASSERT_EQ(frames.size(), 1u);
    // Six bytes before the program and four for the single command left.
    EXPECT_EQ(frames[0].size(), 6u + 4u) << "the END word alone";
}

TEST_F(ProgramEditor, DeletedAndDraggedRowsAreRenumbered) {
    TFormLoadProgram* lp = Open();
    ASSERT_TRUE(lp);
    // No controller is connected, which the editor reports as row -1.
    EXPECT_EQ(lp->ControllerRow(), -1);
    // Without a controller the panel appends unscaled values.
    Type(lp->Panel->EditMoveSteps, QStringLiteral("12"));
    Click(lp->Panel->Button(TPanelButton::MoveSteps));
    Click(lp->Panel->Button(TPanelButton::GoHome));
    Click(lp->Panel->BtnSoftStop);
    QTableWidget* table = Active(lp);
    EXPECT_EQ(Cell(table, 0, 3), "12");
    EXPECT_EQ(NumberCells(table), std::vector<std::string>({"0", "1", "2"}));

    // A click on the command cell marks the row "del", and a second click below takes the mark off
    // again.
    ClickRow(table, 1);
    EXPECT_EQ(NumberCells(table), std::vector<std::string>({"0", "del", "1"}));
    Click(lp->BtnEndProg);
    // The new END is the fourth row but gets number 2, since the marked row is not counted.
    EXPECT_EQ(Cell(table, 3, 0), "2");
    ClickRow(table, 1);
    EXPECT_EQ(NumberCells(table), std::vector<std::string>({"0", "1", "2", "3"}));
    // Counts the commands and not the empty row, which would make five.
    EXPECT_EQ(lp->RowCounter(table), 4);

    // Dropped on the empty row, the first command becomes the last; the
    // empty row stays last.
    DragRow(table, 0, table->rowCount() - 1);
    // The row is put in front of the one it is dropped on, so dropping on the empty row leaves
    // that one last.
    EXPECT_EQ(CodeCells(table),
              std::vector<std::string>({"GO_ZERO", "SOFT_STOP", "END", "MOVE_F"}));
    EXPECT_EQ(NumberCells(table), std::vector<std::string>({"0", "1", "2", "3"}));
    EXPECT_EQ(Row(table, table->rowCount() - 1), std::vector<std::string>(5));
    // Dragged upwards from 3 to 1, MOVE_F takes index 1, and SOFT_STOP and END move down by one.
    DragRow(table, 3, 1);
    EXPECT_EQ(CodeCells(table),
              std::vector<std::string>({"GO_ZERO", "MOVE_F", "SOFT_STOP", "END"}));
    EXPECT_EQ(Cell(table, 1, 0), "1");

    Click(lp->BtnClear);
    // Clearing keeps the empty row, and numbering starts again at 0.
    EXPECT_EQ(table->rowCount(), 1);
    Click(lp->BtnEndProg);
    EXPECT_EQ(Cell(table, 0, 0), "0");
}

TEST_F(ProgramEditor, SavedProgramsLoadBackAndBadLinesAreNamed) {
    TFormLoadProgram* lp = Open();
    ASSERT_TRUE(lp);
    Type(lp->Panel->EditMoveSteps, QStringLiteral("2400"));
    Click(lp->Panel->Button(TPanelButton::MoveSteps));
    Click(lp->BtnEndProg);
    QTableWidget* saved = Active(lp);
    // Marks the first END, so the file must get the second one and hold END just once.
    ClickRow(saved, 1);
    Click(lp->BtnEndProg); // the marked row is not saved

    Click(lp->BtnSave);
    ASSERT_TRUE(lp->SaveDialog1);
    const std::filesystem::path file = FFolder / "programs" / "LanProgram-1.txt";
    EXPECT_EQ(lp->SaveDialog1->selectedFiles().value(0), QString::fromStdString(file.string()));
    // QFileDialog makes accept() protected, while it is public in QDialog; the cast allows the
    // call.
    static_cast<QDialog*>(lp->SaveDialog1.data())->accept();
    EXPECT_EQ(FileLines(file), std::vector<std::string>({ProgramCommandLine("MOVE_F", "2400"),
                                                         ProgramCommandLine("END", "0")}));

    lp->Tables->CreateNewTabElements();
    QTableWidget* loaded = Active(lp);
    Click(lp->BtnLoad);
    ASSERT_TRUE(lp->OpenDialog1);
    lp->OpenDialog1->selectFile(QString::fromStdString(file.string()));
    static_cast<QDialog*>(lp->OpenDialog1.data())->accept();
    ASSERT_EQ(loaded->rowCount(), 3);
    // Without a controller there is no scale to apply, so the Scaled and Param cells are equal.
    EXPECT_EQ(Row(loaded, 0), std::vector<std::string>({"0", GetCommandText(CMD_PowerSTEP01_MOVE_F),
                                                        "2400", "2400", "MOVE_F"}));
    // The saved table's row 2 is the END that was not marked. It has number 1 there, because the
    // marked row has none, and so matches the loaded one.
    EXPECT_EQ(Row(loaded, 1), Row(saved, 2));
    EXPECT_FALSE(lp->Message) << "nothing was skipped";

    // A recorder file loads in numbered mode, its comments ignored.
    const std::filesystem::path recorder = FFolder / "recorder.txt";
    // The first line switches to numbered mode, in which a command line begins with its number.
    WriteProgramLines(recorder, {std::string(NumericalOrderTrue),
                                 "0 " + RecorderCommandText("SET_MIN_SPEED", "1000", "100"),
                                 "1 " + RecorderCommandText("MOVE_F", "2400", "12")});
    ASSERT_TRUE(lp->LoadFileIntoTable(loaded, recorder));
    // Loading appends to the tab. The file's numbers start at 0 although two commands are already
    // there, so they are not the table's numbers: the last row gets 3.
    EXPECT_EQ(CodeCells(loaded),
              std::vector<std::string>({"MOVE_F", "END", "SET_MIN_SPEED", "MOVE_F"}));
    EXPECT_EQ(Cell(loaded, 2, 3), "1000");
    EXPECT_EQ(Cell(loaded, 3, 0), "3");

    // Bad lines: the rest loads, then the message names them with their
    // reasons. A write entry of the catalogue is no command; a value that is
    // no number is no 0.
    lp->Tables->CreateNewTabElements();
    QTableWidget* bad = Active(lp);
    const std::filesystem::path typo = FFolder / "typo.txt";
    WriteProgramLines(typo, {"MOVE_F -> 1", "MOVE_SIDEWAYS -> 1", "W_MEM2 -> 7", "MOVE_F -> abc",
                             "", "numerical_order=true", "1 END -> 0", "5 END -> 0"});
    ASSERT_TRUE(lp->LoadFileIntoTable(bad, typo));
    EXPECT_EQ(CodeCells(bad), std::vector<std::string>({"MOVE_F", "END"}));
    ASSERT_TRUE(lp->Message);
    EXPECT_EQ(lp->Message->text(), T(291) + ": 4\n" + T(292) + " 2 (" + T(260) +
                                       "): MOVE_SIDEWAYS -> 1\n" + T(292) + " 3 (" + T(260) +
                                       "): W_MEM2 -> 7\n" + T(292) + " 4 (" + T(258) + ": " +
                                       T(TextDataNotWhole) + "; " + T(TextDataAllowed) +
                                       ": 0 .. 4194303): MOVE_F -> abc\n" + T(292) + " 8 (" +
                                       T(293) + ": 2): 5 END -> 0");
    lp->Message->accept();

    // A file that cannot be read or written: the system's reason.
    const std::filesystem::path missing = FFolder / "none.txt";
    EXPECT_FALSE(lp->LoadFileIntoTable(bad, missing));
    ASSERT_TRUE(lp->ErrorMessage);
    EXPECT_EQ(lp->ErrorMessage->text().toStdString(),
              missing.string() + ": " +
                  std::make_error_code(std::errc::no_such_file_or_directory).message());
    lp->ErrorMessage->accept();
    // The folders in the path do not exist, so the save fails.
    EXPECT_FALSE(lp->SaveTableToFile(bad, FFolder / "no" / "folder" / "x.txt"));
    ASSERT_TRUE(lp->ErrorMessage);
    // Only the file name and the separator are checked, as the reason after them is the system's
    // own text.
    EXPECT_TRUE(lp->ErrorMessage->text().contains(QStringLiteral("x.txt: ")));
    lp->ErrorMessage->accept();
}

TEST_F(ProgramEditor, TheSetModeDialogAppendsItsRowAndDirectControlSwitches) {
    TFormLoadProgram* lp = Open();
    ASSERT_TRUE(lp);
    Click(lp->BtnParametersCommand);
    // A QPointer turns null when the dialog is deleted, which is what the wait further down looks
    // for.
    QPointer<TFormCmdMotorParameters> dialog = FormCmdMotorParameters;
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->isModal());
    Click(dialog->BtnAddCmdMotorParameters);
    QTableWidget* table = Active(lp);
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(Row(table, 0),
              std::vector<std::string>(
                  {"0", GetCommandText(CMD_PowerSTEP01_SET_MODE), "132227", "132227", "SET_MODE"}));
    // The deletion may need a turn of the event loop, hence the wait.
    EXPECT_TRUE(Eventually([&] { return !dialog; })) << "Add closes and frees the dialog";

    Click(lp->BtnToDCMode);
    EXPECT_TRUE(FormDirectControl && FormDirectControl->isVisible());
    EXPECT_FALSE(lp->isVisible());
    // The table pointer is still valid here because the hidden editor keeps its tabs.
    EXPECT_EQ(table->rowCount(), 2) << "closing only hides";
}

TEST_F(ProgramEditor, ALanguageSwitchTranslatesTheEditorAndKeepsEveryChoice) {
    TFormLoadProgram* lp = Open();
    ASSERT_TRUE(lp);
    Click(lp->Panel->Button(TPanelButton::GoHome));
    lp->Tables->CreateNewTabElements();
    // Creating a tab also selects it, so the first one is chosen again; it holds the row whose
    // text the loop checks.
    lp->Tables->PageControl1->setCurrentIndex(0);
    lp->CbxProgNum->setCurrentIndex(2);
    EXPECT_EQ(lp->Tables->PageControl1->tabText(1), T(89) + QStringLiteral(" 1"))
        << "new tabs are named like the first";
    // Opens the language window and picks the entry as a user would. A failed assertion returns
    // from the lambda alone, not from the test.
    const auto choose = [](const char* language) {
        OpenWindow(TWindowId::Lang);
        ASSERT_TRUE(FormLang);
        FormLang->LanguageChosen(FormLang->ComboBoxLang->findText(QString::fromUtf8(language)));
        ASSERT_EQ(CommonDatas->Language, language);
    };
    // Away from English and back, so a text that is translated only once would show in the second
    // round.
    for (const char* language : {"ESP", "EN"}) {
        choose(language);
        // The expected text is looked up after the switch, so the row already in the table must
        // have been translated too.
        EXPECT_EQ(Cell(Active(lp), 0, 1), GetCommandText(CMD_PowerSTEP01_GO_ZERO));
        EXPECT_EQ(Active(lp)->horizontalHeaderItem(4)->text(), T(44));
        // The first tab keeps its unsaved mark.
        EXPECT_EQ(lp->Tables->PageControl1->tabText(0), T(89) + QStringLiteral(" 0 *"));
        EXPECT_EQ(lp->Tables->PageControl1->tabText(1), T(89) + QStringLiteral(" 1"));
        EXPECT_EQ(lp->LblHeading->text(), T(85));
        EXPECT_EQ(lp->windowTitle(), T(TextTitleProgramEditor));
        EXPECT_EQ(lp->BtnWrite->Caption(), T(87));
        EXPECT_EQ(lp->BtnParametersCommand->Caption(), T(287));
        EXPECT_EQ(lp->BtnWriteSeveral->Caption(), T(TextWriteToSeveral));
        EXPECT_EQ(lp->ChkPreview->text(), T(TextMotionPreview));
        EXPECT_EQ(lp->Preview->windowTitle(), T(TextMotionPreview));
        // The memory, the tab and the controller chosen survive the switch.
        EXPECT_EQ(lp->CbxProgNum->currentIndex(), 2) << language;
        EXPECT_EQ(lp->CbxProgNum->currentText(), T(48) + QStringLiteral(" №2"));
        EXPECT_EQ(lp->Tables->PageControl1->currentIndex(), 0);
        // A step taken back and made again shows in the language chosen now.
        Click(lp->BtnUndo);
        // Undo and redo leave the table as it was, so the next round starts from the same state.
        Click(lp->BtnRedo);
        EXPECT_EQ(Cell(Active(lp), 0, 1), GetCommandText(CMD_PowerSTEP01_GO_ZERO));
    }
}

TEST_F(ProgramEditor, AMemoryActionWithoutAMemorySaysSoAndSendsNothing) {
    ConnectEthernetRow();
    TFormLoadProgram* lp = Open();
    ASSERT_TRUE(lp);
    Click(lp->BtnEndProg);
    // Index -1 leaves the box with no memory chosen.
    lp->CbxProgNum->setCurrentIndex(-1);
    const int rows = Active(lp)->rowCount();
    for (TWhiteButton* button :
         {lp->BtnWrite, lp->BtnWriteSeveral, lp->BtnRead, lp->BtnStartProg}) {
        Click(button);
        ASSERT_TRUE(lp->Message && lp->Message->isVisible()) << button->objectName().toStdString();
        EXPECT_EQ(lp->Message->text(), T(TextChooseMemory));
        lp->Message->close();
        // The old message must be gone before the next button is clicked, or it could be taken for
        // the new one.
        EXPECT_TRUE(Eventually([&] { return !lp->Message; }));
        EXPECT_FALSE(lp->SeveralDialog);
    }
    // Chosen now, the memory is started: its answer is the only row that
    // comes, for the link answers in the order it was asked.
    lp->CbxProgNum->setCurrentIndex(0);
    Click(lp->BtnStartProg);
    // Had one of the refused clicks sent a request after all, its answer would have come before
    // this one and put another code in the row checked below.
    ASSERT_TRUE(Eventually([&] { return Active(lp)->rowCount() == rows + 1; }));
    EXPECT_EQ(Cell(Active(lp), rows - 1, 4), "START_PROGRAM_MEM0");
}

TEST_F(ProgramEditor, PanelValuesComeFromTheLPKeysAndGoBackAtExit) {
    // Written before the editor opens, so its panel can take the LP values from the file. The DC
    // value belongs to the other window and must come through unchanged.
    WriteFile("settings.txt",
              {"Program Settings:", "<LP_Pause>=250", "<LP_CycleTimes>=7", "<DC_Pause>=9"});
    TFormLoadProgram* lp = Open();
    ASSERT_TRUE(lp);
    EXPECT_EQ(lp->Panel->EditPause->text(), QStringLiteral("250"));
    EXPECT_EQ(lp->Panel->EditLoopTimesNum->text(), QStringLiteral("7"));
    EXPECT_TRUE(lp->Panel->Button(TPanelButton::SetPause)->isVisible());
    // A value changed in the panel, to be told apart in the saved file from those that were read.
    Type(lp->Panel->EditLoopCommandsNum, QStringLiteral("33"));
    CommonDatas->SaveProgramSettings = true;
    CommonDatas->SaveControlParameters = true;
    // Closing the main window writes the settings, so the file is read only afterwards.
    FForm->CloseForm2();
    const std::string saved = ReadFile("settings.txt");
    EXPECT_NE(saved.find("<LP_CycleCommands>=33"), std::string::npos) << saved;
    // Direct control was never opened in this test, and its value must still be in the file.
    EXPECT_NE(saved.find("<DC_Pause>=9"), std::string::npos) << saved;
}

} // namespace
