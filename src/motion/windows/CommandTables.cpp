/*
 * Builds the tabbed command lists: each page holds one table, and the two are tied together by the
 * number at the end of their object names. CreateTab makes a page and its table through MakeTable,
 * and the other methods find tables again by name, so a closed page simply stops being found.
 * AppendRow and ClearCommandTable keep one empty row at the bottom, which is where the next
 * command goes. Row heights come from the cell delegate's sizeHint, so a text change in a wrapped
 * column has to be followed by FitRow. The tab bar and the cells are painted here so that page
 * colours and item backgrounds show through.
 */
#include "motion/windows/CommandTables.h"

#include "base/Lang.h"
#include "base/TextNumbers.h"
#include "motion/ProgramEditorEdits.h"
#include "protocol/CommandCatalogue.h"
#include "ui/LangText.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString PageName = QStringLiteral("ProgPage");
const QString TableName = QStringLiteral("ProgTable");
// Both arrays are indexed by table column, and a table with five columns just leaves the last
// entry unused. The 0 in HeaderTexts is not looked up, because the header loops start at column 1.
constexpr int ColumnWidths[] = {25, 130, 60, 60, 110, 90};
constexpr int HeaderTexts[] = {
    0, TextColumnCommand, TextColumnScaled, TextColumnParam, TextColumnCode, TextColumnResult};
constexpr int CommandColumn = 1;
constexpr int CodeColumn = 4;

// The Code column shows the longest text code of the catalogue whole: a code
// has no blank to break it at.
int CodeColumnWidth(const QFontMetrics& metrics) {
    // The fixed width is the lower limit, so an empty catalogue or one with short codes still
    // gives 110.
    int widest = ColumnWidths[CodeColumn];
    // The 12 pixels added to each text cover the 8 that the delegate keeps free at the sides of a
    // wrapped cell and leave 4 to spare. A code measuring 120 pixels gives a column of 132.
    for (const TCMD_POWERSTEP01_Rec& row : ArrayOfCMDRec)
        widest =
            std::max(widest, metrics.horizontalAdvance(QString::fromStdString(row.TextCode)) + 12);
    return widest;
}

// Painting and measuring both ask this, so a column is measured the same way as it is drawn.
bool Wrapped(int column) {
    return column == CommandColumn || column == CodeColumn;
}

// Cells on white, or on the background their item was given; Command and Code
// word-wrapped, the others on one line.
class TCommandCellDelegate : public QStyledItemDelegate {
public:
    // The table is also the QObject parent, so the delegate is deleted with it and FTable stays
    // valid for the delegate's working life.
    explicit TCommandCellDelegate(QTableWidget* table)
        : QStyledItemDelegate(table), FTable(table) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The selected rows stand out, whatever else marks them.
        const bool selected = option.state & QStyle::State_Selected;
        // An item without a background of its own yields a default brush, whose style is NoBrush;
        // that is how the white case is told from a marked row.
        QBrush background = index.data(Qt::BackgroundRole).value<QBrush>();
        if (selected)
            background = option.palette.highlight();
        else if (background.style() == Qt::NoBrush)
            background = Qt::white;
        painter->fillRect(option.rect, background);
        const QString text = index.data().toString();
        painter->setPen(selected ? option.palette.highlightedText().color() : QColor(Qt::black));
        if (Wrapped(index.column()))
            painter->drawText(option.rect.adjusted(3, 0, -5, 0), Qt::AlignCenter | Qt::TextWordWrap,
                              text);
        else
            painter->drawText(option.rect.adjusted(0, 0, -2, 0), Qt::AlignCenter, text);
    }

    // resizeRowToContents takes its row height from here. The text is wrapped at the column's
    // present width, so the result goes out of date when the width changes.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const int width = FTable->columnWidth(index.column());
        const QFontMetrics metrics(option.font);
        int height = metrics.height();
        // The 8 taken off the width equals the 3 and 5 pixels that paint insets at left and right;
        // if they differed, lines would break in other places than measured. A 130 pixel column
        // wraps at 122. The lower limit of 1 keeps the rectangle valid for a very narrow column,
        // and 10000 is just ample height.
        if (Wrapped(index.column()))
            height = metrics
                         .boundingRect(QRect(0, 0, std::max(1, width - 8), 10000),
                                       Qt::AlignCenter | Qt::TextWordWrap, index.data().toString())
                         .height();
        // Six pixels of air are added, and a single line still gets at least the table's default
        // row height.
        return {width, std::max(height + 6, FTable->verticalHeader()->defaultSectionSize())};
    }

private:
    QTableWidget* FTable;
};

// Tabs drawn by the window: the active one on its page's Color, captioned in bold.
class TPageTabBar : public QTabBar {
public:
    explicit TPageTabBar(QTabWidget* pages) : FPages(pages) {}

protected:
    // Each tab is measured as if it were bold, current or not, so the tabs do not shift when
    // another one is selected.
    QSize tabSizeHint(int index) const override {
        QSize size = QTabBar::tabSizeHint(index);
        QFont bold = font();
        bold.setBold(true);
        const int wanted = QFontMetrics(bold).horizontalAdvance(tabText(index)) + 24;
        size.setWidth(std::max(size.width(), wanted));
        return size;
    }

    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        for (int i = 0; i < count(); ++i) {
            QStyleOptionTab option;
            initStyleOption(&option, i);
            // The style draws the bare tab shape only; the caption is drawn last, since the page's
            // colour is filled over the shape and would cover it.
            option.text.clear();
            painter.drawControl(QStyle::CE_TabBarTabShape, option);
            const QRect rect = tabRect(i);
            QFont font = painter.font();
            // Bold is set either way on each pass because the painter keeps the font of the tab
            // drawn before.
            font.setBold(i == currentIndex());
            if (i == currentIndex()) {
                // A page of another class gives null here and keeps the style's own background.
                if (const auto* page = qobject_cast<TProgPage*>(FPages->widget(i)))
                    painter.fillRect(rect.adjusted(2, 2, -2, 0), page->Color);
            }
            painter.setFont(font);
            painter.setPen(Qt::black);
            painter.drawText(rect, Qt::AlignCenter, tabText(i));
        }
    }

private:
    QTabWidget* FPages;
};

} // namespace

// An existing item is reused, so its background and other data survive a change of text. A new
// item is enabled and selectable but not editable, and the table takes ownership of it.
void TCommandTables::SetCell(QTableWidget* table, int row, int column, const QString& text) {
    auto* item = table->item(row, column);
    if (!item) {
        item = new QTableWidgetItem();
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        table->setItem(row, column, item);
    }
    item->setText(text);
}

TProgPage::TProgPage(QWidget* parent) : QWidget(parent), Color(palette().color(QPalette::Button)) {}

void TProgPage::paintEvent(QPaintEvent*) {
    // The constructor starts Color at the button face, so a page draws nothing itself until
    // someone gives it another colour.
    if (Color == palette().color(QPalette::Button))
        return;
    QPainter painter(this);
    painter.fillRect(rect(), Color);
}

TPageControl::TPageControl(QWidget* parent) : QTabWidget(parent) {
    // The tab bar has to be in place before the first page is added; setTabBar also takes
    // ownership of it.
    setTabBar(new TPageTabBar(this));
}

TCommandTables::TCommandTables(QWidget* parent, int columns) : QWidget(parent), FColumns(columns) {
    setObjectName(QStringLiteral("CommandTables"));
    PageControl1 = new TPageControl(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    auto* corner = new QWidget(PageControl1);
    auto* buttons = new QHBoxLayout(corner);
    buttons->setContentsMargins(0, 0, 0, 0);
    BtnPlus = new QToolButton(corner);
    BtnPlus->setObjectName(QStringLiteral("BtnPlus"));
    BtnPlus->setText(QStringLiteral("+"));
    BtnMinus = new QToolButton(corner);
    BtnMinus->setObjectName(QStringLiteral("BtnMinus"));
    BtnMinus->setText(QStringLiteral("-"));
    buttons->addWidget(BtnPlus);
    buttons->addWidget(BtnMinus);
    PageControl1->setCornerWidget(corner, Qt::TopRightCorner);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(PageControl1);

    connect(BtnPlus, &QToolButton::clicked, this, [this] { CreateNewTabElements(); });
    connect(BtnMinus, &QToolButton::clicked, this, [this] { BtnMinusClick(); });
    // PageControl1Change: the new tab's table takes the keyboard focus.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
        // The table can be null here, for instance while the last page is being removed.
        if (QTableWidget* table = ActiveTable())
            table->setFocus();
    });
    // The first page is made during construction, before a caller can have set TabCaption,
    // TableMade or Unsaved. Its caption is therefore the bare number 0 until RefreshCaptions runs.
    CreateNewTabElements();
}

// The table becomes a child of the page, which CreateNewTabElements relies on when it selects the
// tab through parentWidget.
QTableWidget* TCommandTables::MakeTable(QWidget* page, int k) {
    // The header row is the horizontal header; the one row is the trailing empty row.
    auto* table = new QTableWidget(1, FColumns, page);
    table->setObjectName(TableName + QString::number(k));
    table->setFrameShape(QFrame::NoFrame);
    table->verticalHeader()->hide();
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setItemDelegate(new TCommandCellDelegate(table));
    table->horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section { background: rgb(244, 244, 244); font-weight: bold;"
                       " border: 1px solid silver; }"));
    table->horizontalHeader()->setStretchLastSection(true);
    for (int column = 0; column < FColumns; ++column)
        table->setColumnWidth(column, ColumnWidths[column]);
    // This comes after the fixed widths, as it replaces the one for the Code column and then adds
    // up all of them.
    FitCodeColumn(table);
    QStringList headers{QStringLiteral("№"),      QStringLiteral("Command"),
                        QStringLiteral("Scaled"), QStringLiteral("Param."),
                        QStringLiteral("Code"),   QStringLiteral("Result")};
    // The list is cut to the table's columns before the loop below overwrites every heading but
    // the first with its text in the current language.
    headers = headers.mid(0, FColumns);
    for (int column = 1; column < FColumns; ++column)
        headers[column] = Text(HeaderTexts[column]);
    table->setHorizontalHeaderLabels(headers);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(table);
    return table;
}

// Null when page k was closed or not yet made; the search goes through all descendants of the page
// control.
QTableWidget* TCommandTables::Table(int k) const {
    return PageControl1->findChild<QTableWidget*>(TableName + QString::number(k));
}

QTableWidget* TCommandTables::ActiveTable() const {
    const QWidget* page = PageControl1->currentWidget();
    if (!page || !page->objectName().startsWith(PageName))
        return nullptr;
    // Page "ProgPage3" leaves "3" after its prefix, which leads to "ProgTable3". The tab's
    // position plays no part, so closing earlier tabs does no harm.
    return PageControl1->findChild<QTableWidget*>(TableName +
                                                  page->objectName().mid(PageName.size()));
}

std::vector<QTableWidget*> TCommandTables::Tables() const {
    std::vector<QTableWidget*> tables;
    // Gaps left by closed pages are skipped, and the tables come in order of their numbers.
    for (int k = 0; k <= PagesNameCount; ++k)
        if (QTableWidget* table = Table(k))
            tables.push_back(table);
    return tables;
}

void TCommandTables::CreateNewTabElements() {
    ++PagesNameCount;
    QTableWidget* table = CreateTab(PagesNameCount);
    PageControl1->setCurrentWidget(table->parentWidget());
    // Focus is set here as well because currentChanged is not emitted when the page is already
    // current, as the first page is once it has been added.
    table->setFocus();
}

QTableWidget* TCommandTables::CreateTab(int k) {
    if (QTableWidget* table = Table(k))
        return table;
    // A caller may ask for a number above the count; raising the count keeps later new tabs clear
    // of it and lets Tables reach the page.
    PagesNameCount = std::max(PagesNameCount, k);
    auto* page = new TProgPage();
    page->setObjectName(PageName + QString::number(k));
    QTableWidget* table = MakeTable(page, k);
    // Caption runs before the page belongs to the control, so its table is not found yet and
    // Unsaved is not asked about it.
    PageControl1->addTab(page, Caption(k));
    if (TableMade)
        TableMade(table);
    return table;
}

void TCommandTables::RefreshCaptions() {
    for (int i = 0; i < PageControl1->count(); ++i)
        PageControl1->setTabText(
            i, Caption(PageControl1->widget(i)->objectName().mid(PageName.size()).toInt()));
}

void TCommandTables::BtnMinusClick() {
    // Deleting the page takes its table along, and QTabWidget drops the tab by itself.
    delete PageControl1->currentWidget();
    if (PageControl1->count() == 0) {
        // With no page left, numbering starts over: the count goes to 0 and the replacement
        // becomes page 1, captioned as tab 0.
        PagesNameCount = 0;
        CreateNewTabElements();
    }
    PageControl1->update();
    PageControl1->setCurrentIndex(0);
}

void TCommandTables::ClearCommandTable() {
    if (QTableWidget* table = ActiveTable()) {
        table->clearContents();
        // One row has to remain, since AppendRow writes into the last row.
        table->setRowCount(1);
    }
}

// Needs at least one row. With a single empty row, the command goes into row 0 and the count
// becomes 2, so the new empty row is row 1. Column 0 and the Result column are not written.
int TCommandTables::AppendRow(QTableWidget* table, const TCommandRowCells& cells) {
    const int row = table->rowCount() - 1;
    SetCell(table, row, 1, QString::fromStdString(cells.Command));
    SetCell(table, row, 2, QString::fromStdString(cells.Scaled));
    SetCell(table, row, 3, QString::fromStdString(cells.Param));
    SetCell(table, row, 4, QString::fromStdString(cells.Code));
    table->setRowCount(row + 2);
    FitRow(table, row);
    table->scrollToBottom();
    table->setFocus();
    return row;
}

void TCommandTables::FitRow(QTableWidget* table, int row) {
    table->resizeRowToContents(row);
}

void TCommandTables::FitCodeColumn(QTableWidget* table) {
    table->setColumnWidth(CodeColumn, CodeColumnWidth(table->fontMetrics()));
    // The tables are never narrower than their columns.
    int columns = table->verticalScrollBar()->sizeHint().width();
    for (int column = 0; column < FColumns; ++column)
        columns += table->columnWidth(column);
    // The least width only grows, so fitting a narrower table later does not shrink what another
    // one needed.
    setMinimumWidth(std::max(minimumWidth(), columns));
}

void TCommandTables::TranslateHeaders() {
    for (QTableWidget* table : Tables()) {
        for (int column = 1; column < FColumns; ++column)
            table->horizontalHeaderItem(column)->setText(Text(HeaderTexts[column]));
        // The catalogue may have been filled since the table was made.
        FitCodeColumn(table);
    }
    RefreshCaptions();
}

QString TCommandTables::Caption(int k) const {
    // Page k is tab number k - 1.
    const QString caption = TabCaption ? TabCaption(k - 1) : QString::number(k - 1);
    // Without an Unsaved function the table is not even looked up, and the caption is treated as
    // saved.
    QTableWidget* table = Unsaved ? Table(k) : nullptr;
    return QString::fromStdString(UnsavedCaption(caption.toStdString(), table && Unsaved(table)));
}

void TCommandTables::TranslateCommandTable() {
    for (QTableWidget* table : Tables())
        for (int row = 0; row < table->rowCount(); ++row) {
            const QTableWidgetItem* code = table->item(row, CodeColumn);
            // The trailing row has no code and is passed over here.
            if (!code || code->text().isEmpty())
                continue;
            const std::string text = GetCommandText(code->text().toStdString());
            // A code the catalogue does not know keeps the command text already in its cell.
            if (text == "unknown command")
                continue;
            SetCell(table, row, CommandColumn, QString::fromStdString(text));
            // The new language may wrap to another number of lines.
            FitRow(table, row);
        }
}
