/*
 * Drives the program editor's window as a user would, by buttons, keys, clicks and the clipboard,
 * and checks what the table then shows. Tables are compared as snapshots of their cell text, so a
 * test can state that an edit changed exactly what it should, or nothing at all. Tests that write,
 * verify or read back first connect a controller row and wait for the result with Eventually,
 * because the answer arrives after the click returns. The later tests close and reopen the window,
 * or stop and start the whole station, to see what survives.
 */
#include "gui_motion/MotionStation.h"

#include "base/Lang.h"
#include "base/TextNumbers.h"
#include "link/Log.h"
#include "motion/ProgramEditorEdits.h"
#include "motion/ProgramFile.h"
#include "motion/windows/CommandPanel.h"
#include "motion/windows/CommandTables.h"
#include "motion/windows/LoadProgramWindow.h"
#include "protocol/CommandCatalogue.h"
#include "protocol/CommandWord.h"
#include "ui/Buttons.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>

#include <fstream>

// The program editor's verify, undo and redo, clipboard and unsaved tabs,
// offscreen against the simulator.

namespace {

// Every row above the empty one, cells 0 to 4.
std::vector<std::vector<std::string>> Rows(const QTableWidget* table) {
    std::vector<std::vector<std::string>> rows;
    // The last row is the empty one and is left out, so a table with rowCount 1 gives an empty
    // snapshot. Result rows of a write or verify are included.
    for (int row = 0; row + 1 < table->rowCount(); ++row) {
        std::vector<std::string> cells;
        for (int column = 0; column < 5; ++column)
            cells.push_back(Cell(table, row, column));
        rows.push_back(cells);
    }
    return rows;
}

// Each test fetches the editor through Open and works on the active tab's table. The window
// pointer is fetched again after a close or a restart.
class EditorEditing : public TMotionStation {
protected:
    TFormLoadProgram* Open() { return OpenBy(FForm->BtnLoadControl, FormLoadProgram); }

    // The active table changes with CreateNewTabElements and with the page shown, so a test that
    // returns to an earlier tab keeps that tab's pointer.
    static QTableWidget* Active(TFormLoadProgram* lp) { return lp->Tables->ActiveTable(); }

    static void Key(QTableWidget* table, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(table, key, modifiers);
    }

    // Appends MOVE_F `steps` through the panel.
    static void AppendMove(TFormLoadProgram* lp, const QString& steps) {
        // The panel appends to whichever tab is active, so the caller must have the wanted tab in
        // front. The value has to be in the field before the button is clicked.
        Type(lp->Panel->EditMoveSteps, steps);
        Click(lp->Panel->Button(TPanelButton::MoveSteps));
    }

    static QString Caption(TFormLoadProgram* lp, QTableWidget* table) {
        // A tab is found by its page, which is the table's direct parent. If the table were nested
        // deeper, indexOf would give -1 and the caption would come back empty.
        return lp->Tables->PageControl1->tabText(
            lp->Tables->PageControl1->indexOf(table->parentWidget()));
    }

    // Clicks a button of the question CloseForm has put up. CloseForm returns while the question
    // is still open; a call that blocked there would never let the test answer. A failed ASSERT
    // here leaves this helper, not the calling test.
    static void Answer(TFormLoadProgram* lp, QMessageBox::StandardButton button) {
        ASSERT_TRUE(lp->UnsavedQuestion);
        ASSERT_TRUE(lp->UnsavedQuestion->isVisible());
        lp->UnsavedQuestion->button(button)->click();
    }

    // The log lines written since `from`.
    static std::vector<std::string> LogSince(std::uint64_t from) {
        std::vector<std::string> lines;
        // Callers take End() as `from` before the action they watch, which keeps lines of earlier
        // actions out of the result.
        EventLog().Read(from, EventLog().End(),
                        [&](std::uint64_t, const TLogLine& line, std::string_view) {
                            lines.push_back(line.Message);
                        });
        return lines;
    }
};

// Writes a program, verifies it as equal, then alters one command directly in the controller and
// expects the next verify to name and mark that row alone.
TEST_F(EditorEditing, VerifyFindsTheOneWordChangedInTheControllersMemory) {
    const int row = ConnectEthernetRow();
    SetScale(row, 1);
    TFormLoadProgram* lp = Open();
    ASSERT_TRUE(lp);
    AppendMove(lp, QStringLiteral("2400"));
    Click(lp->BtnEndProg);
    QTableWidget* table = Active(lp);
    // The index chosen here is the memory number: WriteProgram below changes memory 1 and the
    // editor must compare with the same one.
    lp->CbxProgNum->setCurrentIndex(1);
    Click(lp->BtnWrite);
    // Four rows are MOVE_F, END, the write's result row and the empty row. Each verify adds one
    // more result row above the empty one.
    ASSERT_TRUE(Eventually([&] { return table->rowCount() == 4; }));

    Click(lp->BtnVerify);
    ASSERT_TRUE(Eventually([&] { return table->rowCount() == 5; }));
    EXPECT_EQ(Cell(table, 3, 1), "verified: 2 commands match");
    // An empty first cell is what tells a result row from a command, which has its number or "del"
    // there.
    EXPECT_EQ(Cell(table, 3, 0), "") << "a result row";
    EXPECT_TRUE(lp->VerifyMarkedRows(table).empty());

    // One word of the memory changed behind the editor's back.
    const std::uint32_t changed[] = {ComposeCommandWord(CMD_PowerSTEP01_MOVE_F, 2401),
                                     ComposeCommandWord(CMD_PowerSTEP01_END, 0)};
    ASSERT_TRUE(WriteProgram(row, 1, changed));
    Click(lp->BtnVerify);
    // The earlier result stays in the table, so the second verify's row is row 4 and the count
    // goes from 5 to 6.
    ASSERT_TRUE(Eventually([&] { return table->rowCount() == 6; }));
    EXPECT_EQ(Cell(table, 4, 1), "differs: line 0: table MOVE_F 2400, controller MOVE_F 2401");
    EXPECT_EQ(lp->VerifyMarkedRows(table), std::vector<int>{0}) << "the row is marked";
    EXPECT_EQ(table->item(0, 3)->toolTip(), "table MOVE_F 2400, controller MOVE_F 2401")
        << "the controller's value beside the table's";
    // The mark is a background brush on the value cell. Row 1 holds END, which still matches, and
    // must stay unpainted.
    EXPECT_NE(table->item(0, 3)->background().style(), Qt::NoBrush);
    EXPECT_EQ(table->item(1, 3)->background().style(), Qt::NoBrush);
}

// With the box ticked, one click on write yields two result rows, and a write to several targets
// yields the same pair with the target's name in front.
TEST_F(EditorEditing, VerifyAfterWriteFollowsEveryWriteWithItsOwnRow) {
    const int row = ConnectEthernetRow();
    SetScale(row, 1);
    TFormLoadProgram* lp = Open();
    ASSERT_TRUE(lp);
    AppendMove(lp, QStringLiteral("12"));
    Click(lp->BtnEndProg);
    QTableWidget* table = Active(lp);
    lp->CbxProgNum->setCurrentIndex(2);
    lp->ChkVerifyAfterWrite->setChecked(true);
    EXPECT_TRUE(CommonDatas->VerifyAfterWrite) << "kept as a setting of its own";
    Click(lp->BtnWrite);
    // MOVE_F and END are rows 0 and 1, the write's result is row 2, the verify's is row 3, and the
    // empty row makes five.
    ASSERT_TRUE(Eventually([&] { return table->rowCount() == 5; }));
    EXPECT_EQ(Cell(table, 2, 4), "W_MEM2");
    EXPECT_EQ(Cell(table, 3, 1), "verified: 2 commands match");

    // A write to several: each controller its write's row, then its verify's.
    ASSERT_TRUE(lp->WriteProgToTargets(SeveralTargetsOfRows({row})));
    // Two more rows bring the count to 7. The run must also report itself finished, since the rows
    // alone do not show that.
    ASSERT_TRUE(Eventually([&] { return table->rowCount() == 7 && !lp->WritingToSeveral(); }));
    const std::string name = TargetName(SeveralTargetsOfRows({row}).front().Alias, row);
    // Finding the name at position 0 checks the prefix and leaves the rest of the write's message
    // open.
    EXPECT_EQ(Cell(table, 4, 1).rfind(name + ": ", 0), 0U) << Cell(table, 4, 1);
    EXPECT_EQ(Cell(table, 4, 4), "W_MEM2");
    EXPECT_EQ(Cell(table, 5, 1), name + ": verified: 2 commands match");
}

// Makes twelve different changes, keeps a snapshot after each, then walks the snapshots backwards
// with undo and forwards with redo. It relies on each change being one undo step.
TEST_F(EditorEditing, UndoAndRedoGoBackAndForthOverEveryKindOfChange) {
    const int row = ConnectEthernetRow();
    SetScale(row, 1);
    const std::uint32_t program[] = {ComposeCommandWord(CMD_PowerSTEP01_MOVE_R, 5),
                                     ComposeCommandWord(CMD_PowerSTEP01_END, 0)};
    ASSERT_TRUE(WriteProgram(row, 3, program));
    const std::filesystem::path file = FFolder / "programs-load.txt";
    // The result is true on failure, hence ASSERT_FALSE: the load step below needs this file.
    ASSERT_FALSE(WriteProgramFile(file, {"SET_WAIT -> 7", "END -> 0"}));
    TFormLoadProgram* lp = Open();
    ASSERT_TRUE(lp);
    lp->CbxProgNum->setCurrentIndex(3);
    QTableWidget* table = Active(lp);

    // states[0] is the table before any change and states[i] the table after step i. Both loops
    // below depend on this numbering.
    std::vector<std::vector<std::vector<std::string>>> states{Rows(table)};
    const auto step = [&](const char* what, const std::function<void()>& change) {
        SCOPED_TRACE(what);
        change();
        // A step that left the table as it was would make two neighbouring snapshots equal, and
        // the walk back could not tell a missing undo from a working one.
        ASSERT_NE(Rows(table), states.back()) << what << " changed nothing";
        states.push_back(Rows(table));
    };
    step("append", [&] { AppendMove(lp, QStringLiteral("1")); });
    step("append", [&] { AppendMove(lp, QStringLiteral("2")); });
    step("append", [&] { AppendMove(lp, QStringLiteral("3")); });
    step("del", [&] { ClickRow(table, 1); });
    step("drag", [&] { DragRow(table, 2, 0); });
    step("move", [&] {
        lp->SelectRows(table, {0});
        Key(table, Qt::Key_Down, Qt::ControlModifier);
    });
    step("delete key", [&] {
        lp->SelectRows(table, {0});
        Key(table, Qt::Key_Delete);
    });
    step("clear", [&] { Click(lp->BtnClear); });
    step("load", [&] { ASSERT_TRUE(lp->LoadFileIntoTable(table, file)); });
    step("paste", [&] {
        // A selected row would decide where the paste goes in, so the selection is cleared first.
        table->clearSelection();
        ASSERT_TRUE(lp->PasteText(table, "HARD_HI_Z -> 0\n"));
    });
    step("read back", [&] {
        // The count is taken before the click, and the wait is inside the step, so the snapshot is
        // taken once the read has ended. Two rows more match the two commands put into memory 3
        // above.
        const int before = table->rowCount();
        Click(lp->BtnRead);
        ASSERT_TRUE(Eventually([&] { return table->rowCount() == before + 2; }));
    });
    step("cut", [&] {
        lp->SelectRows(table, {0});
        Key(table, Qt::Key_X, Qt::ControlModifier);
    });

    // Back to the start, one step at a time, by the key and by the button.
    for (std::size_t i = states.size() - 1; i > 0; --i) {
        SCOPED_TRACE(i);
        if (i % 2)
            Key(table, Qt::Key_Z, Qt::ControlModifier);
        else
            Click(lp->BtnUndo);
        ASSERT_EQ(Rows(table), states[i - 1]);
    }
    // One undo too many must change nothing, and must also leave the redo steps intact for the
    // next loop.
    Key(table, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Rows(table), states.front()) << "nothing more to undo";

    // And forth again.
    for (std::size_t i = 1; i < states.size(); ++i) {
        SCOPED_TRACE(i);
        if (i % 3 == 0)
            Key(table, Qt::Key_Y, Qt::ControlModifier);
        else if (i % 3 == 1)
            Key(table, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        else
            Click(lp->BtnRedo);
        ASSERT_EQ(Rows(table), states[i]);
    }

    // The next append is numbered on from what the table shows.
    const std::size_t before = Rows(table).size();
    AppendMove(lp, QStringLiteral("9"));
    // Numbers start at 0 and skip result rows and rows marked "del", so the count of live commands
    // is the number the new row must get.
    int commands = 0;
    for (const auto& cells : states.back())
        if (!cells[0].empty() && cells[0] != "del")
            ++commands;
    EXPECT_EQ(Cell(table, static_cast<int>(before), 0), std::to_string(commands));

    // Each tab has its own steps, at least 100 of them.
    lp->Tables->CreateNewTabElements();
    QTableWidget* other = Active(lp);
    Key(other, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(other->rowCount(), 1) << "the new tab has nothing to undo";
    // All 105 steps must come back. A history cut off at 100 would leave five END rows standing.
    for (int i = 0; i < 105; ++i)
        Click(lp->BtnEndProg);
    for (int i = 0; i < 105; ++i)
        Click(lp->BtnUndo);
    EXPECT_EQ(other->rowCount(), 1);
    // The undo button acts on the tab in front. Back on the first tab it takes off the append of
    // 9, untouched by everything undone in the other tab.
    lp->Tables->PageControl1->setCurrentWidget(table->parentWidget());
    Click(lp->BtnUndo);
    EXPECT_EQ(Rows(table), states.back());
}

// Follows four rows through selection, copy, paste into an empty tab, paste within a tab and cut,
// then pastes text written in another style.
TEST_F(EditorEditing, RowsCopiedFromOneTabPasteIntoAnotherAsTheyWere) {
    TFormLoadProgram* lp = Open();
    ASSERT_TRUE(lp);
    QTableWidget* first = Active(lp);
    AppendMove(lp, QStringLiteral("100"));
    Type(lp->Panel->EditShortestWay, QStringLiteral("-5"));
    Click(lp->Panel->Button(TPanelButton::MoveShortestWay));
    AppendMove(lp, QStringLiteral("300"));
    Click(lp->BtnEndProg);
    const auto original = Rows(first);

    // Click, Shift and Ctrl select; only the plain click toggles "del".
    ClickRow(first, 0);
    EXPECT_EQ(Cell(first, 0, 0), "del");
    // The second plain click takes "del" off again and leaves row 0 as the start of the range the
    // Shift click extends to row 3.
    ClickRow(first, 0);
    EXPECT_EQ(Rows(first), original);
    ClickRow(first, 3, Qt::ShiftModifier);
    EXPECT_EQ(lp->SelectedRows(first), (std::set<int>{0, 1, 2, 3}));
    ClickRow(first, 2, Qt::ControlModifier);
    EXPECT_EQ(lp->SelectedRows(first), (std::set<int>{0, 1, 3}));
    // Puts row 2 back into the selection, so that the copy below takes all four rows.
    ClickRow(first, 2, Qt::ControlModifier);
    EXPECT_EQ(Rows(first), original) << "Shift and Ctrl clicks only select";

    Key(first, Qt::Key_C, Qt::ControlModifier);
    const QString copied = QGuiApplication::clipboard()->text();
    std::vector<TProgramRow> programRows;
    // Cells 0, 3 and 4 are the number or "del", the value and the command name, which is what the
    // line writer needs to build the expected text.
    for (const auto& cells : original)
        programRows.push_back({cells[0], cells[3], cells[4]});
    std::string lines;
    for (const std::string& line : EditorProgramLines(programRows))
        lines += line + "\n";
    EXPECT_EQ(copied.toStdString(), lines) << "lines of the program file";

    lp->Tables->CreateNewTabElements();
    QTableWidget* second = Active(lp);
    ASSERT_NE(first, second);
    Key(second, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Rows(second), original);

    // Pasted within a tab, before the first row selected.
    lp->SelectRows(second, {1});
    Key(second, Qt::Key_V, Qt::ControlModifier);
    // Four rows plus four pasted before row 1: the copies are rows 1 to 4, the old GO_TO moves
    // from row 1 to row 5, and END ends up as row 7.
    ASSERT_EQ(Rows(second).size(), 8U);
    EXPECT_EQ(Cell(second, 1, 4), "MOVE_F");
    EXPECT_EQ(Cell(second, 5, 4), "GO_TO");
    EXPECT_EQ(Cell(second, 7, 0), "7") << "renumbered";

    // Cut takes the rows out and leaves them on the clipboard.
    lp->SelectRows(second, {1, 2, 3, 4});
    Key(second, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(Rows(second), original);
    // The cut rows were numbered 1 to 4 here and 0 to 3 in the first tab. Equal text shows that a
    // row's number in the table does not go into the clipboard.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), copied);

    // From a text editor: CR LF, a numbering line, comments.
    lp->Tables->CreateNewTabElements();
    QTableWidget* third = Active(lp);
    QGuiApplication::clipboard()->setText(
        QStringLiteral("numerical_order=true\r\n0 MOVE_F -> 100   //first\r\n1 END -> 0\r\n"));
    Key(third, Qt::Key_V, Qt::ControlModifier);
    // Three lines give two rows, because the numbering line is a setting and no command. Neither
    // the comment nor the carriage return may end up in a cell.
    ASSERT_EQ(Rows(third).size(), 2U);
    EXPECT_EQ(Cell(third, 0, 3), "100");
    EXPECT_EQ(Cell(third, 1, 4), "END");
}

TEST_F(EditorEditing, TheSelectionShowsAndTheContextMenuEditsIt) {
    TFormLoadProgram* lp = Open();
    ASSERT_TRUE(lp);
    QTableWidget* table = Active(lp);
    EXPECT_FALSE(lp->BtnUndo->isEnabled()) << "nothing to undo yet";
    EXPECT_FALSE(lp->BtnRedo->isEnabled());
    for (const char* steps : {"1", "2", "3"})
        AppendMove(lp, QString::fromLatin1(steps));
    EXPECT_TRUE(lp->BtnUndo->isEnabled());
    EXPECT_EQ(lp->BtnUndo->toolTip(), T(TextUndo) + ": " + T(TextStepAppend));

    // Rows chosen with Shift and Ctrl are painted as selected.
    ClickRow(table, 0, Qt::ShiftModifier);
    ClickRow(table, 2, Qt::ControlModifier);
    ASSERT_EQ(lp->SelectedRows(table), (std::set<int>{0, 2}));
    const QImage shown = table->viewport()->grab().toImage();
    const auto colour = [&](int row) {
        // visualItemRect is in viewport coordinates and the picture is of the viewport, so the two
        // match at a pixel ratio of 1. The point is two pixels inside the cell's corner.
        return shown.pixelColor(table->visualItemRect(table->item(row, 3)).topLeft() +
                                QPoint(2, 2));
    };
    const QColor highlight = table->palette().color(QPalette::Highlight);
    EXPECT_EQ(colour(0), highlight);
    EXPECT_EQ(colour(2), highlight);
    EXPECT_NE(colour(1), highlight);

    // The context menu holds the clipboard and Delete.
    EXPECT_EQ(table->contextMenuPolicy(), Qt::ActionsContextMenu);
    EXPECT_EQ(table->actions(),
              (QList<QAction*>{lp->ActCopy, lp->ActCut, lp->ActPaste, lp->ActDelete}));
    // Delete and the cut after it both work on rows 0 and 2, since marking rows keeps them
    // selected. What remains is the row with value 2.
    lp->ActDelete->trigger();
    EXPECT_EQ(Cell(table, 0, 0), "del");
    EXPECT_EQ(Cell(table, 2, 0), "del");
    EXPECT_EQ(lp->BtnUndo->toolTip(), T(TextUndo) + ": " + T(TextStepMarkDeleted));
    lp->ActCut->trigger();
    ASSERT_EQ(Rows(table).size(), 1U);
    EXPECT_EQ(Cell(table, 0, 3), "2");
    lp->SelectRows(table, {0});
    lp->ActCopy->trigger();
    lp->ActPaste->trigger();
    EXPECT_EQ(Rows(table).size(), 2U);
    EXPECT_EQ(lp->BtnUndo->toolTip(), T(TextUndo) + ": " + T(TextPaste));

    Click(lp->BtnUndo);
    EXPECT_TRUE(lp->BtnRedo->isEnabled());
    // An undone step keeps its name: the paste moves from the undo button's tooltip to the redo
    // button's.
    EXPECT_EQ(lp->BtnRedo->toolTip(), T(TextRedo) + ": " + T(TextPaste));
    Click(lp->BtnRedo);
    EXPECT_FALSE(lp->BtnRedo->isEnabled()) << "nothing more to redo";
}

// The clipboard has valid lines before and after the bad one, so a paste that took what it could
// would show up as extra rows.
TEST_F(EditorEditing, APasteWithOneBadLinePastesNothing) {
    TFormLoadProgram* lp = Open();
    ASSERT_TRUE(lp);
    QTableWidget* table = Active(lp);
    AppendMove(lp, QStringLiteral("10"));
    const auto before = Rows(table);
    QGuiApplication::clipboard()->setText(
        QStringLiteral("MOVE_F -> 1\nNO_SUCH_CODE -> 2\nEND -> 0\n"));
    Key(table, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Rows(table), before);
    ASSERT_TRUE(lp->Message);
    // The message gives the number of skipped lines, then each with its position counted from one:
    // the bad line is the second, hence "2".
    EXPECT_EQ(lp->Message->text(), T(TextNothingPasted) + "\n" + T(TextLinesSkipped) + ": 1\n" +
                                       T(TextLine) + " 2 (" + T(TextWrongCommand) +
                                       "): NO_SUCH_CODE -> 2")
        << "named as the loader names a skipped line";
    lp->Message->accept();
    Key(table, Qt::Key_Z, Qt::ControlModifier);
    // A single undo empties the table by taking off the append of 10. Had the refused paste left a
    // step, that row would still be there.
    EXPECT_EQ(Rows(table).size(), 0U) << "the refused paste was no step";
}

TEST_F(EditorEditing, DeleteMarksTheSelectionAndCtrlArrowsMoveIt) {
    TFormLoadProgram* lp = Open();
    ASSERT_TRUE(lp);
    QTableWidget* table = Active(lp);
    for (const char* steps : {"1", "2", "3", "4"})
        AppendMove(lp, QString::fromLatin1(steps));
    lp->SelectRows(table, {1, 2});
    Key(table, Qt::Key_Delete);
    EXPECT_EQ(Cell(table, 1, 0), "del");
    EXPECT_EQ(Cell(table, 2, 0), "del");
    // Marked rows carry no number, so the values 1 and 4 are now commands 0 and 1.
    EXPECT_EQ(Cell(table, 3, 0), "1");
    // The selected block moves as one: values 1, 2, 3, 4 become 2, 3, 1, 4, and the selection
    // moves along to rows 0 and 1 so the next key press moves the same rows.
    Key(table, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(Cell(table, 0, 3), "2");
    EXPECT_EQ(Cell(table, 1, 3), "3");
    EXPECT_EQ(Cell(table, 2, 3), "1");
    EXPECT_EQ(lp->SelectedRows(table), (std::set<int>{0, 1}));
    Key(table, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(Cell(table, 0, 3), "2") << "the first row goes no higher";
    // Two steps down turn 2, 3, 1, 4 into 1, 2, 3, 4 and then 1, 4, 2, 3. The unmarked rows now
    // come first and are numbered 0 and 1.
    Key(table, Qt::Key_Down, Qt::ControlModifier);
    Key(table, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(Cell(table, 0, 3), "1");
    EXPECT_EQ(Cell(table, 1, 3), "4");
    EXPECT_EQ(Cell(table, 2, 3), "2");
    EXPECT_EQ(Cell(table, 0, 0), "0");
    EXPECT_EQ(Cell(table, 1, 0), "1");
}

// Follows the " *" in a tab's caption through edit, undo, redo, save and load, and checks that
// closing asks whenever a tab has it.
TEST_F(EditorEditing, ChangedTabsAreMarkedAndClosingAsksToSaveThem) {
    TFormLoadProgram* lp = Open();
    ASSERT_TRUE(lp);
    QTableWidget* table = Active(lp);
    const QString clean = Caption(lp, table);
    lp->CloseForm();
    EXPECT_FALSE(lp->UnsavedQuestion) << "nothing to ask about";
    EXPECT_FALSE(lp->isVisible());
    // The tabs outlive the closed window: `table` is used on after each reopening without being
    // fetched again.
    lp = Open();

    AppendMove(lp, QStringLiteral("10"));
    EXPECT_EQ(Caption(lp, table), clean + " *");
    Key(table, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Caption(lp, table), clean) << "undone, nothing is unsaved";
    Key(table, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(Caption(lp, table), clean + " *");

    // Cancel keeps the editor; "Do not save" closes it, the tab still marked.
    lp->CloseForm();
    Answer(lp, QMessageBox::Cancel);
    EXPECT_TRUE(lp->isVisible());
    lp->CloseForm();
    EXPECT_TRUE(lp->UnsavedQuestion->text().contains(clean));
    Answer(lp, QMessageBox::Discard);
    EXPECT_FALSE(lp->isVisible());
    lp = Open();
    EXPECT_EQ(Caption(lp, table), clean + " *");

    // Saved, the mark goes; a change and Save writes the file it has.
    const std::filesystem::path file = FFolder / "saved.txt";
    // Saving ties the file to the tab. The Save answer below therefore writes to this file without
    // asking for a name.
    ASSERT_TRUE(lp->SaveTableToFile(table, file));
    EXPECT_EQ(Caption(lp, table), clean);
    Click(lp->BtnEndProg);
    EXPECT_EQ(Caption(lp, table), clean + " *");
    lp->CloseForm();
    Answer(lp, QMessageBox::Save);
    EXPECT_FALSE(lp->isVisible());
    std::error_code error;
    // MOVE_F and END make two lines. A failed read becomes an empty list, so the check fails with
    // a size of 0 instead of throwing.
    EXPECT_EQ(ReadProgramFile(file, error).value_or(std::vector<std::string>{}).size(), 2U);
    lp = Open();
    EXPECT_EQ(Caption(lp, table), clean);

    // A loaded tab is not marked; a read-back one neither.
    lp->Tables->CreateNewTabElements();
    QTableWidget* loaded = Active(lp);
    ASSERT_TRUE(lp->LoadFileIntoTable(loaded, file));
    EXPECT_FALSE(Caption(lp, loaded).endsWith(QStringLiteral(" *")));

    // The station asks too, and closes once answered.
    Click(lp->BtnEndProg);
    ASSERT_TRUE(Caption(lp, loaded).endsWith(QStringLiteral(" *")));
    WriteFile("settings.txt", {"Program Settings:", "<SAVE_PROG_PARAM>=1", "<LANG>=EN"});
    // The station's close is held up by the editor's question: it stays visible until the answer,
    // and Discard then lets it close without another call.
    FForm->CloseForm();
    ASSERT_TRUE(lp->UnsavedQuestion);
    EXPECT_TRUE(FForm->isVisible());
    Answer(lp, QMessageBox::Discard);
    EXPECT_FALSE(FForm->isVisible());
}

// Stops and starts the station twice: first with the tabs it kept itself, then with a broken file
// in their place.
TEST_F(EditorEditing, TheTabsAreKeptAcrossARestartAndADamagedFileStopsNothing) {
    TFormLoadProgram* lp = Open();
    ASSERT_TRUE(lp);
    AppendMove(lp, QStringLiteral("10"));
    Click(lp->BtnEndProg);
    const auto first = Rows(Active(lp));
    lp->Tables->CreateNewTabElements();
    lp->Tables->CreateNewTabElements();
    lp->Tables->BtnMinusClick(); // removes "List 2", the first tab becomes active
    lp->Tables->PageControl1->setCurrentIndex(1);
    AppendMove(lp, QStringLiteral("20"));
    const auto second = Rows(Active(lp));
    // Taken after the append, so the caption includes the " *" that must still be there after the
    // restart.
    const QString secondCaption = lp->Tables->PageControl1->tabText(1);
    lp->CbxProgNum->setCurrentIndex(2);
    Stop();
    ASSERT_TRUE(std::filesystem::exists(FFolder / "data" / KeptTabsFileName));

    Start();
    lp = Open();
    ASSERT_TRUE(lp);
    ASSERT_EQ(lp->Tables->PageControl1->count(), 2);
    // Table(1) is the first tab's table while tabText(1) is the second tab's caption: the two
    // calls do not number the tabs alike.
    EXPECT_EQ(Rows(lp->Tables->Table(1)), first);
    EXPECT_EQ(lp->Tables->PageControl1->tabText(1), secondCaption);
    EXPECT_EQ(Rows(Active(lp)), second) << "the active tab too";
    EXPECT_EQ(lp->CbxProgNum->currentIndex(), 2);
    EXPECT_TRUE(secondCaption.endsWith(QStringLiteral(" *"))) << "still unsaved";
    // Without kept steps this undo has nothing to act on, although the tab is still marked as
    // unsaved.
    Key(Active(lp), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Rows(Active(lp)), second) << "the undo steps are not kept";
    Stop();

    {
        // Opening for output empties the kept file first, and binary mode writes the CR LF as
        // given. The block closes the stream, so the text is on disk before Start reads it.
        std::ofstream damaged(FFolder / "data" / KeptTabsFileName, std::ios::binary);
        damaged << "xqj-program editor tabs 1\r\nmemory\t1\r\ntab\t0\t0\t\r\nrow\tbroken";
    }
    // Taken before Start, because the damage is reported while the station starts or the editor
    // opens.
    const std::uint64_t from = EventLog().End();
    Start();
    lp = Open();
    ASSERT_TRUE(lp);
    // Nothing of the damaged file is taken over, not even its readable lines: the editor comes up
    // with one empty tab.
    EXPECT_EQ(lp->Tables->PageControl1->count(), 1);
    EXPECT_EQ(Rows(Active(lp)).size(), 0U);
    const auto log = LogSince(from);
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& line) {
        // Position 0 means the line begins with the message; whatever follows it is not checked.
        return line.rfind(Lang.GetLangAddF(TextKeptTabsDamaged), 0) == 0;
    })) << "reported in the log";
}

} // namespace
