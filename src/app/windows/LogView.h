#pragma once

#include <QAbstractScrollArea>

class TLogModel;

// Shows the rows of the log model, painting only the rows in sight: the cost
// of a refresh does not grow with the length of the log (a list view lays out
// every row again whenever rows arrive). Scrolling is by whole rows; a view
// scrolled to the end follows new lines.
class TLogView : public QAbstractScrollArea {
    Q_OBJECT
public:
    TLogView(TLogModel* model, QWidget* parent = nullptr);

    int FirstVisibleRow() const;
    bool AtEnd() const;
    void ScrollToEnd();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void RowsRemoved(int count);
    void UpdateScrollBars(bool follow);
    int RowHeight() const;
    int VisibleRows() const;

    TLogModel* FModel;
    int FWidestLine = 0;
    bool FFollow = true;
};
