#pragma once

#include "model/ProgramPreview.h"

#include <QWidget>

class QPainter;
class QTimer;

// A program's predicted motion: position and speed against time, the pauses
// for signals shaded, the end of the predicted run marked in red when a row
// stops the write, the totals and what the prediction assumes written below.
// Whoever holds the program tables feeds it rows; changes that arrive within
// one turn of the event loop are computed once.
class TMotionPreview : public QWidget {
    Q_OBJECT
public:
    explicit TMotionPreview(QWidget* parent = nullptr);

    void SetSettings(const TPreviewSettings& settings);
    const TProgramPreview& Preview() const { return FPreview; }
    // How many times the preview has been computed.
    int Computations() const { return FComputations; }

    // "Total time, s: 1.234   Travel, steps: 5000".
    QString TotalsText() const;
    // One line per note, the row the write stops at first.
    QStringList NotesText() const;

    QSize sizeHint() const override { return {560, 360}; }

public slots:
    // The program tables; `active` is the memory the program starts from.
    void SetRows(const TPreviewMemories& memories, int active);
    // Computes at once what SetRows scheduled.
    void Recompute();
    // The language changed: the title, and the texts at the next paint.
    void translate();

signals:
    // A computation has ended; Preview() holds its result.
    void Computed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void PaintPlot(QPainter& painter, const QRectF& area, bool speed) const;

    TPreviewMemories FMemories;
    int FActive = 0;
    TPreviewSettings FSettings;
    TProgramPreview FPreview;
    int FComputations = 0;
    QTimer* FPending;
};
