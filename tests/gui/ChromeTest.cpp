#include "GuiTestEnvironment.h"

#include "app/windows/QtUiThread.h"
#include "app/windows/WindowTable.h"
#include "ui/Buttons.h"
#include "ui/ChromeImageNames.h"
#include "ui/ImageLibrary.h"
#include "ui/WindowOpener.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>

namespace {

TEST(ImageLibrary, FindsEveryRequiredPictureRegardlessOfCase) {
    TImageLibrary library;
    EXPECT_TRUE(library.Missing().empty());
    const QPixmap lower = library.Pixmap("red_horiz");
    const QPixmap upper = library.Pixmap("RED_HORIZ");
    ASSERT_FALSE(lower.isNull());
    EXPECT_EQ(lower.cacheKey(), upper.cacheKey());
    EXPECT_EQ(library.Pixmap("BTNClOSEMIN").size(), QSize(14, 16));
    EXPECT_EQ(library.Pixmap("BG").size(), QSize(76, 51));
    EXPECT_TRUE(library.Pixmap("NO_SUCH_PICTURE").isNull());
}

TEST(ImageLibrary, AMissingPictureIsAClearErrorAndLeavesTheLibraryAsItWas) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Every picture but one, under names of mixed case.
    for (const std::string& name : RequiredImageNames()) {
        if (name == "TOP3")
            continue;
        const QString source = QStringLiteral(":/images/") +
                               QString::fromStdString(name).toLower() + QStringLiteral(".svg");
        ASSERT_TRUE(QFile::copy(
            source, folder.filePath(QString::fromStdString(name) + QStringLiteral(".svg"))));
    }
    TImageLibrary partial(folder.path());
    EXPECT_EQ(partial.Missing(), std::vector<std::string>{"TOP3"});

    TImageLibrary* before = ImageRes.get();
    const QString failure = OpenImageLibrary(folder.path());
    EXPECT_TRUE(failure.contains(QStringLiteral("TOP3"))) << failure.toStdString();
    EXPECT_EQ(ImageRes.get(), before);
}

using TChrome = TStationFixture;

TEST_F(TChrome, ADragOnTheSurfaceMovesTheWindow) {
    TForm2* form = Start();
    const QPoint start = form->pos();
    // On the background, away from every edge and control.
    QTest::mousePress(form, Qt::LeftButton, {}, QPoint(20, 130));
    QMouseEvent move(QEvent::MouseMove, QPointF(50, 150), form->mapToGlobal(QPointF(50, 150)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form, &move);
    QTest::mouseRelease(form, Qt::LeftButton, {}, QPoint(50, 150));
    // Where the windowing system moves the window itself, the position is its business.
    if (form->windowHandle()->startSystemMove())
        GTEST_SKIP() << "the platform moves windows itself";
    EXPECT_EQ(form->pos(), start + QPoint(30, 20));
}

TEST_F(TChrome, EdgesShowTheResizeCursor) {
    TForm2* form = Start();
    const auto cursorAt = [&](QPoint point) {
        QMouseEvent move(QEvent::MouseMove, QPointF(point), form->mapToGlobal(QPointF(point)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(form, &move);
        return form->cursor().shape();
    };
    EXPECT_EQ(cursorAt({2, 200}), Qt::SizeHorCursor);
    EXPECT_EQ(cursorAt({form->width() - 1, form->height() - 1}), Qt::SizeFDiagCursor);
    EXPECT_EQ(cursorAt({200, 0}), Qt::SizeVerCursor);
    EXPECT_EQ(cursorAt({20, 130}), Qt::ArrowCursor);
}

TEST_F(TChrome, AButtonRunsItsActionOnceOnRelease) {
    TForm2* form = Start();
    int runs = 0;
    form->BtnLoadControl->BtnProc = [&] { ++runs; };
    QTest::mousePress(form->BtnLoadControl, Qt::LeftButton);
    EXPECT_TRUE(form->BtnLoadControl->Pressed());
    EXPECT_EQ(runs, 0);
    QTest::mouseRelease(form->BtnLoadControl, Qt::LeftButton);
    EXPECT_FALSE(form->BtnLoadControl->Pressed());
    EXPECT_EQ(runs, 1);
    // Released outside the button: no action.
    QTest::mousePress(form->BtnLoadControl, Qt::LeftButton);
    QTest::mouseRelease(form->BtnLoadControl, Qt::LeftButton, {}, QPoint(-10, -10));
    EXPECT_EQ(runs, 1);
}

TEST_F(TChrome, AShortClickOrASmallSlipNeverMovesTheWindow) {
    TForm2* form = Start();
    const QPoint start = form->pos();
    const QPoint press(20, 130);
    const int slip = QApplication::startDragDistance() - 1;
    const auto moveTo = [&](QPoint point, Qt::MouseButtons held) {
        QMouseEvent move(QEvent::MouseMove, QPointF(point), form->mapToGlobal(QPointF(point)),
                         Qt::NoButton, held, Qt::NoModifier);
        QApplication::sendEvent(form, &move);
    };
    // A click, then the pointer goes on without a button.
    QTest::mouseClick(form, Qt::LeftButton, {}, press);
    moveTo(press + QPoint(40, 40), Qt::NoButton);
    EXPECT_EQ(form->pos(), start);
    // Held, but within the drag distance.
    QTest::mousePress(form, Qt::LeftButton, {}, press);
    moveTo(press + QPoint(slip, 0), Qt::LeftButton);
    EXPECT_EQ(form->pos(), start);
    QTest::mouseRelease(form, Qt::LeftButton, {}, press + QPoint(slip, 0));
    moveTo(press + QPoint(60, 0), Qt::LeftButton);
    EXPECT_EQ(form->pos(), start) << "a move after the release is no drag";
}

TEST_F(TChrome, TheMinimiseGlyphIsABarInTheMiddleOfItsButton) {
    TForm2* form = Start();
    TFormButton* button = form->FormImages->BtnMinimizeForm;
    const QImage image = button->grab().toImage().scaled(button->size());
    int top = image.height();
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            if (colour.red() > 230 && colour.green() > 230 && colour.blue() > 230) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    ASSERT_GE(bottom, top) << "no glyph drawn";
    // Centred within a pixel, not on the bottom edge.
    EXPECT_LE(std::abs((top + bottom + 1) - image.height()), 2)
        << "glyph rows " << top << ".." << bottom << " of " << image.height();
}

TEST_F(TChrome, WindowsOpenInTheMiddleOfTheScreen) {
    TForm2* form = Start();
    const QRect screen = form->screen()->availableGeometry();
    // In the middle; a window larger than the screen keeps its header on it.
    const auto placed = [&](const QWidget* window) {
        const auto axis = [](int start, int room, int size, int at) {
            return room >= size ? std::abs(2 * (at - start) + size - room) <= 2 : at == start;
        };
        return axis(screen.left(), screen.width(), window->width(), window->x()) &&
               axis(screen.top(), screen.height(), window->height(), window->y());
    };
    EXPECT_TRUE(placed(form)) << form->x() << ", " << form->y();
    for (TWindowId id :
         {TWindowId::Lang, TWindowId::ProgramSettings, TWindowId::ConnectNewDevice}) {
        OpenWindow(id);
        QWidget* window = WindowOf(id);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(placed(window))
            << window->objectName().toStdString() << " at " << window->x() << ", " << window->y();
    }
}

TEST_F(TChrome, TheMinimiseButtonMinimises) {
    TForm2* form = Start();
    QTest::mouseClick(form->FormImages->BtnMinimizeForm, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(form->isMinimized(), 5000);
}

TEST(QtUiThread, InvokeRunsOnTheUiThreadAndWaits) {
    TQtUiThread ui;
    std::atomic<bool> done{false};
    QThread* ranOn = nullptr;
    std::thread worker([&] {
        UiThread().invoke([&] { ranOn = QThread::currentThread(); });
        done = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(done.load(), 5000);
    worker.join();
    EXPECT_EQ(ranOn, QThread::currentThread());

    bool inline_ = false;
    UiThread().invoke([&] { inline_ = true; }); // from the UI thread itself: no deadlock
    EXPECT_TRUE(inline_);
}

TEST(QtUiThread, ShutDownReleasesAWaitingInvokeWithoutRunningIt) {
    TQtUiThread ui;
    std::atomic<bool> returned{false};
    std::atomic<bool> ran{false};
    std::thread worker([&] {
        UiThread().invoke([&] { ran = true; });
        returned = true;
    });
    // The UI does not turn: the worker waits until shut-down begins.
    QTest::qSleep(50);
    EXPECT_FALSE(returned.load());
    ui.BeginShutdown();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!returned && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_TRUE(returned.load());
    worker.join();
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran.load());

    bool posted = false;
    UiThread().post([&] { posted = true; });
    QCoreApplication::processEvents();
    EXPECT_FALSE(posted);
}

} // namespace
