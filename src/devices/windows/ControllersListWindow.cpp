/*
 * Shows one grid row per registered controller, followed by rows for the start-up failures, and
 * keeps the registered rows' colour and tooltip in step with their links. PrintControllerList
 * rebuilds the whole grid and ends in ShowReadouts, which rearms the timer that calls it again, so
 * the refresh needs no start of its own. FListed ties the two together: its index is the grid row,
 * so list and grid must be replaced in the same pass. Showing, translating and the Renew button go
 * through that same rebuild.
 */
#include "devices/windows/ControllersListWindow.h"

#include "base/Lang.h"
#include "base/TextNumbers.h"
#include "core/CommonDatas.h"
#include "devices/ControllerListTexts.h"
#include "devices/windows/ControllerParametersWindow.h"
#include "ui/Buttons.h"
#include "ui/LangText.h"
#include "ui/TextFit.h"

#include <QHeaderView>
#include <QLabel>
#include <QTimer>

#include <algorithm>

// Turns null by itself when the window is destroyed, which happens on closing.
QPointer<TFormControllersList> FormControllersList;

namespace {

constexpr int RowHeight = 35;
constexpr int ChangeColumn = 4;
// Room a cell keeps beside its text.
constexpr int CellPadding = 12;
// Starting widths in column order. PrintControllerList takes those of columns 0, 1, 3 and 4 as
// lower limits and leaves column 2 alone.
constexpr int ColumnWidths[] = {225, 90, 210, 60, 85};

} // namespace

TNewStringGrid::TNewStringGrid(QWidget* parent) : QTableWidget(parent) {
    setObjectName(QStringLiteral("SG"));
    setColumnCount(5);
    for (int column = 0; column < 5; ++column)
        setColumnWidth(column, ColumnWidths[column]);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(RowHeight);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section { background: #F4F4F4; font-weight: bold; }"));
    setFrameShape(QFrame::NoFrame);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
}

// Rows count from 1 here and from 0 in the table, so row 1 reads cell row 0. A cell without a
// button gives null, as in the single empty row of an empty list.
TWhiteButton* TNewStringGrid::RowButton(int row) const {
    return qobject_cast<TWhiteButton*>(cellWidget(row - 1, ChangeColumn));
}

void TNewStringGrid::TranslateBttons(const QString& caption) {
    for (int row = 1; row <= rowCount(); ++row)
        if (TWhiteButton* button = RowButton(row))
            button->SetCaption(caption);
}

TFormControllersList::TFormControllersList()
    : TChromeWindow(QStringLiteral("List of Controllers"), QSize(719, 306), false) {
    setObjectName(QStringLiteral("FormControllersList"));
    SetTitleText(TextControllersListTitle);
    setAttribute(Qt::WA_DeleteOnClose);
    // Qt leaves this window out when it decides whether the last window has closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    setMinimumWidth(732);

    LblControllersList = new QLabel(this);
    LblControllersList->setObjectName(QStringLiteral("LblControllersList"));
    // On the grey bar after the menu labels.
    LblControllersList->setStyleSheet(
        QStringLiteral("font-weight: bold; background: transparent;"));
    KeepAboveHeader(LblControllersList);
    SG = new TNewStringGrid(this);
    SG->setGeometry(6, 126, 699, 140);
    BtnRenewControllerList = new TWhiteButton(this, 700, 30, 8, 265);
    BtnRenewControllerList->setObjectName(QStringLiteral("BtnRenewControllerList"));
    BtnRenewControllerList->BtnProc = [this] { PrintControllerList(); };
    // Must exist before translate(), which draws the list and so reaches the timer through
    // ShowReadouts.
    ReadoutTimer = new QTimer(this);
    connect(ReadoutTimer, &QTimer::timeout, this, [this] { ShowReadouts(); });
    // Comes last because it uses the label, grid, button and timer made above. StartupFailures is
    // still unset here, so this first drawing has registry rows only; showEvent draws the list
    // again.
    translate();
}

void TFormControllersList::translate() {
    TChromeWindow::translate();
    LblControllersList->setText(Text(TextControllersListTitle));
    PlaceTitleLabel(LblControllersList, *topMenu);
    GrowToChildren(this, 8);
    SG->setHorizontalHeaderLabels({Text(14), Text(15), Text(16), Text(17), Text(18)});
    BtnRenewControllerList->SetCaption(Text(19));
    // The rows' kind texts ("disconnected") are in the language too.
    PrintControllerList();
}

void TFormControllersList::showEvent(QShowEvent* event) {
    TChromeWindow::showEvent(event);
    PrintControllerList();
}

void TFormControllersList::resizeEvent(QResizeEvent* event) {
    TChromeWindow::resizeEvent(event);
    // The grid and the Renew button follow the bottom edge.
    SG->setGeometry(6, 126, width() - 20, height() - 126 - 46);
    // At a height of 306 the grid ends at 126 + 134 = 260, and the button reaches from 265 to 295.
    BtnRenewControllerList->setGeometry(8, height() - 41, width() - 19, 30);
}

void TFormControllersList::PrintControllerList() {
    // FListed and the displayed rows come from this one copy, which keeps FListed[i] and grid row
    // i on the same controller.
    const std::vector<Tcontroller> registry = LinkManager().Rows();
    FListed.clear();
    for (const Tcontroller& row : registry)
        FListed.push_back(row.Id);
    std::vector<TControllerListRow> rows = ControllerListRows(registry);
    // The border between the two kinds of row. With 3 registered and 2 failed controllers, rows 0
    // to 2 get a Change button, rows 3 and 4 a Disconnect button, and failed[i - 3] names the
    // controller.
    const std::size_t registered = rows.size();
    // Controllers that did not come back at start-up follow, with a button
    // that disconnects them: they are then no longer connected at the next start.
    std::vector<std::string> failed;
    // The callback is optional; while it is unset the list ends with the registry.
    if (StartupFailures)
        for (const auto& failure : StartupFailures()) {
            rows.push_back(StartupFailureRow(failure.Who, failure.Why));
            failed.push_back(failure.Who);
        }
    SG->clearContents(); // also destroys the row buttons
    // With an empty registry one empty row stays, without a button.
    SG->setRowCount(rows.empty() ? 1 : static_cast<int>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int r = static_cast<int>(i);
        const TControllerListRow& row = rows[i];
        const QString cells[] = {
            QString::fromStdString(row.Alias), QString::fromStdString(row.Connection),
            QString::fromStdString(row.Parameters), QString::fromStdString(row.Scale)};
        for (int column = 0; column < 4; ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            item->setTextAlignment(Qt::AlignCenter);
            SG->setItem(r, column, item);
        }
        if (i >= registered) {
            auto* button = new TWhiteButton(nullptr, 85, RowHeight, 0, 0);
            button->SetCaption(Text(150));
            button->setObjectName(QStringLiteral("BtnDisconnect%1").arg(r + 1));
            // Later: the list is drawn again, this button with it.
            button->BtnProc = [this, who = failed[i - registered]] {
                // With the window as context, the pending call is dropped if the window is
                // destroyed first. The name is captured by value because `failed` ends with this
                // method.
                QTimer::singleShot(0, this, [this, who] {
                    if (ForgetStartupFailure)
                        ForgetStartupFailure(who);
                });
            };
            SG->setCellWidget(r, ChangeColumn, button);
            continue;
        }
        // Made without a parent: setCellWidget hands the button to the grid, which destroys it
        // with the cell.
        auto* button = new TWhiteButton(nullptr, 85, RowHeight, 0, 0);
        button->SetCaption(Text(18));
        button->setObjectName(QStringLiteral("BtnChange%1").arg(r + 1));
        button->BtnProc = [this, r] { ChangeControllerParams(r + 1); };
        SG->setCellWidget(r, ChangeColumn, button);
    }
    // The layout's widths are minimums: a column of one-line texts grows to
    // them ("disconnected" in Spanish is longer than its column); the
    // parameters wrap.
    const QFontMetrics metrics(SG->font(), SG);
    for (const int column : {0, 1, 3}) {
        // The largest of the layout's width, the header's hint and the widest text plus 12 wins: a
        // text 85 wide in column 1 asks for 97, more than the layout's 90.
        int width = std::max(ColumnWidths[column], SG->horizontalHeader()->sectionSizeHint(column));
        for (int r = 0; r < SG->rowCount(); ++r)
            if (const QTableWidgetItem* item = SG->item(r, column))
                width = std::max(width, metrics.horizontalAdvance(item->text()) + CellPadding);
        SG->setColumnWidth(column, width);
    }
    // "Disconnect" is wider than "Change" in both languages.
    int buttons = ColumnWidths[ChangeColumn];
    for (int r = 0; r < SG->rowCount(); ++r)
        if (auto* button = qobject_cast<TWhiteButton*>(SG->cellWidget(r, ChangeColumn)))
            buttons = std::max(buttons, TextWidth(button));
    SG->setColumnWidth(ChangeColumn, buttons);
    ShowReadouts();
}

// Restarts its own timer with half of SocketReadDelay, kept between 10 and 250 ms: a delay of 100
// gives 50, one of 600 gives 250 and one of 8 gives 10. A changed delay therefore counts from the
// next tick on.
void TFormControllersList::ShowReadouts() {
    // Within one read delay of a change.
    ReadoutTimer->start(std::clamp(SocketReadDelay.load() / 2, 10, 250));
    const auto now = std::chrono::steady_clock::now();
    const QBrush text = SG->palette().text();
    const QBrush grey(Qt::gray);
    // Covers the registry rows only; the start-up failures below them have no link to ask, so they
    // keep the normal colour and get no tooltip here.
    for (std::size_t i = 0; i < FListed.size(); ++i) {
        const TReadout readout = LinkManager().Readout(FListed[i], now);
        const QString why = QString::fromStdString(ReadoutText(readout));
        for (int column = 0; column < ChangeColumn; ++column) {
            QTableWidgetItem* item = SG->item(static_cast<int>(i), column);
            if (!item)
                continue;
            const QBrush& brush = readout.Live() ? text : grey;
            // Compared first, so a tick in which nothing changed writes nothing to the grid.
            if (item->foreground() != brush)
                item->setForeground(brush);
            if (item->toolTip() != why)
                item->setToolTip(why);
        }
    }
}

// Takes a row counted from 1 and passes on the index counted from 0, so the first row opens entry
// 0.
void TFormControllersList::ChangeControllerParams(int row) {
    ShowFormControllerParameters(row - 1, false);
}
