#pragma once

#include "motion/DirectControlRules.h"

#include <QColor>
#include <QTabWidget>
#include <QWidget>

#include <functional>

class QTableWidget;
class QToolButton;

// A tab page of the command tables; a Color other than the button face fills it.
class TProgPage : public QWidget {
    Q_OBJECT
public:
    explicit TProgPage(QWidget* parent = nullptr);
    QColor Color;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The page control with owner-drawn tabs: the active one bold on its page's Color.
class TPageControl : public QTabWidget {
    Q_OBJECT
public:
    explicit TPageControl(QWidget* parent);
};

// The tab pages with their command tables, shared by the two motion windows.
// Page "ProgPage<k>" holds table "ProgTable<k>"; PagesNameCount is the
// highest k handed out and numbers are never reused while the window lives.
// Below the last command a table always has one empty row.
class TCommandTables : public QWidget {
    Q_OBJECT
public:
    // `columns`: 6 with the Result column (direct control), 5 without.
    TCommandTables(QWidget* parent, int columns);

    // The caption of tab `number` in the current language ("List 0", "List 1").
    std::function<QString(int number)> TabCaption;
    // Runs for every table made after the first (the window prepares that one itself).
    std::function<void(QTableWidget*)> TableMade;
    // Whether a table has changes not saved (its caption gets the mark); unset, none has.
    std::function<bool(QTableWidget*)> Unsaved;

    int PagesNameCount = 0;
    TPageControl* PageControl1;
    QToolButton* BtnPlus;
    QToolButton* BtnMinus;

    // The active tab's table, found through the page's name; null when none.
    QTableWidget* ActiveTable() const;
    QTableWidget* Table(int k) const;
    std::vector<QTableWidget*> Tables() const;

    void CreateNewTabElements();
    // Makes page k (its caption that of tab k - 1) unless it exists; its table.
    QTableWidget* CreateTab(int k);
    // The tabs' captions again, with their unsaved marks.
    void RefreshCaptions();
    void BtnMinusClick();
    void ClearCommandTable();
    // Fills the trailing empty row with cells 1 to 4 and adds a new empty
    // row; the row's index.
    int AppendRow(QTableWidget* table, const TCommandRowCells& cells);
    // The header texts and the tabs' captions in the current language.
    void TranslateHeaders();
    // Every Command cell whose Code the catalogue knows, in the current language.
    void TranslateCommandTable();
    // Writes one cell, making its item when the cell has none.
    static void SetCell(QTableWidget* table, int row, int column, const QString& text);
    // Recomputes the height of a row after a cell changed.
    static void FitRow(QTableWidget* table, int row);

private:
    QTableWidget* MakeTable(QWidget* page, int k);
    // The caption of the tab of page k.
    QString Caption(int k) const;
    // The Code column as wide as the catalogue's longest code.
    void FitCodeColumn(QTableWidget* table);
    int FColumns;
};
