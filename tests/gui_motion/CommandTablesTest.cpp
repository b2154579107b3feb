/*
 * Checks the tabbed command tables on their own, with no link or station: how pages are numbered
 * and named, and how rows are appended, translated and cleared. The fixture loads the English
 * texts and fills the command catalogue before each test, since the expected captions and command
 * names come from them. The page test presses the real plus and minus buttons and then reads the
 * widgets.
 */
#include "motion/windows/CommandTables.h"

#include "base/Lang.h"
#include "protocol/CommandCatalogue.h"

#include <QApplication>
#include <QTableWidget>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class CommandTablesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(qApp) << "the GUI test environment's application";
        ASSERT_TRUE(Lang.LoadLangFromRes("EN"));
        FillCommandsArray(Lang);
        tables.TabCaption = [](int number) {
            return QString::fromStdString(Lang.GetLangAddF(40)) + QLatin1Char(' ') +
                   QString::number(number);
        };
        // The first page was made together with the member, before TabCaption was set, so it gets
        // its name only by this call.
        tables.TranslateHeaders();
    }

    QString Caption(int index) const { return tables.PageControl1->tabText(index); }

    TCommandTables tables{nullptr, 6};
};

TEST_F(CommandTablesTest, PagesAndTablesShareTheirNumberWhichIsNeverReused) {
    EXPECT_EQ(tables.PagesNameCount, 1);
    EXPECT_EQ(Caption(0), QStringLiteral("List 0"));
    ASSERT_TRUE(tables.ActiveTable());
    EXPECT_EQ(tables.ActiveTable()->objectName(), QStringLiteral("ProgTable1"));
    EXPECT_EQ(tables.ActiveTable()->rowCount(), 1) << "the trailing empty row";

    // Eleven more pages bring the counter from 1 to 12. Captions count from 0 and table names from
    // 1, so page 12 is List 11.
    for (int i = 0; i < 11; ++i)
        tables.BtnPlus->click();
    EXPECT_EQ(tables.PagesNameCount, 12);
    EXPECT_EQ(tables.ActiveTable()->objectName(), QStringLiteral("ProgTable12"));
    EXPECT_EQ(Caption(11), QStringLiteral("List 11")) << "new tabs are named like the first";
    tables.BtnMinus->click();
    EXPECT_FALSE(tables.Table(12));
    EXPECT_TRUE(tables.Table(1));
    EXPECT_EQ(tables.PageControl1->currentIndex(), 0);
    // Number 12 went with its page, so the next table is 13. Removing the last page, further down,
    // starts the count again at 1.
    tables.BtnPlus->click();
    EXPECT_EQ(tables.ActiveTable()->objectName(), QStringLiteral("ProgTable13"));

    // Removing every page leaves a fresh first page.
    while (tables.PageControl1->count() > 1)
        tables.BtnMinus->click();
    tables.BtnMinus->click();
    EXPECT_EQ(tables.PagesNameCount, 1);
    EXPECT_EQ(tables.PageControl1->count(), 1);
    EXPECT_EQ(Caption(0), QStringLiteral("List 0"));
    EXPECT_EQ(tables.ActiveTable()->objectName(), QStringLiteral("ProgTable1"));
}

TEST_F(CommandTablesTest, RowsKeepOneEmptyRowBelowAndTranslateByTheirCode) {
    QTableWidget* table = tables.ActiveTable();
    EXPECT_EQ(tables.AppendRow(table, {"old text", "12", "2400", "MOVE_F", 2400}), 0);
    EXPECT_EQ(tables.AppendRow(table, {"kept", "1", "1", "NOT_A_CODE", 1}), 1);
    EXPECT_EQ(table->rowCount(), 3);
    // Column 4 holds the code by which column 1 is translated. MOVE_F is in the catalogue and gets
    // its text; NOT_A_CODE is not, so its row keeps what it had.
    tables.TranslateCommandTable();
    EXPECT_EQ(table->item(0, 1)->text().toStdString(), GetCommandText(CMD_PowerSTEP01_MOVE_F));
    EXPECT_EQ(table->item(1, 1)->text(), QStringLiteral("kept"));
    tables.ClearCommandTable();
    EXPECT_EQ(table->rowCount(), 1);
    EXPECT_FALSE(table->item(0, 1));
    EXPECT_EQ(table->horizontalHeaderItem(0)->text(), QStringLiteral("№"));
    EXPECT_EQ(table->horizontalHeaderItem(5)->text(), QStringLiteral("Result"));

    // A code has no blank to break it at: its column holds the longest one whole.
    const QFontMetrics metrics(table->font());
    for (const TCMD_POWERSTEP01_Rec& row : ArrayOfCMDRec)
        EXPECT_LT(metrics.horizontalAdvance(QString::fromStdString(row.TextCode)),
                  table->columnWidth(4) - 8)
            << row.TextCode;
}

} // namespace
