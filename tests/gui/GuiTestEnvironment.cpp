#include "GuiTestEnvironment.h"

#include "core/CommonDatas.h"
#include "link/ControllerLink.h"
#include "link/Log.h"
#include "ui/ImageLibrary.h"

#include <QApplication>
#include <QTest>

#include <fstream>
#include <sstream>

namespace {

// One application for the whole test program, on the offscreen platform
// unless told otherwise.
class TQtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        FApplication = std::make_unique<QApplication>(FArgc, FArgv);
        QApplication::setQuitOnLastWindowClosed(false);
        const QString failure = OpenImageLibrary();
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    }
    void TearDown() override { FApplication.reset(); }

private:
    int FArgc = 1;
    char FName[16] = "xqj_test_gui";
    char* FArgv[2] = {FName, nullptr};
    std::unique_ptr<QApplication> FApplication;
};

[[maybe_unused]] ::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new TQtEnvironment);

} // namespace

TStationFixture::TStationFixture() {
    std::filesystem::create_directories(FFolder / "data");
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

void TStationFixture::Stop() {
    delete FForm;
    FForm = nullptr;
}
