/*
 * Collects position and speed samples from the links and paints one controller's recent past as
 * two curves, each on its own vertical axis. SampleLinks fills the store whenever the owner calls
 * it, while a timer that runs only when the widget is shown refreshes the readout and decides
 * whether to repaint. Pausing copies the buffer, and Shown() then gives the painter and legends
 * that copy, so sampling continues underneath.
 */
#include "motion/windows/LiveTrend.h"

#include "base/Lang.h"
#include "base/TextNumbers.h"
#include "core/CommonDatas.h"
#include "link/LinkManager.h"
#include "ui/LangText.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <utility>

namespace {

// The legend takes a label's text without its colon.
QString Legend(int index) {
    // A text such as "Speed:" becomes "Speed", so that PositionLegend and SpeedLegend can append a
    // colon and value without doubling the colon.
    QString text = Text(index).trimmed();
    if (text.endsWith(QLatin1Char(':')))
        text.chop(1);
    return text;
}

const QColor PositionColour(20, 80, 200);
const QColor SpeedColour(200, 60, 20);

// The drawing surface; the trend does the painting.
class TTrendPlot : public QWidget {
public:
    TTrendPlot(QWidget* parent, std::function<void(QWidget&)> paint)
        : QWidget(parent), FPaint(std::move(paint)) {
        setObjectName(QStringLiteral("TrendPlot"));
        setMinimumHeight(110);
        // Qt then does not clear the background before painting, so the paint function must cover
        // the whole widget; PaintPlot fills it first.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override { FPaint(*this); }

private:
    std::function<void(QWidget&)> FPaint;
};

// Low and High mean nothing until Any is set; the first value taken becomes both of them.
struct TRange {
    double Low = 0;
    double High = 0;
    bool Any = false;

    void Take(double value) {
        Low = Any ? std::min(Low, value) : value;
        High = Any ? std::max(High, value) : value;
        Any = true;
    }
    // A flat trend still gets some height.
    void Widen() {
        // A range of 5 to 5 becomes 4 to 6, and one that took no value becomes -1 to 1. PaintPlot
        // divides by High - Low, so it must not be zero.
        if (High - Low < 1e-9) {
            Low -= 1;
            High += 1;
        }
    }
};

} // namespace

TLiveTrend::TLiveTrend(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("LiveTrend"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* controls = new QHBoxLayout();
    BtnTrendPause = new QToolButton(this);
    BtnTrendPause->setObjectName(QStringLiteral("BtnTrendPause"));
    BtnTrendPause->setCheckable(true);
    RBtnTrendSteps = new QRadioButton(this);
    RBtnTrendSteps->setObjectName(QStringLiteral("RBtnTrendSteps"));
    RBtnTrendSteps->setChecked(true);
    RBtnTrendScaled = new QRadioButton(this);
    RBtnTrendScaled->setObjectName(QStringLiteral("RBtnTrendScaled"));
    controls->addWidget(BtnTrendPause);
    controls->addWidget(RBtnTrendSteps);
    controls->addWidget(RBtnTrendScaled);
    controls->addStretch();
    layout->addLayout(controls);
    FPlot = new TTrendPlot(this, [this](QWidget& plot) { PaintPlot(plot); });
    layout->addWidget(FPlot, 1);

    connect(BtnTrendPause, &QToolButton::toggled, this, [this](bool on) { SetPaused(on); });
    // One connection serves both radio buttons: they exclude each other, so this one toggles
    // whichever of them is clicked.
    connect(RBtnTrendScaled, &QRadioButton::toggled, this, [this](bool on) { SetScaled(on); });

    FRepaint = new QTimer(this);
    FRepaint->setInterval(ReadoutTickMs());
    connect(FRepaint, &QTimer::timeout, this, [this] { Tick(); });
    translate();
}

void TLiveTrend::translate() {
    BtnTrendPause->setText(Text(62));
    RBtnTrendSteps->setText(Text(129));
    RBtnTrendScaled->setText(Text(42));
    FPositionText = Legend(TextCurrentPosition);
    FSpeedText = Legend(TextCurrentSpeed);
    FPlot->update();
}

int TLiveTrend::ReadoutTickMs() {
    // Half the read delay, so the readout is asked about twice per delay, within 10 and RepaintMs.
    // A delay of 15 gives 7, which is raised to 10.
    return std::clamp(SocketReadDelay.load() / 2, 10, RepaintMs);
}

// Tells whether the readout has changed in a way that shows. The age counts only while the values
// are not live, because the live caption does not contain it; the new readout is stored in either
// case.
bool TLiveTrend::AskReadout() {
    TReadout readout;
    if (!FController.Empty())
        readout = LinkManager().Readout(FController, std::chrono::steady_clock::now());
    // The age in whole seconds is all the caption shows.
    const bool changed = readout.Why != FReadout.Why || readout.Known != FReadout.Known ||
                         (!readout.Live() && QString::fromStdString(ReadoutText(readout)) !=
                                                 QString::fromStdString(ReadoutText(FReadout)));
    FReadout = readout;
    return changed;
}

QString TLiveTrend::Caption() const {
    if (FReadout.Live() || FController.Empty())
        return QStringLiteral("-60 s … 0 s");
    return QString::fromStdString(ReadoutText(FReadout));
}

void TLiveTrend::SetController(const TControllerId& controller) {
    if (controller == FController)
        return;
    FController = controller;
    // The result is not needed here, as the plot is repainted anyway.
    AskReadout();
    if (FPaused) { // the new controller's picture freezes as it is now
        FFrozen = FStore.Trend(controller);
        FFrozenAt = TrendNowMs();
    }
    FPlot->update();
}

void TLiveTrend::SampleLinks() {
    // Samples are stamped with the same clock that PaintPlot uses for its time axis.
    SampleControllerLinks(FStore, TrendNowMs());
}

void TLiveTrend::SetPaused(bool paused) {
    if (paused == FPaused)
        return;
    FPaused = paused;
    if (paused) {
        FFrozen = FStore.Trend(FController);
        FFrozenAt = TrendNowMs();
    }
    // Brings the button into line when the call did not come from it. setChecked raises toggled
    // and enters this method again, where the first test ends it.
    if (BtnTrendPause->isChecked() != paused)
        BtnTrendPause->setChecked(paused);
    FPlot->update();
}

void TLiveTrend::SetScaled(bool scaled) {
    FScaled = scaled;
    if (RBtnTrendScaled->isChecked() != scaled)
        (scaled ? RBtnTrendScaled : RBtnTrendSteps)->setChecked(true);
    FPlot->update();
}

std::int32_t TLiveTrend::Scale() const {
    const auto entry = LinkManager().EntryOf(FController);
    return entry ? entry->scale : 1;
}

double TLiveTrend::AxisValue(std::int32_t steps) const {
    return TrendAxisValue(steps, FScaled, Scale());
}

QString TLiveTrend::PositionLegend() const {
    // An empty buffer has no last sample to read, so the legend is the bare label.
    if (Shown().empty())
        return FPositionText;
    return FPositionText + QStringLiteral(": ") +
           QString::number(AxisValue(Shown().back().Position), 'g', 8);
}

QString TLiveTrend::SpeedLegend() const {
    if (Shown().empty())
        return FSpeedText;
    return FSpeedText + QStringLiteral(": ") +
           QString::number(AxisValue(Shown().back().Speed), 'g', 8);
}

const TTrendBuffer& TLiveTrend::Shown() const {
    return FPaused ? FFrozen : FStore.Trend(FController);
}

void TLiveTrend::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The timer stands still while the widget is hidden, so the stored readout may be out of date.
    AskReadout();
    FRepaint->start(ReadoutTickMs());
}

void TLiveTrend::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    FRepaint->stop();
}

void TLiveTrend::Tick() {
    // Set anew on each tick so that a changed SocketReadDelay takes effect without reopening the
    // window.
    FRepaint->setInterval(ReadoutTickMs());
    const bool readoutChanged = AskReadout();
    if (!FPlot->isVisible())
        return;
    // A change of the readout shows at once; otherwise the time axis moves on
    // a few times a second while there is a trend, and an empty plot stays.
    if (readoutChanged) {
        FPlot->update();
        return;
    }
    // A paused picture or one that is not live has a fixed right edge, so there is nothing to
    // move. An empty trend is painted once, which clears the old curves, and then left alone.
    if (FPaused || !FReadout.Live() || (Shown().empty() && FPaintedEmpty) ||
        TrendNowMs() - FLastPaintMs < RepaintMs)
        return;
    FPlot->update();
}

void TLiveTrend::PaintPlot(QWidget& plot) {
    ++FPaints;
    // Recorded here rather than in Tick, so that repaints Qt asks for itself also count towards
    // the spacing.
    FPaintedEmpty = Shown().empty();
    const std::int64_t now = TrendNowMs();
    FLastPaintMs = now;
    QPainter painter(&plot);
    const QRect area = plot.rect();
    painter.fillRect(area, Qt::white);
    painter.setPen(QColor(160, 160, 160));
    painter.drawRect(area.adjusted(0, 0, -1, -1));

    const QFontMetrics metrics(painter.font());
    const int textHeight = metrics.height();
    // Leaves a line of text above and below the curves: with a text height of 15 and a plot 110
    // high, 72 pixels remain.
    const QRect inner = area.adjusted(4, textHeight + 4, -4, -textHeight - 4);
    if (inner.width() < 2 || inner.height() < 2)
        return;

    // Values no longer read end the picture where they were last read.
    const bool live = FReadout.Live() || FController.Empty();
    // If the last read was 5000 ms ago, the right edge lies 5 seconds back. A pause takes
    // precedence and keeps the moment of freezing.
    const std::int64_t readAt = FReadout.Known ? now - FReadout.Age.count() : now;
    const std::int64_t toMs = FPaused ? FFrozenAt : (live ? now : readAt);
    const std::int64_t fromMs = toMs - TTrendBuffer::KeepMs;
    // Each column is one pixel wide and carries the lowest and highest value of its time slice, so
    // a short peak survives the reduction.
    const std::vector<TTrendColumn> columns =
        DecimateTrend(Shown(), fromMs, toMs, inner.width(), 2 * TTrendStore::KeepAliveMs);
    // One look at the scale for the whole picture.
    const std::int32_t scale = Scale();
    const auto axis = [&](std::int32_t steps) { return TrendAxisValue(steps, FScaled, scale); };

    TRange position;
    TRange speed;
    for (const TTrendColumn& column : columns)
        if (column.Any) {
            position.Take(axis(column.MinPosition));
            position.Take(axis(column.MaxPosition));
            speed.Take(axis(column.MinSpeed));
            speed.Take(axis(column.MaxSpeed));
        }
    position.Widen();
    speed.Widen();

    // Grid lines every ten seconds, the newest on the right.
    painter.setPen(QColor(230, 230, 230));
    for (int tens = 1; tens < 6; ++tens) {
        // Five lines divide the width into six parts: an inner width of 600 puts them at 100, 200
        // and so on up to 500.
        const int x = inner.left() + inner.width() * tens / 6;
        painter.drawLine(x, inner.top(), x, inner.bottom());
    }

    const auto y = [&](double value, const TRange& range) {
        // Low lies on the bottom edge and larger values above it: 5 in a range of 0 to 10 is drawn
        // half the height up.
        return inner.bottom() - (value - range.Low) / (range.High - range.Low) * inner.height();
    };
    QVector<QLineF> positionLines;
    QVector<QLineF> speedLines;
    positionLines.reserve(static_cast<qsizetype>(columns.size()));
    speedLines.reserve(static_cast<qsizetype>(columns.size()));
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const TTrendColumn& column = columns[c];
        if (!column.Any)
            continue;
        const double x = inner.left() + static_cast<double>(c) + 0.5;
        // A flat slice still draws one pixel.
        positionLines.append(QLineF(x, y(axis(column.MinPosition), position) + 0.5, x,
                                    y(axis(column.MaxPosition), position) - 0.5));
        speedLines.append(QLineF(x, y(axis(column.MinSpeed), speed) + 0.5, x,
                                 y(axis(column.MaxSpeed), speed) - 0.5));
    }
    // Speed is drawn first, so the position curve stays on top where they cross.
    painter.setPen(QPen(SpeedColour, 1));
    painter.drawLines(speedLines);
    painter.setPen(QPen(PositionColour, 1));
    painter.drawLines(positionLines);

    // Above the plot each curve's value now, position left and speed right;
    // at the plot's top and bottom edges, lighter, its axis's range.
    const auto number = [](double value) { return QString::number(value, 'g', 8); };
    const int top = area.top() + 2;
    const int bottom = area.bottom() - 2 - textHeight;
    // Both rectangles start at height 0 and are moved to each text row by translated().
    const QRect leftHalf(area.left() + 4, 0, area.width() / 2 - 4, textHeight);
    const QRect rightHalf(area.center().x(), 0, area.width() / 2 - 4, textHeight);
    painter.setPen(live ? PositionColour : QColor(Qt::gray));
    painter.drawText(leftHalf.translated(0, top), Qt::AlignLeft, PositionLegend());
    painter.setPen(live ? SpeedColour : QColor(Qt::gray));
    painter.drawText(rightHalf.translated(0, top), Qt::AlignRight, SpeedLegend());
    painter.setPen(PositionColour.lighter(150));
    painter.drawText(leftHalf.translated(0, inner.top()), Qt::AlignLeft, number(position.High));
    painter.drawText(leftHalf.translated(0, bottom), Qt::AlignLeft, number(position.Low));
    painter.setPen(SpeedColour.lighter(150));
    painter.drawText(rightHalf.translated(0, inner.top()), Qt::AlignRight, number(speed.High));
    painter.drawText(rightHalf.translated(0, bottom), Qt::AlignRight, number(speed.Low));
    // The caption turns red when the values are not live, where it gives the readout's text
    // instead of the time span.
    painter.setPen(live ? QColor(Qt::darkGray) : QColor(0xA0, 0, 0));
    painter.drawText(QRect(area.left(), bottom, area.width(), textHeight), Qt::AlignHCenter,
                     Caption());
}
