#include "GuiTestEnvironment.h"

#include "app/windows/LangWindow.h"
#include "app/windows/LogModel.h"
#include "app/windows/LogWindow.h"
#include "app/windows/ProgramSettingsWindow.h"
#include "app/windows/WindowTable.h"
#include "base/Lang.h"
#include "core/CommandCatalogue.h"
#include "core/CommonDatas.h"
#include "core/WindowDirectory.h"
#include "link/Log.h"
#include "motion/windows/LoadProgramWindow.h"
#include "ui/Buttons.h"
#include "ui/MyMenu.h"
#include "ui/WindowOpener.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTest>

#include <map>

namespace {

std::string Main(int index, const char* language) {
    TLang lang;
    lang.LoadLangFromRes(language);
    return lang.GetLangMainForm(index);
}

std::string AddF(int index, const char* language) {
    TLang lang;
    lang.LoadLangFromRes(language);
    return lang.GetLangAddF(index);
}

QString Caption(const TPictureButton* button) {
    return button->Caption();
}

using TStartup = TStationFixture;

TEST_F(TStartup, WithoutSettingsFileStartsWithTheDefaults) {
    TForm2* form = Start();
    ASSERT_TRUE(CommonDatas);
    EXPECT_EQ(CommonDatas->Language, "EN");
    EXPECT_EQ(CommonDatas->ConnectionFile, "data/default.cnt");
    EXPECT_EQ(Caption(form->BtnLoadControl).toStdString(), Main(0, "EN"));
    EXPECT_EQ(Caption(form->BtnSetPassword).toStdString(), Main(4, "EN"));
    EXPECT_EQ(form->topMenu->lblInfo->text().toStdString(), AddF(113, "EN"));
    // The log window exists from start-up, hidden, so every line has a place to go.
    ASSERT_TRUE(FormLog);
    EXPECT_FALSE(FormLog->isVisible());
    EXPECT_TRUE(WindowDirectory().IsOpen(TWindowId::Log));
    EXPECT_FALSE(WindowDirectory().IsOpen(TWindowId::DirectControl));
    EXPECT_EQ(Form2.data(), form);
}

TEST_F(TStartup, ReadsTheSavedLanguageBeforeLoadingTextsAndCatalogue) {
    WriteFile("settings.txt", {"Program Settings:", "<LANG>=ESP", "<READ_STATUS_TIME>=222"});
    TForm2* form = Start();
    EXPECT_EQ(CommonDatas->Language, "ESP");
    EXPECT_EQ(SocketResponseTime.load(), 222);
    EXPECT_EQ(Caption(form->BtnDirectControl).toStdString(), Main(1, "ESP"));
    EXPECT_NE(Main(1, "ESP"), Main(1, "EN"));

    TLang spanish;
    spanish.LoadLangFromRes("ESP");
    const std::string spanishCatalogue = GetCommandText(CMD_PowerSTEP01_GET_SPEED);
    TLang english;
    english.LoadLangFromRes("EN");
    FillCommandsArray(english);
    EXPECT_NE(spanishCatalogue, GetCommandText(CMD_PowerSTEP01_GET_SPEED))
        << "the catalogue was filled from the Spanish tables";
}

TEST_F(TStartup, ShutDownReleasesTheSharedObjectsAndTheWindows) {
    Start();
    OpenWindow(TWindowId::Lang);
    QPointer<TFormLog> log = FormLog;
    Stop();
    EXPECT_FALSE(CommonDatas);
    EXPECT_FALSE(log);
    EXPECT_FALSE(FormLang);
    EXPECT_FALSE(Form2);
    EXPECT_FALSE(WindowDirectory().IsOpen(TWindowId::Log));
}

using TSingleInstance = TStationFixture;

TEST_F(TSingleInstance, EachMenuItemShowsTheSameWindowAgain) {
    Start();
    OpenWindow(TWindowId::Lang);
    TFormLang* first = FormLang;
    ASSERT_TRUE(first);
    OpenWindow(TWindowId::Lang);
    EXPECT_EQ(FormLang.data(), first);

    OpenWindow(TWindowId::ProgramSettings);
    TFormSaveProgramSettings* settings = FormSaveProgramSettings;
    settings->showMinimized();
    OpenWindow(TWindowId::ProgramSettings);
    EXPECT_EQ(FormSaveProgramSettings.data(), settings);
    EXPECT_FALSE(settings->isMinimized()) << "a minimised window comes back";

    TFormLog* log = FormLog;
    OpenWindow(TWindowId::Log);
    OpenWindow(TWindowId::Log);
    EXPECT_EQ(FormLog.data(), log);
    EXPECT_TRUE(log->isVisible());
}

TEST_F(TSingleInstance, ClosingTheLanguageWindowDestroysItAndTheLogOnlyHides) {
    Start();
    OpenWindow(TWindowId::Lang);
    FormLang->close();
    QTRY_VERIFY_WITH_TIMEOUT(!FormLang, 5000);
    OpenWindow(TWindowId::Log);
    TFormLog* log = FormLog;
    log->CloseForm();
    EXPECT_FALSE(log->isVisible());
    EXPECT_EQ(FormLog.data(), log);
}

TEST_F(TSingleInstance, TheProgramLoadButtonOpensOneEditorThatClosingHides) {
    TForm2* form = Start();
    QTest::mouseClick(form->BtnLoadControl, Qt::LeftButton);
    TFormLoadProgram* editor = FormLoadProgram;
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->isVisible());
    editor->CloseForm();
    EXPECT_FALSE(editor->isVisible());
    QTest::mouseClick(form->BtnLoadControl, Qt::LeftButton);
    EXPECT_EQ(FormLoadProgram.data(), editor);
    EXPECT_TRUE(editor->isVisible());
}

// Every text of the open windows and of the catalogue, to compare languages.
std::map<std::string, std::string> VisibleTexts() {
    std::map<std::string, std::string> texts;
    for (TChromeWindow* window : OpenWindowsInTranslationOrder()) {
        const std::string prefix = window->windowTitle().toStdString() + "/";
        for (const QLabel* label : window->findChildren<QLabel*>())
            if (!label->objectName().isEmpty() && !label->text().isEmpty())
                texts[prefix + label->objectName().toStdString()] = label->text().toStdString();
        for (const TPictureButton* button : window->findChildren<TPictureButton*>())
            texts[prefix + button->objectName().toStdString()] = button->Caption().toStdString();
        for (const QCheckBox* box : window->findChildren<QCheckBox*>())
            texts[prefix + box->objectName().toStdString()] = box->text().toStdString();
        texts[prefix + "menu"] = window->topMenu->MenuSeeLogs->text().toStdString() +
                                 window->topMenu->MenuProgramSettings->text().toStdString();
    }
    texts["lang/lbl1"] = FormLang->lbl1->text().toStdString();
    texts["lang/combo"] = FormLang->ComboBoxLang->currentText().toStdString();
    for (int code = 0; code <= 60; ++code)
        texts["catalogue/" + std::to_string(code)] =
            GetCommandText(static_cast<TCOMMANDS_CMD_Type>(code));
    return texts;
}

using TLanguageSwitch = TStationFixture;

TEST_F(TLanguageSwitch, RoundTripGivesExactlyTheEnglishTexts) {
    TForm2* form = Start();
    OpenWindow(TWindowId::Log);
    OpenWindow(TWindowId::ProgramSettings);
    OpenWindow(TWindowId::Lang);
    const auto english = VisibleTexts();
    ASSERT_GT(english.size(), 70u);

    const int esp = FormLang->ComboBoxLang->findText(QStringLiteral("ESP"));
    const int en = FormLang->ComboBoxLang->findText(QStringLiteral("EN"));
    ASSERT_GE(esp, 0);
    FormLang->LanguageChosen(esp);
    EXPECT_EQ(CommonDatas->Language, "ESP");
    EXPECT_EQ(Caption(form->BtnListConnected).toStdString(), Main(3, "ESP"));
    EXPECT_EQ(FormLog->BtnClear->Caption().toStdString(), AddF(2, "ESP"));
    EXPECT_EQ(FormSaveProgramSettings->btnApply->Caption().toStdString(), AddF(265, "ESP"));
    const auto spanish = VisibleTexts();
    int changed = 0;
    for (const auto& [key, text] : english)
        changed += spanish.at(key) != text;
    EXPECT_GT(changed, 60);

    FormLang->LanguageChosen(en);
    EXPECT_EQ(VisibleTexts(), english);
}

TEST_F(TLanguageSwitch, AWindowOpenedLaterShowsTheNewLanguage) {
    Start();
    OpenWindow(TWindowId::Lang);
    FormLang->LanguageChosen(FormLang->ComboBoxLang->findText(QStringLiteral("ESP")));
    OpenWindow(TWindowId::ProgramSettings);
    EXPECT_EQ(FormSaveProgramSettings->chbxSaveProgramSettings->text().toStdString(),
              AddF(267, "ESP"));
}

TEST_F(TLanguageSwitch, TheLanguageWindowNeverGetsSmallerThanItsMinimum) {
    Start();
    OpenWindow(TWindowId::Lang);
    FormLang->resize(200, 100);
    EXPECT_GE(FormLang->width(), 385);
    EXPECT_GE(FormLang->height(), 200);
}

using TExitSave = TStationFixture;

TEST_F(TExitSave, TheHeaderCloseButtonSavesTheSettings) {
    WriteFile("settings.txt", {"Program Settings:", "<SAVE_PROG_PARAM>=1", "<LANG>=EN"});
    TForm2* form = Start();
    CommonDatas->Language = "ESP";
    ASSERT_TRUE(form->FormImages && form->FormImages->BtnCloseForm);
    QTest::mouseClick(form->FormImages->BtnCloseForm, Qt::LeftButton);
    EXPECT_FALSE(form->isVisible());
    EXPECT_NE(ReadFile("settings.txt").find("<LANG>=ESP\r\n"), std::string::npos);
    EXPECT_TRUE(Exists("default.cnt"));
    EXPECT_TRUE(Exists("default.mtr"));
}

TEST_F(TExitSave, ClosingAnyOtherWayLeavesTheFilesUntouched) {
    WriteFile("settings.txt", {"Program Settings:", "<SAVE_PROG_PARAM>=1", "<LANG>=EN"});
    const std::string before = ReadFile("settings.txt");
    TForm2* form = Start();
    CommonDatas->Language = "ESP";
    form->close(); // what the system's close command (Alt+F4) does
    Stop();
    EXPECT_EQ(ReadFile("settings.txt"), before);
    EXPECT_FALSE(Exists("default.cnt"));
    EXPECT_FALSE(Exists("default.mtr"));
}

TEST_F(TExitSave, ProgramSettingsApplyChangesTheValuesInMemory) {
    Start();
    OpenWindow(TWindowId::ProgramSettings);
    TFormSaveProgramSettings* window = FormSaveProgramSettings;
    EXPECT_EQ(window->lblCommandHandlingTimeValue->text(), QStringLiteral("150"));
    EXPECT_EQ(window->cbxCommandHandlingTime->currentText(), QStringLiteral(".."));
    window->cbxCommandHandlingTime->setCurrentIndex(3);
    window->chbxSaveProgramSettings->setChecked(true);
    QTest::mouseClick(window->btnApply, Qt::LeftButton);
    EXPECT_EQ(LanCommandHandlingTime.load(), 350);
    EXPECT_EQ(SocketResponseTime.load(), 150) << "\"..\" keeps the old value";
    EXPECT_EQ(window->lblCommandHandlingTimeValue->text(), QStringLiteral("350"));
    EXPECT_TRUE(CommonDatas->SaveProgramSettings);
}

TEST_F(TExitSave, ProgramSettingsShowWhereTheFilesAreKept) {
    Start();
    OpenWindow(TWindowId::ProgramSettings);
    const QLabel* label = FormSaveProgramSettings->lblFilesFolder;
    const QString folder = QString::fromStdString(FFolder.string());
    EXPECT_EQ(label->toolTip(), folder);
    EXPECT_TRUE(label->text().startsWith(QStringLiteral("Files are kept in: ")))
        << label->text().toStdString();
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width());
}

using TLogWindow = TStationFixture;

TEST_F(TLogWindow, ShowsEarlierLinesColouredByStatus) {
    Start();
    AddLogText2("dev", "plain", 0);
    AddLogText2("dev", "failure", 1);
    AddLogText2("dev", "success", 2);
    OpenWindow(TWindowId::Log);
    TLogModel* model = FormLog->Model;
    ASSERT_EQ(model->rowCount(), 3);
    const auto colour = [&](int row) {
        return model->data(model->index(row), Qt::ForegroundRole).value<QColor>();
    };
    EXPECT_EQ(colour(0), QColor(Qt::black));
    EXPECT_EQ(colour(1), QColor(0xFF, 0, 0));
    EXPECT_EQ(colour(2), QColor(0, 0x80, 0));
    EXPECT_TRUE(model->data(model->index(1), Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(model->data(model->index(2), Qt::FontRole).isValid());
    EXPECT_TRUE(model->data(model->index(1), Qt::DisplayRole)
                    .toString()
                    .endsWith(QStringLiteral(" >>> dev >>> failure")));
}

TEST_F(TLogWindow, KeepsHistoryWhileHiddenAndClearEmptiesIt) {
    Start();
    OpenWindow(TWindowId::Log);
    AddLogText2("dev", "one", 0);
    QTRY_COMPARE_WITH_TIMEOUT(FormLog->Model->rowCount(), 1, 5000);
    FormLog->CloseForm();
    AddLogText2("dev", "two", 0);
    AddLogText2("dev", "three", 0);
    OpenWindow(TWindowId::Log);
    EXPECT_EQ(FormLog->Model->rowCount(), 3);

    QTest::mouseClick(FormLog->BtnClear, Qt::LeftButton);
    EXPECT_EQ(FormLog->Model->rowCount(), 0);
    AddLogText2("dev", "four", 2);
    QTRY_COMPARE_WITH_TIMEOUT(FormLog->Model->rowCount(), 1, 5000);
    EXPECT_TRUE(FormLog->Model->data(FormLog->Model->index(0), Qt::DisplayRole)
                    .toString()
                    .endsWith(QStringLiteral("four")));
    EXPECT_FALSE(FormLog->LblDropped->isVisible());
}

TEST(LogModel, FollowsTheStoreAsItDropsItsOldestLines) {
    std::mutex lock;
    TEventLog log(lock, 3);
    TLogModel model(log);
    for (const char* text : {"a", "b", "c", "d", "e"})
        log.Add("s", text, 0);
    EXPECT_TRUE(model.Refresh());
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_TRUE(model.data(model.index(0), Qt::DisplayRole).toString().endsWith("c"));
    log.Add("s", "f", 0);
    EXPECT_TRUE(model.Refresh());
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_TRUE(model.data(model.index(2), Qt::DisplayRole).toString().endsWith("f"));
    EXPECT_EQ(log.Dropped(), 3u);
    EXPECT_FALSE(model.Refresh()) << "nothing new, no notification";
}

} // namespace
