/*
 * Drives the trend of the direct control window against a simulator on loopback TCP. The fixture
 * connects a controller first and then opens the window, so the trend has something to sample from
 * the start. Samples arrive through the event loop into a store with one buffer per controller,
 * and the window shows one of these buffers, or a frozen picture while paused. The tests therefore
 * wait with Eventually for a sample, then compare the store, the shown buffer and the paint
 * counter with each other.
 */
#include "gui_motion/MotionStation.h"

#include "base/Lang.h"
#include "base/TextNumbers.h"
#include "core/CommonDatas.h"
#include "link/ControllerLink.h"
#include "link/EthernetConnection.h"
#include "link/LinkManager.h"
#include "motion/windows/CommandPanel.h"
#include "motion/windows/DirectControlWindow.h"
#include "motion/windows/LiveTrend.h"
#include "protocol/PasswordBlock.h"
#include "ui/Buttons.h"

#include <QRadioButton>
#include <QToolButton>

namespace {

// The direct control window's trend with the simulator connected over TCP.
class LiveTrend : public TMotionStation {
protected:
    // Connects before it opens the window and keeps the registry row in FRow for the test. A
    // failed connection is only recorded here, so the window is still opened and returned.
    TFormDirectControl* OpenWithController() {
        FRow = ConnectedRow(OpenConnectWindow());
        EXPECT_GE(FRow, 0);
        return OpenBy(FForm->BtnDirectControl, FormDirectControl);
    }

    // Whether the trend's newest sample has the motor running past `position`.
    static bool MovingBeyond(const TTrendBuffer& trend, std::int32_t position) {
        // The check for an empty buffer must come first, since back() needs a sample. A motor that
        // stands beyond `position` does not count.
        return !trend.empty() && trend.back().Speed > 0 && trend.back().Position > position;
    }

    // Stays -1 until OpenWithController has run.
    int FRow = -1;
};

TEST_F(LiveTrend, AMovingMotorShowsUpAndPauseFreezesThePicture) {
    TFormDirectControl* dc = OpenWithController();
    ASSERT_TRUE(dc);
    TLiveTrend* trend = dc->Trend;
    EXPECT_TRUE(trend->isVisible());
    EXPECT_EQ(trend->Controller(), LinkManager().ControllerOfRow(FRow));
    // The standing motor is sampled too: the time axis goes on.
    ASSERT_TRUE(Eventually([&] { return !trend->Shown().empty(); }));
    EXPECT_EQ(trend->Shown().back().Speed, 0);
    // The legend gives the value now, whatever range the axis spans.
    const auto text = [](int index) { return QString::fromStdString(Lang.GetLangAddF(index)); };
    EXPECT_EQ(trend->SpeedLegend(), text(TextCurrentSpeed) + QStringLiteral(" 0"));

    Click(dc->Panel->Button(TPanelButton::ConstantMove));
    ASSERT_TRUE(Eventually([&] { return MovingBeyond(trend->Shown(), 0); }));
    const std::int32_t before = trend->Shown().back().Position;
    // The position must pass the one just noted, so the loop below has samples of the running
    // motor to compare and not just those of the standing one.
    ASSERT_TRUE(Eventually([&] { return MovingBeyond(trend->Shown(), before); }));
    // Samples come in time order, the position rising while the motor runs.
    const std::vector<TTrendSample> live = trend->Shown().Samples();
    for (std::size_t i = 1; i < live.size(); ++i) {
        // Time must rise strictly, while two neighbouring samples may hold the same position.
        EXPECT_GT(live[i].Ms, live[i - 1].Ms);
        EXPECT_GE(live[i].Position, live[i - 1].Position);
    }
    ASSERT_TRUE(Eventually([&] { return trend->Paints() > 0; }));

    Click(trend->BtnTrendPause);
    ASSERT_TRUE(trend->Paused());
    // A copy by value, so the later comparison is with the picture at the moment of the pause.
    const std::vector<TTrendSample> frozen = trend->Shown().Samples();
    const std::int32_t frozenAt = frozen.back().Position;
    EXPECT_EQ(trend->PositionLegend(),
              text(TextCurrentPosition) + QLatin1Char(' ') + QString::number(frozenAt));
    // The sampling goes on behind the frozen picture.
    ASSERT_TRUE(Eventually([&] {
        // Asks the store and not Shown(), which stands still during the pause.
        return MovingBeyond(trend->Store().Trend(LinkManager().ControllerOfRow(FRow)), frozenAt);
    }));
    EXPECT_EQ(trend->Shown().Samples(), frozen);

    Click(trend->BtnTrendPause);
    EXPECT_FALSE(trend->Paused());
    // Checked without waiting: the release itself must bring up the samples stored meanwhile.
    EXPECT_TRUE(MovingBeyond(trend->Shown(), frozenAt));
}

TEST_F(LiveTrend, AHiddenTrendKeepsSamplingButPaintsNothing) {
    TFormDirectControl* dc = OpenWithController();
    ASSERT_TRUE(dc);
    TLiveTrend* trend = dc->Trend;
    Click(dc->Panel->Button(TPanelButton::ConstantMove));
    ASSERT_TRUE(Eventually([&] { return MovingBeyond(trend->Shown(), 0) && trend->Paints() > 0; }));

    dc->close();
    ASSERT_FALSE(trend->isVisible());
    const std::uint64_t paints = trend->Paints();
    // Samples from well after the repaint timer would have fired.
    const std::int64_t hiddenAt = TrendNowMs();
    ASSERT_TRUE(Eventually(
        [&] { return trend->Shown().back().Ms > hiddenAt + 3 * TLiveTrend::RepaintMs; }));
    // At least three repaint periods lie between the close and the newest sample, so a timer still
    // painting would have raised the counter.
    EXPECT_EQ(trend->Paints(), paints);
}

TEST_F(LiveTrend, TheScaledAxisCountsInTheSelectedControllersUnits) {
    TFormDirectControl* dc = OpenWithController();
    ASSERT_TRUE(dc);
    TLiveTrend* trend = dc->Trend;
    // Rename sets alias and scale together, so the present alias is handed back. With 200 steps to
    // a unit, 2400 steps read as 2400 / 200 = 12.
    LinkManager().Rename(FRow, LinkManager().Row(FRow)->alias, 200);
    EXPECT_EQ(trend->AxisValue(2400), 2400);
    Click(trend->RBtnTrendScaled);
    EXPECT_EQ(trend->AxisValue(2400), 12);
    Click(trend->RBtnTrendSteps);
    EXPECT_EQ(trend->AxisValue(2400), 2400);
}

TEST_F(LiveTrend, EveryControllerIsSampledSoANewlySelectedOneShowsItsMinuteAtOnce) {
    TSimServerConfig config;
    // Port 0 lets the system pick a free port, which is read back from Endpoints() after the
    // start.
    config.TcpAddress = {"127.0.0.1", 0};
    config.Controller.Password = PasswordBlock(SimPassword);
    TSimServer other(config);
    std::string error;
    ASSERT_TRUE(other.Start(error)) << error;

    const int first = ConnectedRow(OpenConnectWindow());
    ASSERT_GE(first, 0);
    Type(FormConnectNewDevice->EditPort, QString::number(other.Endpoints().front().Port));
    Click(FormConnectNewDevice->btnConnectNewDevice);
    ASSERT_TRUE(AttemptOver(FormConnectNewDevice));
    ASSERT_TRUE(Eventually([] { return LinkManager().RowCount() == 2; }));
    // The new controller may take either place in the registry, so its row is the one of 0 and 1
    // that the first does not hold.
    const int second = first == 0 ? 1 : 0;
    Click(FForm->BtnDirectControl);
    TFormDirectControl* dc = FormDirectControl;
    ASSERT_TRUE(dc);
    dc->CbxControllersChange(second);
    TLiveTrend* trend = dc->Trend;
    ASSERT_EQ(trend->Controller(), LinkManager().ControllerOfRow(second));

    // Sent on the link itself, because the window is set to the second controller and its panel
    // would move that one.
    LinkManager()
        .Find(LinkManager().ControllerOfRow(first))
        ->SendCommand(CMD_PowerSTEP01_MOVE_F, 300);
    // The first controller's move lands in its own trend, not in the one shown.
    ASSERT_TRUE(Eventually([&] {
        const TTrendBuffer& moved = trend->Store().Trend(LinkManager().ControllerOfRow(first));
        return !moved.empty() && moved.back().Position == 300;
    }));
    ASSERT_FALSE(trend->Shown().empty());
    for (const TTrendSample& sample : trend->Shown().Samples())
        EXPECT_EQ(sample.Position, 0);

    dc->CbxControllersChange(first);
    ASSERT_FALSE(trend->Shown().empty());
    // No wait after the selection: 300 can only be there at once if the first controller was
    // sampled while the second was shown.
    EXPECT_EQ(trend->Shown().back().Position, 300);
    other.Stop();
}

} // namespace
