/*
 * Gives the GUI tests one running QApplication and a fresh station for each test. The global
 * environment is registered during static initialisation, so googletest builds the application
 * before the first test and destroys it after the last. A fixture makes its own folder with data/
 * in it; a test writes its settings there first, because Start() builds the main window with that
 * folder as its working folder. Stop() deletes the window, at the latest in the fixture's
 * destructor.
 */
#include "GuiTestEnvironment.h"

#include "core/CommonDatas.h"
#include "link/ControllerLink.h"
#include "link/Log.h"
#include "ui/ImageLibrary.h"

#include <QApplication>
#include <QTemporaryFile>
#include <QTest>

#include <fstream>
#include <sstream>

namespace {

// One application for the whole test program, on the offscreen platform
// unless told otherwise; its one screen is a laptop's, 1366 x 768 logical
// pixels at whatever scale.
class TQtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
        if (platform.isEmpty() || platform == "offscreen") {
            bool number = false;
            double scale = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&number);
            // Unset or unreadable text leaves number false, and the scale falls back to 1.
            if (!number || scale <= 0)
                scale = 1;
            // Qt divides the screen by the scale factor, so the size is multiplied first: at 1.5
            // the file says 2049 x 1152.
            ASSERT_TRUE(FScreens.open());
            FScreens.write(QStringLiteral(R"({"screens": [{"name": "laptop", "x": 0, "y": 0,
                "width": %1, "height": %2, "logicalDpi": 96, "logicalBaseDpi": 96,
                "dpr": 1}]})")
                               .arg(qRound(1366 * scale))
                               .arg(qRound(768 * scale))
                               .toUtf8());
            FScreens.close();
            qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + FScreens.fileName().toUtf8());
        }
        FApplication = std::make_unique<QApplication>(FArgc, FArgv);
        QApplication::setQuitOnLastWindowClosed(false);
        const QString failure = OpenImageLibrary();
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    }
    void TearDown() override { FApplication.reset(); }

private:
    // QApplication keeps references to argc and argv, so both are members that live longer than it
    // does.
    int FArgc = 1;
    char FName[16] = "xqj_test_gui";
    char* FArgv[2] = {FName, nullptr};
    QTemporaryFile FScreens;
    std::unique_ptr<QApplication> FApplication;
};

[[maybe_unused]] ::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new TQtEnvironment);

} // namespace

TStationFixture::TStationFixture() {
    std::filesystem::create_directories(FFolder / "data");
    // The log is shared by the whole program and would still hold an earlier test's lines.
    EventLog().Clear();
}

TStationFixture::~TStationFixture() {
    Stop();
}

void TStationFixture::WriteFile(const std::string& name,
                                const std::vector<std::string>& lines) const {
    std::ofstream file(FFolder / "data" / name, std::ios::binary);
    for (const std::string& line : lines)
        file << line << "\r\n";
}

std::string TStationFixture::ReadFile(const std::string& name) const {
    std::ifstream file(FFolder / "data" / name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

bool TStationFixture::Exists(const std::string& name) const {
    return std::filesystem::exists(FFolder / "data" / name);
}

TControllerId TStationFixture::RowIdentity(const std::string& alias) {
    return ControllerIdentity(ConTypeComPort, "by hand: " + alias);
}

TForm2* TStationFixture::Start() {
    TStationOptions options;
    options.Places.WorkingFolder = FFolder;
    options.Places.ProgramFolder = FFolder;
    options.KeyFolder = FFolder / "key";
    FForm = new TForm2(options);
    FForm->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(FForm));
    return FForm;
}

// A second call does nothing, so a test may stop the station itself before the destructor does.
void TStationFixture::Stop() {
    delete FForm;
    FForm = nullptr;
}
