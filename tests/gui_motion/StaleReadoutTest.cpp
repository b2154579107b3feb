/*
 * Two GUI tests run a motor on the simulator, let its values stop being current, and check what
 * the open windows show. In the first the simulator ceases to answer, so the readout turns to
 * Lost; in the second the parameters window is opened, so it turns to Paused. Both then bring the
 * live values back. OpenRunning has to come first, since it connects the controller, stores its
 * row in FRow and gets the motor moving. Places is taken before the values go stale and compared
 * both while they are stale and after they return, so a caption or colour that pushes a control
 * aside fails the test.
 */
#include "gui_motion/MotionStation.h"

#include "base/Lang.h"
#include "base/TextNumbers.h"
#include "devices/windows/ControllerParametersWindow.h"
#include "devices/windows/ControllersListWindow.h"
#include "link/LinkManager.h"
#include "motion/windows/CommandPanel.h"
#include "motion/windows/CommandTables.h"
#include "motion/windows/ControllerStateDisplay.h"
#include "motion/windows/DirectControlWindow.h"
#include "motion/windows/LiveTrend.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// Readouts of a controller whose values stop being current, with the
// simulator over TCP and the direct control window open on it.
class StaleReadout : public TMotionStation {
protected:
    // Gives null when the window did not open, which callers must assert on. A motor that does not
    // get going is only an EXPECT, so the window is still returned and the test runs on, already
    // marked as failed.
    TFormDirectControl* OpenRunning() {
        FRow = ConnectEthernetRow();
        TFormDirectControl* dc = OpenBy(FForm->BtnDirectControl, FormDirectControl);
        if (!dc)
            return nullptr;
        Click(dc->Panel->Button(TPanelButton::ConstantMove));
        // Both the state display and the trend must have seen a speed above zero before the values
        // are frozen. Otherwise a later "0" could not be told from a readout that was wiped.
        EXPECT_TRUE(Eventually([&] {
            return dc->State->Readout().Live() &&
                   dc->State->Lamp(TLamp::MotorRun) == TLampState::On &&
                   dc->State->LblCurrentSpeed->text() != QStringLiteral("0") &&
                   !dc->Trend->Shown().empty() && dc->Trend->Shown().back().Speed > 0;
        }));
        return dc;
    }

    // Where the window's controls sit: none may move when the values stop being current.
    static std::vector<QRect> Places(TFormDirectControl* dc) {
        std::vector<QRect> places;
        // Positions are taken relative to the window, so moving the window itself makes no
        // difference. The size goes in as well, so a control that shrinks to make room is noticed
        // too.
        for (QWidget* widget : std::initializer_list<QWidget*>{
                 dc->Panel, dc->BtnJogForward, dc->BtnJogBackward, dc->Trend,
                 dc->State->PanelPowerStepStatus, dc->CbxControllers, dc->Tables})
            places.emplace_back(widget->mapTo(dc, QPoint()), widget->size());
        return places;
    }

    // The two overloads look in different places because labels are greyed through their style
    // sheet and line edits through the palette's text colour.
    static bool Greyed(const QLabel* label) {
        return label->styleSheet().contains(QStringLiteral("gray"));
    }
    static bool Greyed(const QLineEdit* edit) {
        return edit->palette().color(QPalette::Text) == QColor(Qt::gray);
    }

    // Stays -1 until OpenRunning has connected. It serves both as the link manager's row and as
    // the row in the controllers list.
    int FRow = -1;
};

TEST_F(StaleReadout, ALostLinkLeavesEveryReadoutAsLastReadWithItsAgeAndMovesNoControl) {
    TFormDirectControl* dc = OpenRunning();
    ASSERT_TRUE(dc);
    // Fetched while the link is up, because the state is asked for by identity after the link is
    // lost.
    const TControllerId id = LinkManager().ControllerOfRow(FRow);
    // The list is opened before the fault, so that the loss has to reach a window already on
    // screen.
    Click(FForm->BtnListConnected);
    ASSERT_TRUE(FormControllersList);
    const std::vector<QRect> before = Places(dc);
    EXPECT_TRUE(dc->State->PanelPowerStepStatus->isVisible());
    EXPECT_TRUE(dc->State->ReadoutCaption().isEmpty());
    EXPECT_FALSE(Greyed(dc->State->LblCurrentSpeed));

    TSimFaults faults;
    faults.StopAnsweringAfter = 1;
    sim->SetFaults(0, faults);
    ASSERT_TRUE(Eventually([&] { return dc->State->Readout().Why == TReadoutWhy::Lost; }));
    // Read only once the readout says Lost. Before that another poll could still change the
    // position of the turning motor, and the comparisons with the texts and the trend would fail.
    const auto last = LinkManager().StateOf(id);
    ASSERT_TRUE(last);

    // The state display: the values as last read, greyed, why and how old.
    EXPECT_TRUE(dc->State->PanelPowerStepStatus->isVisible());
    EXPECT_TRUE(dc->State->ReadoutCaption().startsWith(T(TextReadoutLost)));
    EXPECT_TRUE(dc->State->Readout().Known);
    EXPECT_EQ(dc->State->EditAbsolutPosition->text(), QString::number(last->AbsolutPosition));
    EXPECT_NE(dc->State->LblCurrentSpeed->text(), QStringLiteral("0")) << "the speed last read";
    EXPECT_TRUE(Greyed(dc->State->LblCurrentSpeed));
    EXPECT_TRUE(Greyed(dc->State->EditAbsolutPosition));
    EXPECT_EQ(dc->State->Lamp(TLamp::MotorRun), TLampState::On) << "as last read";
    // The age goes on.
    EXPECT_TRUE(Eventually([&] { return dc->State->Readout().Age >= 1s; }));
    // The cast drops the fraction, so an age of 1.9 s is looked for in the caption as the text for
    // 1 s.
    EXPECT_TRUE(dc->State->ReadoutCaption().contains(QString::fromStdString(
        AgeText(std::chrono::duration_cast<std::chrono::seconds>(dc->State->Readout().Age)))));

    // The trend: the same words under a picture that ends where the values were read.
    EXPECT_EQ(dc->Trend->Readout().Why, TReadoutWhy::Lost);
    EXPECT_TRUE(dc->Trend->Caption().startsWith(T(TextReadoutLost)));
    const std::size_t samples = dc->Trend->Shown().size();
    // Sampling is called by hand, so the test need not wait for the trend to do it. The unchanged
    // count shows that a lost link adds no point, and the last point still holds the position last
    // read.
    dc->Trend->SampleLinks();
    EXPECT_EQ(dc->Trend->Shown().size(), samples);
    EXPECT_EQ(dc->Trend->Shown().back().Position, last->AbsolutPosition);

    // The controllers list: the row greyed, why in its tooltip.
    ASSERT_TRUE(FormControllersList);
    const QTableWidgetItem* connection = FormControllersList->SG->item(FRow, 1);
    ASSERT_TRUE(connection);
    EXPECT_EQ(connection->foreground().color(), QColor(Qt::gray));
    EXPECT_TRUE(connection->toolTip().startsWith(T(TextReadoutLost)));

    EXPECT_EQ(Places(dc), before) << "no control moved";

    // Back: the live values, in their colours.
    sim->SetFaults(0, {});
    // The controller has to come back in its old row, since the checks below look for it in the
    // list under FRow.
    ASSERT_EQ(ConnectEthernetRow(), FRow);
    // The windows need not recover in the same moment, so the whole condition is tried again until
    // it holds in one pass. The list pointer is tested before its item is used.
    EXPECT_TRUE(Eventually([&] {
        return dc->State->Readout().Live() && dc->State->ReadoutCaption().isEmpty() &&
               !Greyed(dc->State->LblCurrentSpeed) && dc->Trend->Readout().Live() &&
               FormControllersList &&
               FormControllersList->SG->item(FRow, 1)->foreground().color() != QColor(Qt::gray);
    }));
    EXPECT_TRUE(dc->Trend->Caption().startsWith(QStringLiteral("-60 s")));
    EXPECT_EQ(Places(dc), before);
}

TEST_F(StaleReadout, WhileTheParametersWindowIsOpenBothWindowsSayThePollsArePaused) {
    TFormDirectControl* dc = OpenRunning();
    ASSERT_TRUE(dc);
    const std::vector<QRect> before = Places(dc);
    Click(dc->BtnChangeControllerParameters);
    TFormControllerParameters* parameters = FormControllerParameters;
    ASSERT_TRUE(parameters);
    // Here the link stays up and only the polling rests, so the reason must be Paused and not
    // Lost.
    EXPECT_TRUE(Eventually([&] { return dc->State->Readout().Why == TReadoutWhy::Paused; }));
    EXPECT_TRUE(parameters->LblReadout->toolTip().startsWith(T(TextReadoutPaused)));
    EXPECT_TRUE(dc->State->ReadoutCaption().startsWith(T(TextReadoutPaused)));
    EXPECT_TRUE(dc->Trend->Caption().startsWith(T(TextReadoutPaused)));

    // Long past the old blanking: the lamps as last read, greyed, never blank.
    ASSERT_TRUE(Eventually([&] { return dc->State->Readout().Age >= 6s; }, 15'000));
    // Six seconds without a new value must not turn Paused into another reason: age alone says
    // nothing about the link.
    EXPECT_TRUE(dc->State->ReadoutCaption().startsWith(T(TextReadoutPaused)));
    EXPECT_EQ(dc->State->Lamp(TLamp::MotorRun), TLampState::On);
    EXPECT_TRUE(Greyed(dc->State->LblCurrentSpeed));
    // The parameters window has lamps of its own, which grey separately from the direct control
    // window, hence the second wait.
    ASSERT_TRUE(Eventually([&] { return parameters->LampsGreyed(); }));
    EXPECT_NE(parameters->Lamp(TLamp::MotorRun), TLampState::Blank);
    EXPECT_TRUE(parameters->LblReadout->toolTip().startsWith(T(TextReadoutPaused)));
    // Nothing polled meanwhile: the trend takes no sample of values not read.
    const std::size_t samples = dc->Trend->Shown().size();
    dc->Trend->SampleLinks();
    EXPECT_EQ(dc->Trend->Shown().size(), samples);
    EXPECT_EQ(Places(dc), before);

    parameters->close();
    // The age had reached at least 6 s, so a value under 2 s proves that a new poll was answered
    // after the close, and not merely that the caption was cleared.
    EXPECT_TRUE(Eventually([&] {
        return dc->State->Readout().Live() && dc->State->Readout().Age < 2s &&
               dc->State->ReadoutCaption().isEmpty() && dc->Trend->Readout().Live();
    }));
    EXPECT_EQ(Places(dc), before);
}

} // namespace
