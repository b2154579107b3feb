/*
 * Feeds program rows straight to a preview widget, with no controller or station, and checks both
 * what it computes and what it paints. SetRows leaves the computation to a later turn of the event
 * loop, so the test waits for the count of computations before it reads the result, the texts or a
 * grabbed image.
 */
#include "motion/windows/MotionPreview.h"

#include "base/Lang.h"
#include "protocol/CommandCatalogue.h"

#include <QApplication>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class MotionPreviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(qApp) << "the GUI test environment's application";
        ASSERT_TRUE(Lang.LoadLangFromRes("EN"));
        FillCommandsArray(Lang);
        preview.translate(); // made before the table was loaded
        // A fixed size, because the pixel counts below depend on it.
        preview.resize(600, 400);
    }

    // Pixels of the plot's pen colours, near enough (anti-aliasing blends).
    static int Coloured(const QImage& image, QColor colour) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Adds 1 when the three channel differences sum to less than 40: (10, 95, 210)
                // against (0, 90, 200) gives 10 + 5 + 10 = 25 and counts.
                n += std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                         std::abs(c.blue() - colour.blue()) <
                     40;
            }
        return n;
    }

    TMotionPreview preview;
};

TEST_F(MotionPreviewTest, PaintsTheRowsItIsFedAndFollowsTheirChanges) {
    TPreviewMemories memories;
    memories[0] = {{"MOVE_F", "3000"}, {"WAIT_IN0", "0"}, {"MOVE_R", "1000"}, {"END", "0"}};
    preview.SetRows(memories, 0);
    memories[0][0].Param = "4000"; // a second change in the same turn
    preview.SetRows(memories, 0);
    // Two SetRows calls in one turn make one computation, with the later rows: 4000 - 1000 ends at
    // 3000, and the travel is 4000 + 1000 = 5000.
    QTRY_COMPARE_WITH_TIMEOUT(preview.Computations(), 1, 5000);
    EXPECT_EQ(preview.Preview().EndPosition, 3000);
    EXPECT_TRUE(preview.TotalsText().contains(QStringLiteral("Travel, steps: 5000")))
        << preview.TotalsText().toStdString();
    ASSERT_FALSE(preview.NotesText().isEmpty());
    EXPECT_TRUE(preview.NotesText().front().startsWith(QStringLiteral("0:1 waits for a signal")));

    const QImage first = preview.grab().toImage();
    EXPECT_GT(Coloured(first, QColor(0, 90, 200)), 100) << "the position curve";
    EXPECT_GT(Coloured(first, QColor(0, 140, 60)), 100) << "the speed curve";
    EXPECT_EQ(Coloured(first, QColor(200, 0, 0)), 0) << "no row stops the write";

    memories[0][2].Param = "99999999"; // the write stops at the third row
    preview.SetRows(memories, 0);
    QTRY_COMPARE_WITH_TIMEOUT(preview.Computations(), 2, 5000);
    ASSERT_TRUE(preview.Preview().StopRow);
    EXPECT_EQ(*preview.Preview().StopRow, 2);
    // The refused MOVE_R no longer runs, so the position stays at 4000.
    EXPECT_EQ(preview.Preview().EndPosition, 4000);
    EXPECT_TRUE(preview.NotesText().front().startsWith(QStringLiteral("0:2: Wrong command data")));
    const QImage second = preview.grab().toImage();
    EXPECT_GT(Coloured(second, QColor(200, 0, 0)), 50) << "the stop is marked";
    EXPECT_NE(first, second);
    EXPECT_EQ(preview.windowTitle(), QStringLiteral("Motion preview"));
}

} // namespace
