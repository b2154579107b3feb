/*
 * Draws the log rows in sight and lets the operator select and copy whole lines. The vertical
 * scroll bar counts rows, and its value is the first row painted; the model's signals keep its
 * range in step. The selection is held as sequence numbers, not rows, and turned into rows when
 * needed, so it stays on its lines while older ones are removed. A view standing at the end
 * follows new lines; one scrolled up keeps its place.
 */
#include "app/windows/LogView.h"

#include "app/windows/LogModel.h"

#include <QAction>
#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace {

// Light enough that the red and green of the lines stay readable on it.
const QColor SelectionColour(0xCC, 0xE4, 0xFF);

} // namespace

TLogView::TLogView(TLogModel* model, QWidget* parent) : QAbstractScrollArea(parent), FModel(model) {
    viewport()->setAutoFillBackground(true);
    QPalette palette = viewport()->palette();
    palette.setColor(QPalette::Base, Qt::white);
    viewport()->setPalette(palette);
    viewport()->setCursor(Qt::IBeamCursor);
    setFocusPolicy(Qt::StrongFocus);
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setSingleStep(20);

    ActionCopy = new QAction(this);
    ActionCopy->setObjectName(QStringLiteral("ActionCopy"));
    ActionCopy->setShortcut(QKeySequence::Copy);
    // The keys work only while the view itself has the focus.
    ActionCopy->setShortcutContext(Qt::WidgetShortcut);
    connect(ActionCopy, &QAction::triggered, this, [this] { CopySelection(); });
    ActionSelectAll = new QAction(this);
    ActionSelectAll->setObjectName(QStringLiteral("ActionSelectAll"));
    ActionSelectAll->setShortcut(QKeySequence::SelectAll);
    ActionSelectAll->setShortcutContext(Qt::WidgetShortcut);
    connect(ActionSelectAll, &QAction::triggered, this, [this] { SelectAll(); });
    addAction(ActionCopy);
    addAction(ActionSelectAll);
    setContextMenuPolicy(Qt::ActionsContextMenu);

    // Noted before the rows change, then used once they are in: new lines scroll the view only if
    // it stood at the end.
    connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, [this] { FFollow = AtEnd(); });
    connect(model, &QAbstractItemModel::rowsInserted, this, [this] { UpdateScrollBars(FFollow); });
    connect(model, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex&, int first, int last) { RowsRemoved(last - first + 1); });
    connect(model, &QAbstractItemModel::modelReset, this, [this] { UpdateScrollBars(true); });
    UpdateScrollBars(true);
}

void TLogView::Retranslate(const QString& copy, const QString& selectAll) {
    ActionCopy->setText(copy);
    ActionSelectAll->setText(selectAll);
}

// Painting and finding the row under the mouse both rely on this height, so they must keep sharing
// it.
int TLogView::RowHeight() const {
    // Bold lines are as high as regular ones in the fonts we use.
    return QFontMetrics(font()).height() + 1;
}

int TLogView::VisibleRows() const {
    // At least one, even when the viewport is lower than a row.
    return std::max(1, viewport()->height() / RowHeight());
}

int TLogView::FirstVisibleRow() const {
    return verticalScrollBar()->value();
}

// Also true when all rows fit, since value and maximum are then both 0.
bool TLogView::AtEnd() const {
    return verticalScrollBar()->value() >= verticalScrollBar()->maximum();
}

void TLogView::ScrollToEnd() {
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

// Gives -1 only for an empty model. With first row 100 and height 18, y = 45 gives row 102. A
// negative y needs its own case, because -5 / 18 is 0 and would not reach the row above.
int TLogView::RowAt(int y) const {
    const int rows = FModel->rowCount();
    if (rows == 0)
        return -1;
    const int row = FirstVisibleRow() + (y < 0 ? -1 : y / RowHeight());
    return std::clamp(row, 0, rows - 1);
}

void TLogView::SelectRows(int from, int to) {
    const int rows = FModel->rowCount();
    // Must come before the clamps, whose upper bound would be -1 for an empty model; SelectAll
    // relies on this.
    if (rows == 0)
        return ClearSelection();
    FAnchor = FModel->Sequence(std::clamp(from, 0, rows - 1));
    FCursor = FModel->Sequence(std::clamp(to, 0, rows - 1));
    viewport()->update();
}

void TLogView::SelectAll() {
    SelectRows(0, FModel->rowCount() - 1);
}

void TLogView::ClearSelection() {
    FAnchor.reset();
    FCursor.reset();
    viewport()->update();
}

bool TLogView::HasSelection() const {
    return SelectedRows().has_value();
}

// Anchor and cursor may stand in either order. With lines from 100 on shown, 120 and 110 give rows
// 10 to 20. Once lines before 115 are gone, the same pair gives rows 0 to 5; when every selected
// line is gone, first meets end and there is no selection.
std::optional<std::pair<int, int>> TLogView::SelectedRows() const {
    if (!FAnchor || !FCursor)
        return std::nullopt;
    const std::uint64_t low = std::min(*FAnchor, *FCursor);
    const std::uint64_t high = std::max(*FAnchor, *FCursor);
    const int first = FModel->RowAtOrAfter(low);
    const int end = FModel->RowAtOrAfter(high + 1);
    if (first >= end)
        return std::nullopt;
    return std::pair{first, end - 1};
}

QString TLogView::SelectedText() const {
    const auto rows = SelectedRows();
    if (!rows)
        return {};
    QString text;
    for (int row = rows->first; row <= rows->second; ++row) {
        text += FModel->RowText(row);
        text += QLatin1Char('\n');
    }
    return text;
}

void TLogView::CopySelection() const {
    const QString text = SelectedText();
    // An empty selection leaves the clipboard as it was.
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

void TLogView::mousePressEvent(QMouseEvent* event) {
    // Taken here: a press in the text selects and must not move the window.
    event->accept();
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton)
        return;
    const int row = RowAt(event->position().toPoint().y());
    if (row < 0)
        return ClearSelection();
    const std::uint64_t sequence = FModel->Sequence(row);
    // With Shift the old anchor stays and the selection stretches from it to this row; otherwise a
    // new one starts here.
    if (!(event->modifiers() & Qt::ShiftModifier) || !FAnchor)
        FAnchor = sequence;
    FCursor = sequence;
    viewport()->update();
}

void TLogView::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (!(event->buttons() & Qt::LeftButton) || !FAnchor)
        return;
    const int y = event->position().toPoint().y();
    // Past an edge the view scrolls on, a row per move.
    if (y < 0)
        verticalScrollBar()->setValue(verticalScrollBar()->value() - 1);
    else if (y >= viewport()->height())
        verticalScrollBar()->setValue(verticalScrollBar()->value() + 1);
    // The bar has moved by now, so the row is found in the new position. Below the viewport the
    // selection ends at the last row in sight, above it at one row beyond the first.
    const int row = RowAt(std::min(y, viewport()->height() - 1));
    if (row < 0)
        return;
    FCursor = FModel->Sequence(row);
    viewport()->update();
}

void TLogView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}

// Qt's own handling would treat a double click as another press; here it leaves the selection
// alone.
void TLogView::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
}

void TLogView::keyPressEvent(QKeyEvent* event) {
    // Also where the window is not the active one and its shortcuts sleep.
    if (event->matches(QKeySequence::Copy))
        return CopySelection();
    if (event->matches(QKeySequence::SelectAll))
        return SelectAll();
    QAbstractScrollArea::keyPressEvent(event);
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
    // The maximum is the first row of the last full page: 500 rows with 20 in sight give 480.
    verticalScrollBar()->setRange(0, std::max(0, rows - VisibleRows()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setRange(0, std::max(0, FWidestLine - viewport()->width()));
    if (follow)
        ScrollToEnd();
    viewport()->update();
}

void TLogView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // AtEnd is asked while the bar still has its old range, so a view at the end stays there when
    // its height changes.
    UpdateScrollBars(AtEnd());
}

void TLogView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const int height = RowHeight();
    const int first = FirstVisibleRow();
    // One row more than fits whole, for the one cut off at the lower edge.
    const int last = std::min(FModel->rowCount(), first + VisibleRows() + 1);
    const int left = 2 - horizontalScrollBar()->value();
    const QFont regular = font();
    QFont bold = regular;
    bold.setBold(true);
    const auto selected = SelectedRows();
    int widest = FWidestLine;
    for (int row = first; row < last; ++row) {
        const QModelIndex index = FModel->index(row);
        const QString text = FModel->data(index, Qt::DisplayRole).toString();
        const QVariant colour = FModel->data(index, Qt::ForegroundRole);
        const bool isBold = FModel->data(index, Qt::FontRole).isValid();
        if (selected && row >= selected->first && row <= selected->second)
            painter.fillRect(0, (row - first) * height, viewport()->width(), height,
                             SelectionColour);
        painter.setFont(isBold ? bold : regular);
        painter.setPen(colour.isValid() ? colour.value<QColor>() : QColor(Qt::black));
        // Far wider than the viewport, so that a long line is not cut to it; drawText reports the
        // width really taken in `used`.
        const QRect line(left, (row - first) * height, 100000, height);
        QRect used;
        painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text, &used);
        widest = std::max(widest, used.width() + 4);
    }
    // Widths are known only for lines painted so far, so the horizontal range grows as wider ones
    // come into sight and does not shrink again.
    if (widest != FWidestLine) {
        FWidestLine = widest;
        horizontalScrollBar()->setRange(0, std::max(0, FWidestLine - viewport()->width()));
    }
}
