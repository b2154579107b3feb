#pragma once

#include <QAbstractScrollArea>

#include <cstdint>
#include <optional>

class QAction;
class TLogModel;

// Shows the rows of the log model, painting only the rows in sight: the cost
// of a refresh does not grow with the length of the log (a list view lays out
// every row again whenever rows arrive). Scrolling is by whole rows; a view
// scrolled to the end follows new lines.
//
// Whole lines are selected with the mouse (press, drag, shift-press) or all
// at once (Ctrl+A) and copied as text (Ctrl+C, or the context menu). The
// selection is held as the lines' sequence numbers, so it stays on the same
// lines while older ones are dropped or a filter changes the rows.
class TLogView : public QAbstractScrollArea {
    Q_OBJECT
public:
    TLogView(TLogModel* model, QWidget* parent = nullptr);

    int FirstVisibleRow() const;
    bool AtEnd() const;
    void ScrollToEnd();

    // The row under a point of the viewport, clamped to the rows there are;
    // -1 when there are none.
    int RowAt(int y) const;

    void SelectRows(int from, int to);
    void SelectAll();
    void ClearSelection();
    bool HasSelection() const;
    // The selected lines as text, one per line; empty without a selection.
    QString SelectedText() const;
    void CopySelection() const;

    void Retranslate(const QString& copy, const QString& selectAll);

    QAction* ActionCopy;
    QAction* ActionSelectAll;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void RowsRemoved(int count);
    void UpdateScrollBars(bool follow);
    int RowHeight() const;
    int VisibleRows() const;
    // The rows of the selection that are still shown, as [first, last].
    std::optional<std::pair<int, int>> SelectedRows() const;

    TLogModel* FModel;
    int FWidestLine = 0;
    bool FFollow = true;
    // Sequence numbers of the line the selection started at and of the one
    // it reaches now.
    std::optional<std::uint64_t> FAnchor;
    std::optional<std::uint64_t> FCursor;
};
