#include "app/windows/LogView.h"

#include "app/windows/LogModel.h"

#include <QFontMetrics>
#include <QPainter>
#include <QScrollBar>

TLogView::TLogView(TLogModel* model, QWidget* parent) : QAbstractScrollArea(parent), FModel(model) {
    viewport()->setAutoFillBackground(true);
    QPalette palette = viewport()->palette();
    palette.setColor(QPalette::Base, Qt::white);
    viewport()->setPalette(palette);
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setSingleStep(20);
    connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, [this] { FFollow = AtEnd(); });
    connect(model, &QAbstractItemModel::rowsInserted, this, [this] { UpdateScrollBars(FFollow); });
    connect(model, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex&, int first, int last) { RowsRemoved(last - first + 1); });
    connect(model, &QAbstractItemModel::modelReset, this, [this] { UpdateScrollBars(true); });
    UpdateScrollBars(true);
}

int TLogView::RowHeight() const {
    // Bold lines are as high as regular ones in the fonts we use.
    return QFontMetrics(font()).height() + 1;
}

int TLogView::VisibleRows() const {
    return std::max(1, viewport()->height() / RowHeight());
}

int TLogView::FirstVisibleRow() const {
    return verticalScrollBar()->value();
}

bool TLogView::AtEnd() const {
    return verticalScrollBar()->value() >= verticalScrollBar()->maximum();
}

void TLogView::ScrollToEnd() {
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void TLogView::RowsRemoved(int count) {
    // The lines in sight stay in sight while older ones go.
    const int value = verticalScrollBar()->value();
    const bool follow = AtEnd();
    UpdateScrollBars(follow);
    if (!follow)
        verticalScrollBar()->setValue(std::max(0, value - count));
}

void TLogView::UpdateScrollBars(bool follow) {
    const int rows = FModel->rowCount();
    verticalScrollBar()->setPageStep(VisibleRows());
    verticalScrollBar()->setRange(0, std::max(0, rows - VisibleRows()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setRange(0, std::max(0, FWidestLine - viewport()->width()));
    if (follow)
        ScrollToEnd();
    viewport()->update();
}

void TLogView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars(AtEnd());
}

void TLogView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const int height = RowHeight();
    const int first = FirstVisibleRow();
    const int last = std::min(FModel->rowCount(), first + VisibleRows() + 1);
    const int left = 2 - horizontalScrollBar()->value();
    const QFont regular = font();
    QFont bold = regular;
    bold.setBold(true);
    int widest = FWidestLine;
    for (int row = first; row < last; ++row) {
        const QModelIndex index = FModel->index(row);
        const QString text = FModel->data(index, Qt::DisplayRole).toString();
        const QVariant colour = FModel->data(index, Qt::ForegroundRole);
        const bool isBold = FModel->data(index, Qt::FontRole).isValid();
        painter.setFont(isBold ? bold : regular);
        painter.setPen(colour.isValid() ? colour.value<QColor>() : QColor(Qt::black));
        const QRect line(left, (row - first) * height, 100000, height);
        QRect used;
        painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text, &used);
        widest = std::max(widest, used.width() + 4);
    }
    if (widest != FWidestLine) {
        FWidestLine = widest;
        horizontalScrollBar()->setRange(0, std::max(0, FWidestLine - viewport()->width()));
    }
}
