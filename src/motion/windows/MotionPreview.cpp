/*
 * Keeps copies of the program tables and settings, has a prediction computed from them, and paints
 * it as two stacked plots with text below. The setters only store their input and start a
 * zero-length timer; when it fires, Recompute fills FPreview, asks for a repaint and emits
 * Computed. Painting reads FPreview and never computes, so until the timer fires a repaint still
 * shows the previous result.
 */
#include "motion/windows/MotionPreview.h"

#include "base/Lang.h"
#include "base/TextNumbers.h"
#include "ui/LangText.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int Margin = 8;
constexpr int AxisWidth = 64;
// The most notes painted. paintEvent reserves two lines more, for the time axis and the totals.
constexpr int NoteLines = 5;

const QColor PositionColour(0, 90, 200);
const QColor SpeedColour(0, 140, 60);
const QColor PauseColour(255, 200, 60, 90);
const QColor StopColour(200, 0, 0);

} // namespace

TMotionPreview::TMotionPreview(QWidget* parent) : QWidget(parent), FPending(new QTimer(this)) {
    // A single shot of zero length fires once control is back in the event loop. Starting it again
    // while it is pending only restarts it, so SetSettings followed by SetRows costs one
    // computation.
    FPending->setSingleShot(true);
    FPending->setInterval(0);
    connect(FPending, &QTimer::timeout, this, &TMotionPreview::Recompute);
    setMinimumSize(320, 220);
    translate();
}

void TMotionPreview::translate() {
    setWindowTitle(Text(TextMotionPreview));
    update();
}

void TMotionPreview::SetSettings(const TPreviewSettings& settings) {
    FSettings = settings;
    FPending->start();
}

void TMotionPreview::SetRows(const TPreviewMemories& memories, int active) {
    FMemories = memories;
    FActive = active;
    FPending->start();
}

void TMotionPreview::Recompute() {
    // A direct call cancels the scheduled one, which would otherwise compute the same input a
    // second time.
    FPending->stop();
    FPreview = ComputeProgramPreview(FMemories, FActive, FSettings, Lang);
    ++FComputations;
    update();
    emit Computed();
}

QString TMotionPreview::TotalsText() const {
    return QStringLiteral("%1: %2   %3: %4")
        .arg(Text(TextPreviewTotalTime))
        .arg(static_cast<double>(FPreview.TotalMs) / 1000.0, 0, 'f', 3)
        .arg(Text(TextPreviewTravel))
        .arg(FPreview.Travel);
}

// Rejected writes are put in front and the other notes keep their order behind them; paintEvent
// relies on this when it paints the first line red.
QStringList TMotionPreview::NotesText() const {
    QStringList lines;
    for (const TPreviewNote& note : FPreview.Notes)
        if (note.Kind == TPreviewNoteKind::WriteRejected)
            lines.prepend(QString::fromStdString(PreviewNoteText(note, Lang)));
        else
            lines.append(QString::fromStdString(PreviewNoteText(note, Lang)));
    return lines;
}

// Draws one curve, speed or position, scaled to fill `area`. Without samples only the frame is
// left.
void TMotionPreview::PaintPlot(QPainter& painter, const QRectF& area, bool speed) const {
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(area);
    const auto& samples = FPreview.Samples;
    if (samples.empty())
        return;

    // A run of zero length would divide by zero in x(), so the time span is at least 1 ms.
    const double total = std::max<double>(1.0, static_cast<double>(FPreview.TotalMs));
    // Starting from 0 and 1 keeps zero within the scale and high - low at least 1, so y() never
    // divides by zero. Positions from -200 to 300 give a span of 500 and put zero 40% of the way
    // up.
    double low = 0, high = 1;
    for (const TPreviewSample& s : samples) {
        const double v = speed ? s.Speed : s.Position;
        low = std::min(low, v);
        high = std::max(high, v);
    }
    const auto x = [&](std::uint64_t ms) {
        return area.left() + area.width() * static_cast<double>(ms) / total;
    };
    // Widget coordinates grow downwards, hence the subtraction from the bottom edge.
    const auto y = [&](double v) {
        return area.bottom() - area.height() * (v - low) / (high - low);
    };

    // Without negative values zero lies on the bottom edge of the frame and needs no line of its
    // own.
    if (low < 0) {
        painter.setPen(QPen(palette().color(QPalette::Mid), 1, Qt::DotLine));
        painter.drawLine(QPointF(area.left(), y(0)), QPointF(area.right(), y(0)));
    }
    // Filled before the curve is drawn, so that the curve stays on top of the shading.
    for (const TPreviewPause& pause : FPreview.Pauses)
        painter.fillRect(
            QRectF(QPointF(x(pause.StartMs), area.top()), QPointF(x(pause.EndMs), area.bottom())),
            PauseColour);

    // At most about two points per pixel: a long run stays cheap to paint.
    const std::size_t stride =
        std::max<std::size_t>(1, samples.size() / std::max(1, 2 * static_cast<int>(area.width())));
    QPainterPath path;
    // With 100000 samples on a plot 500 pixels wide the stride is 100000 / 1000 = 100, and 1000
    // points are drawn.
    for (std::size_t i = 0; i < samples.size(); i += stride) {
        const QPointF p(x(samples[i].TimeMs), y(speed ? samples[i].Speed : samples[i].Position));
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    // The stride can step over the last sample; adding it here takes the curve to the end of the
    // run.
    const TPreviewSample& last = samples.back();
    path.lineTo(x(last.TimeMs), y(speed ? last.Speed : last.Position));
    painter.setPen(QPen(speed ? SpeedColour : PositionColour, 1.5));
    painter.drawPath(path);

    // The right edge is where x() puts TotalMs, the end of the predicted run.
    if (FPreview.StopRow) {
        painter.setPen(QPen(StopColour, 2));
        painter.drawLine(QPointF(area.right(), area.top()), QPointF(area.right(), area.bottom()));
    }

    painter.setPen(palette().color(QPalette::WindowText));
    // The strip left of the plot, ending 4 pixels short of it. The highest value, the plot's name
    // and the lowest value share it by their vertical alignment.
    const QRectF labels(0, area.top(), area.left() - 4, area.height());
    painter.drawText(labels, Qt::AlignRight | Qt::AlignTop, QString::number(high, 'f', 0));
    painter.drawText(labels, Qt::AlignRight | Qt::AlignBottom, QString::number(low, 'f', 0));
    painter.drawText(labels, Qt::AlignRight | Qt::AlignVCenter | Qt::TextWordWrap,
                     Text(speed ? TextPreviewSpeed : TextPreviewPosition));
}

void TMotionPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), palette().color(QPalette::Base));

    const int line = fontMetrics().height();
    // With a line height of 16 the text takes 16 * 7 = 112 pixels, so a widget 360 high leaves 360
    // - 112 - 16 = 232 for the plots. The gap is then 8 and each plot is 112 high. The floor of 20
    // keeps the plot heights from going negative in a very low widget.
    const int textHeight = line * (NoteLines + 2);
    const QRectF plots(AxisWidth, Margin, width() - AxisWidth - Margin,
                       std::max(20, height() - textHeight - 2 * Margin));
    const double gap = line * 0.5;
    const double each = (plots.height() - gap) / 2;
    PaintPlot(painter, QRectF(plots.left(), plots.top(), plots.width(), each), false);
    PaintPlot(painter, QRectF(plots.left(), plots.top() + each + gap, plots.width(), each), true);

    painter.setPen(palette().color(QPalette::WindowText));
    double top = plots.bottom() + Margin;
    painter.drawText(QRectF(plots.left(), top, plots.width(), line), Qt::AlignLeft,
                     Text(TextPreviewTime) + QStringLiteral(": 0 .. ") +
                         QString::number(static_cast<double>(FPreview.TotalMs) / 1000.0, 'f', 3));
    top += line;
    painter.drawText(QRectF(Margin, top, width() - 2 * Margin, line), Qt::AlignLeft, TotalsText());
    const QStringList notes = NotesText();
    // Notes beyond the first five are not painted, though NotesText still returns them.
    for (int i = 0; i < std::min<int>(NoteLines, static_cast<int>(notes.size())); ++i) {
        top += line;
        const bool stop = FPreview.StopRow && i == 0;
        painter.setPen(stop ? StopColour : palette().color(QPalette::WindowText));
        painter.drawText(QRectF(Margin, top, width() - 2 * Margin, line), Qt::AlignLeft,
                         fontMetrics().elidedText(notes[i], Qt::ElideRight, width() - 2 * Margin));
    }
}
