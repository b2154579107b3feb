#include "gui_motion/MotionStation.h"
#include "link/LinkManager.h"

#include "base/Lang.h"
#include "base/TextNumbers.h"
#include "link/ControllerLink.h"
#include "link/EthernetConnection.h"
#include "motion/DirectControlRules.h"
#include "motion/ProgramEditorRules.h"
#include "motion/windows/CommandPanel.h"
#include "motion/windows/CommandTables.h"
#include "motion/windows/DirectControlWindow.h"
#include "motion/windows/LoadProgramWindow.h"
#include "motion/windows/MotionPreview.h"
#include "protocol/PasswordBlock.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>

namespace {

// Whether the row is drawn on another colour than white.
bool Marked(QTableWidget* table, int row) {
    const QRect cell = table->visualItemRect(table->item(row, 1));
    const QImage image = table->viewport()->grab(cell).toImage();
    return image.pixelColor(2, 2) != QColor(Qt::white);
}

std::string Answer(int text, const char* answer) {
    return Lang.GetLangAddF(text) + ": " + answer;
}

class EditorPreviewAndSeveral : public TMotionStation {
protected:
    void TearDown() override {
        TMotionStation::TearDown(); // the links first, then the second controller
        if (other)
            other->Stop();
    }

    TFormLoadProgram* Open() { return OpenBy(FForm->BtnLoadControl, FormLoadProgram); }

    // A second controller on its own loopback port, connected after the
    // first; both registry rows.
    std::pair<int, int> ConnectTwo() {
        TSimServerConfig config;
        config.TcpAddress = {"127.0.0.1", 0};
        config.Controller.Password = PasswordBlock(SimPassword);
        other = std::make_unique<TSimServer>(config);
        std::string error;
        EXPECT_TRUE(other->Start(error)) << error;
        const int first = ConnectEthernetRow();
        Type(FormConnectNewDevice->EditPort, QString::number(other->Endpoints().front().Port));
        Click(FormConnectNewDevice->btnConnectNewDevice);
        EXPECT_TRUE(AttemptOver(FormConnectNewDevice));
        EXPECT_TRUE(Eventually([] { return LinkManager().RowCount() == 2; }));
        return {first, first == 0 ? 1 : 0};
    }

    // Starts memory `memory` of the controller of registry row `row`.
    static void StartMemory(int row, int memory) { Send(row, *StartProgramCommand(memory), 0); }

    static std::string Alias(int row) { return LinkManager().Row(row).value().alias; }

    // The program: MOVE_F `steps`, END.
    static void Compose(TFormLoadProgram* lp, const QString& steps) {
        Type(lp->Panel->EditMoveSteps, steps);
        Click(lp->Panel->Button(TPanelButton::MoveSteps));
        Click(lp->BtnEndProg);
    }

    // Drags a row by its number cell and drops it on row `to`.
    static void DragRow(QTableWidget* table, int from, int to) {
        const QPoint start = table->visualRect(table->model()->index(from, 0)).center();
        const QPoint end = table->visualRect(table->model()->index(to, 0)).center();
        QTest::mousePress(table->viewport(), Qt::LeftButton, {}, start);
        QTest::mouseRelease(table->viewport(), Qt::LeftButton, {}, end);
    }

    std::unique_ptr<TSimServer> other;
};

TEST_F(EditorPreviewAndSeveral, ThePreviewFollowsTheActiveTableAndMarksTheRowThatStopsTheWrite) {
    TFormLoadProgram* lp = Open();
    ASSERT_TRUE(lp);
    EXPECT_FALSE(lp->Preview->isVisible());
    Click(lp->ChkPreview);
    ASSERT_TRUE(lp->Preview->isVisible());
    EXPECT_EQ(lp->ChkPreview->text(), QString::fromStdString(Lang.GetLangAddF(TextMotionPreview)));
    // A tool window of the editor, so above it; on the screen, and not over
    // the editor's file and memory buttons.
    EXPECT_TRUE(lp->Preview->windowFlags().testFlag(Qt::Tool));
    EXPECT_EQ(lp->Preview->parentWidget(), lp);
    const QRect preview = lp->Preview->frameGeometry();
    EXPECT_TRUE(lp->screen()->availableGeometry().contains(preview));
    for (QWidget* button : std::initializer_list<QWidget*>{lp->BtnSave, lp->BtnLoad,
                                                           lp->BtnWriteSeveral, lp->BtnRead}) {
        const QRect place(button->mapToGlobal(QPoint(0, 0)), button->size());
        EXPECT_FALSE(preview.intersects(place)) << button->objectName().toStdString();
    }

    const auto ends = [&](std::int32_t position) {
        return Eventually([&] { return lp->Preview->Preview().EndPosition == position; });
    };
    Compose(lp, QStringLiteral("3000"));
    QTableWidget* table = lp->Tables->ActiveTable();
    ASSERT_TRUE(ends(3000));
    EXPECT_TRUE(lp->Preview->Preview().Finished);
    EXPECT_EQ(lp->MarkedRow(), -1);

    // A row the write refuses: the preview runs the rows above it, and the
    // row is marked in the table and named first below the plot, with the
    // memory chosen, which the table runs as, and the number of its row.
    // (The panel refuses such data; a program read back from a controller
    // may hold it.)
    lp->CbxProgNum->setCurrentIndex(2);
    Type(lp->Panel->EditMoveSteps, QStringLiteral("7"));
    Click(lp->Panel->Button(TPanelButton::MoveSteps));
    SetParam(lp, table, 2, "4194304");
    ASSERT_TRUE(Eventually([&] { return lp->MarkedRow() == 2; }));
    EXPECT_TRUE(Marked(table, 2));
    EXPECT_FALSE(Marked(table, 0));
    ASSERT_FALSE(lp->Preview->NotesText().isEmpty());
    EXPECT_TRUE(lp->Preview->NotesText().front().startsWith(
        QStringLiteral("2:2: ") + QString::fromStdString(Lang.GetLangAddF(TextWrongCommandData))))
        << lp->Preview->NotesText().front().toStdString();

    // A second such row dragged above it: the mark moves to the first one.
    Type(lp->Panel->EditShortestWay, QStringLiteral("-5"));
    Click(lp->Panel->Button(TPanelButton::MoveShortestWay));
    SetParam(lp, table, 3, "4194299");
    DragRow(table, 3, 2);
    ASSERT_EQ(Cell(table, 2, 4), "GO_TO");
    ASSERT_TRUE(Eventually([&] { return lp->MarkedRow() == 2 && Marked(table, 2); }));
    EXPECT_FALSE(Marked(table, 3));

    // Marked "del", they are no part of the program any more.
    for (int row : {2, 3})
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          table->visualItemRect(table->item(row, 1)).center());
    ASSERT_EQ(Cell(table, 3, 0), "del");
    // The clicked row shows as selected; unselected, its own colour shows.
    table->clearSelection();
    ASSERT_TRUE(Eventually([&] { return lp->MarkedRow() == -1; }));
    EXPECT_FALSE(Marked(table, 2));
    EXPECT_FALSE(Marked(table, 3));

    // Dragged above the move, END ends the program before it moves.
    DragRow(table, 1, 0);
    ASSERT_EQ(Cell(table, 0, 4), "END");
    ASSERT_TRUE(ends(0));

    // Another tab is another program; back on the first, its program again.
    lp->Tables->CreateNewTabElements();
    Compose(lp, QStringLiteral("500"));
    ASSERT_TRUE(ends(500));
    lp->Tables->PageControl1->setCurrentIndex(0);
    ASSERT_TRUE(ends(0));
    Click(lp->BtnClear);
    ASSERT_TRUE(Eventually([&] {
        const auto& notes = lp->Preview->Preview().Notes;
        return notes.size() == 1 && notes[0].Kind == TPreviewNoteKind::Empty;
    }));

    // Closing the preview's window clears the check box; hiding the editor
    // closes the preview.
    lp->Preview->close();
    EXPECT_FALSE(lp->ChkPreview->isChecked());
    Click(lp->ChkPreview);
    ASSERT_TRUE(lp->Preview->isVisible());
    lp->close();
    EXPECT_FALSE(lp->Preview->isVisible());
    EXPECT_FALSE(lp->ChkPreview->isChecked());
}

TEST_F(EditorPreviewAndSeveral, OneProgramGoesToTheSameMemoryOfTwoControllers) {
    const auto [first, second] = ConnectTwo();
    TFormLoadProgram* lp = Open();
    ASSERT_TRUE(lp);
    lp->CbxControllersChange(first);
    Compose(lp, QStringLiteral("700"));
    lp->CbxProgNum->setCurrentIndex(1);
    QTableWidget* table = lp->Tables->ActiveTable();

    Click(lp->BtnWriteSeveral);
    ASSERT_TRUE(lp->SeveralDialog);
    const auto* memory = lp->SeveralDialog->findChild<QLabel*>(QStringLiteral("SeveralMemory"));
    ASSERT_TRUE(memory) << "the dialog says which memory it writes";
    EXPECT_EQ(memory->text(), lp->CbxProgNum->itemText(1));
    QListWidget* list = lp->SeveralTargets;
    ASSERT_TRUE(list);
    ASSERT_EQ(list->count(), 2) << "the connected controllers";
    for (int i = 0; i < list->count(); ++i) {
        const int row = list->item(i)->data(Qt::UserRole).toInt();
        EXPECT_EQ(list->item(i)->text().toStdString(), Alias(row));
        EXPECT_EQ(list->item(i)->checkState(), row == first ? Qt::Checked : Qt::Unchecked)
            << "the editor's controller is checked";
        list->item(i)->setCheckState(Qt::Checked);
    }
    auto* buttons = lp->SeveralDialog->findChild<QDialogButtonBox*>();
    ASSERT_TRUE(buttons);
    Click(buttons->button(QDialogButtonBox::Ok));
    EXPECT_TRUE(Eventually([&] { return !lp->SeveralDialog; }));

    ASSERT_TRUE(Eventually([&] { return !lp->WritingToSeveral(); }, 3 * WaitMs));
    ASSERT_EQ(table->rowCount(), 5);
    std::vector<std::string> results{Cell(table, 2, 1), Cell(table, 3, 1)};
    std::sort(results.begin(), results.end());
    std::vector<std::string> expected{TargetResultText(Alias(first), first, Answer(262, "Ok")),
                                      TargetResultText(Alias(second), second, Answer(262, "Ok"))};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(results, expected);
    EXPECT_EQ(Cell(table, 2, 4), "W_MEM1");
    EXPECT_EQ(Cell(table, 3, 4), "W_MEM1");
    EXPECT_TRUE(lp->BtnWrite->isEnabled()) << "free again";

    // Both hold the program: started, both move by it.
    StartMemory(first, 1);
    StartMemory(second, 1);
    EXPECT_TRUE(Eventually([&] { return sim->Snapshot(0).Position == 700; }));
    EXPECT_TRUE(Eventually([&] { return other->Snapshot(0).Position == 700; }));
}

TEST_F(EditorPreviewAndSeveral, EveryTargetIsAnsweredWhileDirectControlSendsOnTheSameLink) {
    const auto [first, second] = ConnectTwo();
    Click(FForm->BtnDirectControl);
    TFormDirectControl* dc = FormDirectControl;
    ASSERT_TRUE(dc);
    dc->CbxControllersChange(first);
    QTableWidget* commands = dc->Tables->ActiveTable();
    TFormLoadProgram* lp = Open();
    ASSERT_TRUE(lp);
    Compose(lp, QStringLiteral("700"));
    lp->CbxProgNum->setCurrentIndex(1);
    QTableWidget* table = lp->Tables->ActiveTable();

    // Without a turn of the event loop: the write and the command both wait
    // on the first controller's link.
    ASSERT_TRUE(lp->WriteProgToTargets(SeveralTargetsOfRows({first, second})));
    dc->Panel->Press(TPanelButton::MinSpeed);
    ASSERT_TRUE(Eventually([&] { return !lp->WritingToSeveral(); }));
    ASSERT_EQ(table->rowCount(), 5);
    EXPECT_EQ(Cell(table, 2, 1), TargetResultText(Alias(first), first, Answer(262, "Ok")));
    EXPECT_EQ(Cell(table, 3, 1), TargetResultText(Alias(second), second, Answer(262, "Ok")));
    EXPECT_TRUE(Eventually([&] { return Cell(commands, 0, 5) == "Ok"; }));
    EXPECT_EQ(Cell(commands, 0, 4), "SET_MIN_SPEED");
    EXPECT_EQ(ReceivedFrames(CODE_CMD_POWERSTEP01_W_MEM0 + 1).size(), 1u);
}

TEST_F(EditorPreviewAndSeveral, AControllerThatCannotTakeItStopsNoneOfTheOthers) {
    const auto [first, second] = ConnectTwo();
    TFormLoadProgram* lp = Open();
    ASSERT_TRUE(lp);
    lp->CbxProgNum->setCurrentIndex(3);

    // A row the write refuses (as read back from a controller that holds
    // it): nothing goes to any of them.
    Type(lp->Panel->EditMoveSteps, QStringLiteral("7"));
    Click(lp->Panel->Button(TPanelButton::MoveSteps));
    QTableWidget* table = lp->Tables->ActiveTable();
    SetParam(lp, table, 0, "4194304");
    EXPECT_FALSE(lp->WriteProgToTargets(SeveralTargetsOfRows({first, second})));
    ASSERT_TRUE(lp->Message);
    lp->Message->accept();
    EXPECT_FALSE(lp->WritingToSeveral());
    EXPECT_EQ(table->rowCount(), 2) << "no result row";
    Click(lp->BtnClear);

    // The second controller goes away; asked first, it answers nothing, and
    // the first still gets the program.
    other->Stop();
    Compose(lp, QStringLiteral("250"));
    ASSERT_TRUE(lp->WriteProgToTargets(SeveralTargetsOfRows({second, first})));
    ASSERT_TRUE(Eventually([&] { return !lp->WritingToSeveral(); }, 3 * WaitMs));
    ASSERT_EQ(table->rowCount(), 5);
    const std::string failed = Cell(table, 2, 1);
    EXPECT_TRUE(failed.starts_with(Alias(second) + ": ")) << failed;
    EXPECT_FALSE(failed.ends_with(": Ok")) << failed;
    EXPECT_EQ(Cell(table, 3, 1), TargetResultText(Alias(first), first, Answer(264, "Ok")));
    EXPECT_TRUE(ReceivedFrames(CODE_CMD_POWERSTEP01_W_MEM0 + 3).size() == 1u);

    StartMemory(first, 3);
    EXPECT_TRUE(Eventually([&] { return sim->Snapshot(0).Position == 250; }));
}

} // namespace
