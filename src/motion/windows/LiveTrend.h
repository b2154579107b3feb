#pragma once

#include "link/Readout.h"
#include "motion/TrendBuffer.h"

#include <QWidget>

#include <cstdint>

class QRadioButton;
class QTimer;
class QToolButton;

// The live trend of the direct control window: position and speed of the
// watched controller over the last minute, from the values the links' polls
// leave behind (no exchange of its own). Every controller is sampled, so a
// newly selected one shows its minute at once. Pausing freezes the picture
// while the sampling goes on. The plot repaints a few times a second at
// most, only while shown, from samples decimated to its pixel width. While
// the shown controller's values are not current (its link lost or stopped,
// its polling paused) the picture ends where they were last read, the
// legend greyed, and says why and how long ago in place of the time axis.
class TLiveTrend : public QWidget {
    Q_OBJECT
public:
    explicit TLiveTrend(QWidget* parent);

    // The controller to show, wherever its row; empty for none.
    void SetController(const TControllerId& controller);
    const TControllerId& Controller() const { return FController; }
    // A poll notice came: takes a sample of every controller.
    void SampleLinks();

    void SetPaused(bool paused);
    bool Paused() const { return FPaused; }
    void SetScaled(bool scaled);
    bool Scaled() const { return FScaled; }
    // A value of the shown controller on the axis, in steps or scaled.
    double AxisValue(std::int32_t steps) const;

    // What the plot shows: the shown controller's trend, or the copy
    // taken when the trend was paused.
    const TTrendBuffer& Shown() const;
    const TTrendStore& Store() const { return FStore; }
    // The legend of each curve: its name and the value shown now (the
    // newest sample), apart from the axis's range at the plot's edges.
    QString PositionLegend() const;
    QString SpeedLegend() const;
    // How current the shown controller's values are, as last asked.
    const TReadout& Readout() const { return FReadout; }
    // What the plot says under the curves: the time axis while the values
    // are live, else why they are not and their age.
    QString Caption() const;
    // How often the plot has been painted.
    std::uint64_t Paints() const { return FPaints; }

    void translate();

    QToolButton* BtnTrendPause;
    QRadioButton* RBtnTrendSteps;
    QRadioButton* RBtnTrendScaled;

    static constexpr int RepaintMs = 250;
    // How often the shown controller's readout is asked: within one read delay.
    static int ReadoutTickMs();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void Tick();
    // Asks the shown controller's readout; true when it changed.
    bool AskReadout();
    void PaintPlot(QWidget& plot);
    // The shown controller's scale; 1 while it has no row.
    std::int32_t Scale() const;

    TTrendStore FStore;
    TTrendBuffer FFrozen;
    std::int64_t FFrozenAt = 0;
    TControllerId FController;
    bool FPaused = false;
    bool FScaled = false;
    QWidget* FPlot;
    QTimer* FRepaint;
    bool FPaintedEmpty = false;
    TReadout FReadout;
    std::int64_t FLastPaintMs = 0;
    std::uint64_t FPaints = 0;
    QString FPositionText;
    QString FSpeedText;
};
