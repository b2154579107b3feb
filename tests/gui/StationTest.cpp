/*
 * Drives the whole station through its windows and checks start-up, shut-down, language switching,
 * timing settings, saving on exit and the log window. A typical test writes settings files, calls
 * Start(), opens windows with OpenWindow(), acts by clicks or direct calls, and then reads the
 * window pointers, the shared values and the files. The pointers, such as FormLog and FormLang,
 * become null when their window is destroyed, which is how the tests tell hiding from closing.
 * Effects that arrive through the event loop are polled for up to five seconds. The last two tests
 * need no station: they pair a log model with a small store of their own.
 */
#include "GuiTestEnvironment.h"
#include "link/LinkManager.h"

#include "admin/windows/ChangeLANParametersWindow.h"
#include "admin/windows/ResetControllerWindow.h"
#include "app/windows/LangWindow.h"
#include "app/windows/LogModel.h"
#include "app/windows/LogView.h"
#include "app/windows/LogWindow.h"
#include "app/windows/ProgramSettingsWindow.h"
#include "app/windows/WindowTable.h"
#include "base/Lang.h"
#include "base/TextFile.h"
#include "base/TextNumbers.h"
#include "core/CommonDatas.h"
#include "link/Log.h"
#include "motion/windows/LoadProgramWindow.h"
#include "protocol/CommandCatalogue.h"
#include "ui/Buttons.h"
#include "ui/MyMenu.h"
#include "ui/WindowDirectory.h"
#include "ui/WindowOpener.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>

#include <map>

namespace {

// Loads the language into a table of its own, so the expected text does not depend on the language
// the running station has switched to.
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
    // IsOpen() tells that a window exists, not that it can be seen: the hidden log window counts
    // as open.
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
    // The catalogue is one shared table. Its Spanish text is copied into a string here, before
    // FillCommandsArray() below overwrites the table with English.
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
    // A QPointer copy becomes null when the object itself is destroyed, so the check below proves
    // that the log window was deleted and not merely that FormLog was reset.
    QPointer<TFormLog> log = FormLog;
    Stop();
    EXPECT_FALSE(CommonDatas);
    EXPECT_FALSE(log);
    EXPECT_FALSE(FormLang);
    EXPECT_FALSE(Form2);
    EXPECT_FALSE(WindowDirectory().IsOpen(TWindowId::Log));
}

TEST_F(TStartup, AChangeOfTheControllersRebuildsTheListsOfTheOpenWindows) {
    Start();
    OpenWindow(TWindowId::ChangeLAN);
    OpenWindow(TWindowId::ResetController);
    ASSERT_TRUE(FormChangeLANParameters);
    ASSERT_TRUE(FormResetController);
    EXPECT_EQ(FormResetController->CbxControllers->count(), 0);
    Tcontroller row;
    row.alias = "axis";
    // The row goes in before the renewal, because the lists are rebuilt from the rows present at
    // that call. One renewal must reach both open windows.
    LinkManager().AppendRow(row);
    LinkManager().RenewAllControllerLists();
    EXPECT_EQ(FormChangeLANParameters->CbxControllers->count(), 1);
    EXPECT_EQ(FormResetController->CbxControllers->count(), 1);
    EXPECT_EQ(FormResetController->CbxControllers->itemText(0), QStringLiteral("axis"));
}

using TSingleInstance = TStationFixture;

TEST_F(TSingleInstance, EachMenuItemShowsTheSameWindowAgain) {
    Start();
    OpenWindow(TWindowId::Lang);
    // The address is kept for comparison: a second OpenWindow() that built a new window would
    // leave FormLang pointing elsewhere.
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
    // This window is destroyed by way of the event loop, so the pointer is polled. The log window
    // below hides within the call and can be checked at once.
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
    // Closing the editor only hides it, so the next click must bring back the same object rather
    // than build another.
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
        const std::string prefix = std::string(window->metaObject()->className()) + "/";
        texts[prefix + "title"] = window->windowTitle().toStdString();
        // Labels without an object name are skipped, since they would all share one key per window
        // class and overwrite each other. Empty labels are skipped as well, so a label that has
        // text in just one language shows up as a missing key.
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
    // FormLang is used without a check, so the language window has to be open before this function
    // is called.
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
    // The catalogue gives 61 entries (codes 0 to 60) and the language window two more by name, so
    // more than 70 means that texts of the open windows were collected too. It guards against
    // comparing nearly empty maps.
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
    // Counts the keys whose text differs. Some words may be the same in both languages, so the
    // test asks for more than 60 changes and not for a change under every key; a key that
    // disappears fails at once.
    int changed = 0;
    for (const auto& [key, text] : english) {
        const auto found = spanish.find(key);
        ASSERT_NE(found, spanish.end()) << key;
        changed += found->second != text;
    }
    EXPECT_GT(changed, 60);

    FormLang->LanguageChosen(en);
    // Comparing the maps checks keys as well as texts, so a label left in Spanish, gone missing or
    // newly filled after the round trip fails here.
    EXPECT_EQ(VisibleTexts(), english);
}

TEST_F(TLanguageSwitch, AWindowOpenedLaterShowsTheNewLanguage) {
    Start();
    OpenWindow(TWindowId::Lang);
    FormLang->LanguageChosen(FormLang->ComboBoxLang->findText(QStringLiteral("ESP")));
    // This window did not exist during the switch, so it has to take its texts from the current
    // language while it is being built.
    OpenWindow(TWindowId::ProgramSettings);
    EXPECT_EQ(FormSaveProgramSettings->chbxSaveProgramSettings->text().toStdString(),
              AddF(267, "ESP"));
}

TEST_F(TLanguageSwitch, TheLanguageWindowNeverGetsSmallerThanItsMinimum) {
    Start();
    OpenWindow(TWindowId::Lang);
    // Both sides are below the minimum of 385 x 200, so the resize must be held back in width and
    // in height.
    FormLang->resize(200, 100);
    EXPECT_GE(FormLang->width(), 385);
    EXPECT_GE(FormLang->height(), 200);
}

using TProgramSettings = TStationFixture;

TEST_F(TProgramSettings, ATypedTimeIsTakenInRangeAndAnyOtherIsRefusedWithTheRange) {
    WriteFile("settings.txt", {"Program Settings:", "<SAVE_PROG_PARAM>=1"});
    TForm2* form = Start();
    OpenWindow(TWindowId::ProgramSettings);
    TFormSaveProgramSettings* window = FormSaveProgramSettings;
    ASSERT_TRUE(window);
    // The cases run in order on one window and each starts from the value the last one left. 350
    // is accepted, ".." means no change and is not an error, "abc", "-5" and "1000" are refused
    // and leave 350 in force, and 11, the lowest value allowed, replaces it. Reordering the cases
    // changes the expected numbers.
    const struct {
        const char* Typed;
        int Expected;
        bool Refused;
    } cases[] = {{"350", 350, false}, {"..", 350, false},  {"abc", 350, true},
                 {"-5", 350, true},   {"1000", 350, true}, {"11", 11, false}};
    for (const auto& c : cases) {
        // Adds the typed text to any failure message, which would otherwise not tell which case
        // failed.
        SCOPED_TRACE(c.Typed);
        window->cbxMotorStatusReadingDelayTime->setEditText(QString::fromUtf8(c.Typed));
        window->ApplyParameters();
        EXPECT_EQ(SocketResponseTime.load(), c.Expected);
        EXPECT_EQ(window->lblMotorStatusDelayValue->text(), QString::number(c.Expected));
        EXPECT_EQ(bool(window->RefusedMessage), c.Refused);
        if (!window->RefusedMessage)
            continue;
        EXPECT_TRUE(window->RefusedMessage->isVisible());
        const QString said = window->RefusedMessage->text();
        EXPECT_TRUE(said.startsWith(QString::fromStdString(AddF(TextTimingRefused, "EN"))));
        EXPECT_TRUE(said.contains(QStringLiteral("11-999 ms"))) << said.toStdString();
        EXPECT_TRUE(said.endsWith(QString::fromUtf8(c.Typed))) << said.toStdString();
        EXPECT_EQ(window->cbxMotorStatusReadingDelayTime->currentText(), QStringLiteral(".."))
            << "a refused text is not left on show";
        // The message must be gone before the next case, because an accepted text is recognised by
        // RefusedMessage being null.
        window->RefusedMessage->close();
        QTRY_VERIFY_WITH_TIMEOUT(!window->RefusedMessage, 5000);
    }

    // One more refused text just before the exit: the saved file must hold 11, the last accepted
    // time, and no trace of what was typed.
    window->cbxMotorStatusReadingDelayTime->setEditText(QStringLiteral("abc"));
    window->ApplyParameters();
    QTest::mouseClick(form->FormImages->BtnCloseForm, Qt::LeftButton);
    const std::string saved = ReadFile("settings.txt");
    EXPECT_NE(saved.find("<READ_STATUS_TIME>=11\r\n"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("abc"), std::string::npos) << saved;
    // The value lives outside the fixture, so it is put back by hand; a later test expects 150
    // without setting it.
    SocketResponseTime = 150;
}

using TExitSave = TStationFixture;

TEST_F(TExitSave, TheHeaderCloseButtonSavesTheSettings) {
    WriteFile("settings.txt", {"Program Settings:", "<SAVE_PROG_PARAM>=1", "<LANG>=EN"});
    TForm2* form = Start();
    // Changed in memory only. The file still says EN, so ESP can get into it only through the save
    // on exit.
    CommonDatas->Language = "ESP";
    ASSERT_TRUE(form->FormImages && form->FormImages->BtnCloseForm);
    QTest::mouseClick(form->FormImages->BtnCloseForm, Qt::LeftButton);
    EXPECT_FALSE(form->isVisible());
    EXPECT_NE(ReadFile("settings.txt").find("<LANG>=ESP\r\n"), std::string::npos);
    // Neither file was written by the test, so their presence shows that the exit created them.
    EXPECT_TRUE(Exists("default.cnt"));
    EXPECT_TRUE(Exists("default.mtr"));
}

TEST_F(TExitSave, TheHeaderCloseButtonKeepsAMotorProfileNobodyChanged) {
    WriteFile("settings.txt", {"Program Settings:", "<SAVE_PROG_PARAM>=1", "<LANG>=EN"});
    WriteFile("default.cnt", {"Program Settings:", "<MOTOR>=data/default.mtr"});
    WriteFile("default.mtr", {"Program Settings:", "<ALIAS>=Spindle", "<SCALE>=400", "<MICRO>=3"});
    // Read back as raw bytes, line ends included, so that even a rewrite with the same values in a
    // different layout would be noticed.
    const std::string before = ReadFile("default.mtr");
    TForm2* form = Start();
    ASSERT_TRUE(form->FormImages && form->FormImages->BtnCloseForm);
    QTest::mouseClick(form->FormImages->BtnCloseForm, Qt::LeftButton);
    EXPECT_FALSE(form->isVisible());
    EXPECT_NE(ReadFile("default.cnt").find("<MOTOR>=data/default.mtr"), std::string::npos)
        << "the exit did save";
    EXPECT_EQ(ReadFile("default.mtr"), before);
}

TEST_F(TExitSave, ClosingAnyOtherWayLeavesTheFilesUntouched) {
    WriteFile("settings.txt", {"Program Settings:", "<SAVE_PROG_PARAM>=1", "<LANG>=EN"});
    const std::string before = ReadFile("settings.txt");
    TForm2* form = Start();
    CommonDatas->Language = "ESP";
    form->close(); // what the system's close command (Alt+F4) does
    // The station is destroyed before the files are read, so a save made during destruction would
    // be caught as well as one made on closing.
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
    // The fourth item of the list is expected to stand for 350. The other time box stays on "..",
    // so one Apply checks both a changed and an unchanged time.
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
    // The tooltip must carry the full folder. The label itself is checked only for its beginning
    // and its width, which leaves room to shorten a long path so that it fits.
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
    // The lines were added while the window was hidden, and opening it must show them. The exact
    // count also relies on a start with no settings file logging nothing of its own.
    ASSERT_EQ(model->rowCount(), 3);
    const auto colour = [&](int row) {
        return model->data(model->index(row), Qt::ForegroundRole).value<QColor>();
    };
    EXPECT_EQ(colour(0), QColor(Qt::black));
    EXPECT_EQ(colour(1), QColor(0xFF, 0, 0));
    EXPECT_EQ(colour(2), QColor(0, 0x80, 0));
    EXPECT_TRUE(model->data(model->index(1), Qt::FontRole).value<QFont>().bold());
    // An invalid value leaves the font to the view, so the success line differs from a plain one
    // by colour alone while the failure line is bold as well.
    EXPECT_FALSE(model->data(model->index(2), Qt::FontRole).isValid());
    EXPECT_TRUE(model->data(model->index(1), Qt::DisplayRole)
                    .toString()
                    .endsWith(QStringLiteral(" >>> dev >>> failure")));
}

TEST_F(TLogWindow, KeepsHistoryWhileHiddenAndClearEmptiesIt) {
    Start();
    OpenWindow(TWindowId::Log);
    AddLogText2("dev", "one", 0);
    // With the window open, a new line reaches the model through the event loop, hence the
    // polling. After the reopening below the count is checked directly, because showing the window
    // must already have caught up with the two lines added while it was hidden.
    QTRY_COMPARE_WITH_TIMEOUT(FormLog->Model->rowCount(), 1, 5000);
    FormLog->CloseForm();
    AddLogText2("dev", "two", 0);
    AddLogText2("dev", "three", 0);
    OpenWindow(TWindowId::Log);
    EXPECT_EQ(FormLog->Model->rowCount(), 3);

    QTest::mouseClick(FormLog->BtnClear, Qt::LeftButton);
    // Clear takes effect within the click, so no waiting is needed. The line added next must then
    // be the only row, which shows that the model goes on following the store after it was
    // emptied.
    EXPECT_EQ(FormLog->Model->rowCount(), 0);
    AddLogText2("dev", "four", 2);
    QTRY_COMPARE_WITH_TIMEOUT(FormLog->Model->rowCount(), 1, 5000);
    EXPECT_TRUE(FormLog->Model->data(FormLog->Model->index(0), Qt::DisplayRole)
                    .toString()
                    .endsWith(QStringLiteral("four")));
    EXPECT_FALSE(FormLog->LblDropped->isVisible());
}

// A press, a move with the button held and a release, in the log's text.
void DragInLog(TLogView* view, QPoint from, QPoint to) {
    QWidget* viewport = view->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    // Built by hand to state that the left button is held during the move. In a move event the
    // held buttons go in the second button argument, while the first, the button that caused the
    // event, is NoButton.
    QMouseEvent move(QEvent::MouseMove, QPointF(to), viewport->mapToGlobal(QPointF(to)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
}

QStringList ClipboardLines() {
    QString text = QGuiApplication::clipboard()->text();
    // Without this a closing line end would count as one more, empty line: "a\nb\n" would split
    // into three entries instead of two.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.split(QLatin1Char('\n'));
}

TEST_F(TLogWindow, LinesAreSelectedWithTheMouseAndCopiedAndAPressDoesNotMoveTheWindow) {
    Start();
    for (const char* text : {"first", "second", "third", "fourth"})
        AddLogText2("dev", text, 0);
    OpenWindow(TWindowId::Log);
    ASSERT_EQ(FormLog->Model->rowCount(), 4);
    TLogView* view = FormLog->MemoLog;
    // Scrolled to the top so that the first row begins at y = 0 and the positions below can be
    // worked out from the row height.
    view->verticalScrollBar()->setValue(0);
    // Must match the height the view gives a row. The half row added below aims at the middle:
    // with a row height of 16, y = 24 falls in the second line and y = 40 in the third.
    const int rowHeight = view->fontMetrics().height() + 1;
    const QPoint where = FormLog->pos();

    // From the second line to the third.
    DragInLog(view, {20, rowHeight + rowHeight / 2}, {40, 2 * rowHeight + rowHeight / 2});
    EXPECT_EQ(FormLog->pos(), where) << "a press in the text must not drag the window";
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    QStringList lines = ClipboardLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" >>> dev >>> second")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" >>> dev >>> third")));

    // A shift-press extends the selection from where it began.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ShiftModifier, {20, rowHeight / 2});
    // The drag began on the second line, so extending to the first selects these two and lets go
    // of the third. Each line ends in a line feed, which gives two.
    EXPECT_EQ(view->SelectedText().count(QLatin1Char('\n')), 2);

    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    lines = ClipboardLines();
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[3].endsWith(QStringLiteral("fourth")));

    // The selection stays on its lines while earlier ones are cleared.
    view->SelectRows(3, 3);
    QTest::mouseClick(FormLog->BtnClear, Qt::LeftButton);
    // Clear removes the selected fourth line along with the others, so no selection may remain.
    EXPECT_FALSE(view->HasSelection());
}

TEST_F(TLogWindow, FiltersByControllerAndByErrorsAsLinesArrive) {
    Start();
    AddLogText2("COM3", "connected", LogStatusGood);
    AddLogText2("127.0.0.1: 5000", ": connection error", LogStatusError);
    AddLogText2("COM3", "access not allowed", LogStatusError);
    OpenWindow(TWindowId::Log);
    TLogModel* model = FormLog->Model;
    // Drops the first field of a row and keeps the rest, so what is compared starts with the
    // sender, as in "COM3 >>> connected".
    const auto texts = [model] {
        QStringList rows;
        for (int row = 0; row < model->rowCount(); ++row)
            rows << model->RowText(row).section(QStringLiteral(" >>> "), 1);
        return rows;
    };
    // The list holds every sender of the run, the first item stands for all.
    const int com3 = FormLog->CbxSender->findText(QStringLiteral("COM3"));
    // findText() gives -1 for a missing text and 0 would be the item for all senders, so only a
    // higher index is a real sender.
    ASSERT_GT(com3, 0);

    FormLog->CbxSender->setCurrentIndex(com3);
    EXPECT_EQ(texts(), (QStringList{QStringLiteral("COM3 >>> connected"),
                                    QStringLiteral("COM3 >>> access not allowed")}));
    FormLog->ChbxErrorsOnly->setChecked(true);
    EXPECT_EQ(texts(), QStringList{QStringLiteral("COM3 >>> access not allowed")});

    // New lines pass the filter as they come; a new sender joins the list.
    AddLogText2("COM3", "Checksum error", LogStatusError);
    AddLogText2("COM3", "command OK", LogStatusNormal);
    AddLogText2("COM7", "Checksum error", LogStatusError);
    // Of the three new lines only COM3's error passes both filters: "command OK" is no error and
    // COM7 is another sender. The count therefore goes from 1 to 2.
    QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), 2, 5000);
    EXPECT_EQ(texts().last(), QStringLiteral("COM3 >>> Checksum error"));
    QTRY_VERIFY_WITH_TIMEOUT(FormLog->CbxSender->findText(QStringLiteral("COM7")) > 0, 5000);

    // The errors-only filter is still on, which leaves two errors from before and two new ones.
    // Switching it off below brings back the two other lines, six in all.
    FormLog->CbxSender->setCurrentIndex(0);
    EXPECT_EQ(texts().size(), 4) << "every controller's errors";
    FormLog->ChbxErrorsOnly->setChecked(false);
    EXPECT_EQ(texts().size(), 6);
}

TEST_F(TLogWindow, SavesWhatItShowsAndSaysWhyASaveFailed) {
    Start();
    AddLogText2("COM3", "connected", LogStatusGood);
    AddLogText2("COM3", "access not allowed", LogStatusError);
    OpenWindow(TWindowId::Log);
    // Hides one of the two lines, so a saved file with a single line proves that the view was
    // saved and not the whole store.
    FormLog->ChbxErrorsOnly->setChecked(true);

    // Through the dialog the Save button opens.
    QTest::mouseClick(FormLog->BtnSave, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(FormLog->SaveDialog && FormLog->SaveDialog->isVisible(), 5000);
    EXPECT_TRUE(FormLog->SaveDialog->selectedFiles().value(0).endsWith(QStringLiteral(".txt")));
    const std::filesystem::path saved = FFolder / "errors.txt";
    FormLog->SaveDialog->selectFile(QString::fromStdString(saved.string()));
    // accept() is protected in QFileDialog, so it is called by name through the meta-object, as if
    // the dialog's own button had been pressed.
    QMetaObject::invokeMethod(FormLog->SaveDialog, "accept");
    QTRY_VERIFY_WITH_TIMEOUT(std::filesystem::exists(saved), 5000);
    const auto content = ReadTextFile(saved);
    ASSERT_TRUE(content.has_value());
    ASSERT_EQ(content->Lines.size(), 1u);
    EXPECT_TRUE(content->Lines[0].ends_with(" >>> COM3 >>> access not allowed"));

    // The parent folder does not exist, so the file cannot be opened. The result must be false,
    // and the message must begin with the translated text and include the system's reason.
    EXPECT_FALSE(FormLog->SaveLogTo(FFolder / "missing" / "log.txt"));
    ASSERT_TRUE(FormLog->ErrorMessage);
    EXPECT_TRUE(FormLog->ErrorMessage->isVisible());
    // The wording is taken from the standard library, so the test does not depend on how a
    // platform phrases this error.
    EXPECT_TRUE(FormLog->ErrorMessage->text().contains(QString::fromStdString(
        std::make_error_code(std::errc::no_such_file_or_directory).message())))
        << FormLog->ErrorMessage->text().toStdString();
    EXPECT_TRUE(FormLog->ErrorMessage->text().startsWith(
        QString::fromStdString(Lang.GetLangAddF(TextLogSaveFailed))));
}

TEST(LogModel, FollowsTheStoreAsItDropsItsOldestLines) {
    // The mutex and the store are declared before the model, so they are destroyed after it; the
    // model goes on reading the store with each Refresh().
    std::mutex lock;
    TEventLog log(lock, 3);
    TLogModel model(log);
    for (const char* text : {"a", "b", "c", "d", "e"})
        log.Add("s", text, 0);
    // The store holds three lines, so adding five drops "a" and "b" and leaves "c", "d" and "e".
    // Refresh() returns true because the rows changed.
    EXPECT_TRUE(model.Refresh());
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_TRUE(model.data(model.index(0), Qt::DisplayRole).toString().endsWith("c"));
    log.Add("s", "f", 0);
    EXPECT_TRUE(model.Refresh());
    // Adding "f" pushes out "c", the third line dropped. The row count stays at 3 although the
    // content moved on, so the count alone cannot tell whether there is news.
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_TRUE(model.data(model.index(2), Qt::DisplayRole).toString().endsWith("f"));
    EXPECT_EQ(log.Dropped(), 3u);
    EXPECT_FALSE(model.Refresh()) << "nothing new, no notification";
}

TEST(LogModel, AFilteredViewLetsGoOfDroppedLinesAndKeepsItsOwn) {
    std::mutex lock;
    TEventLog log(lock, 4);
    TLogModel model(log);
    // No sender is named and errors only is on, so lines from any sender pass if they are errors.
    model.SetFilter({std::nullopt, true});
    for (int n = 0; n < 6; ++n)
        log.Add("s", std::to_string(n), n % 2 == 0 ? LogStatusError : LogStatusNormal);
    EXPECT_TRUE(model.Refresh());
    // Lines 2..5 are held; of them 2 and 4 are errors.
    ASSERT_EQ(model.rowCount(), 2);
    // A sequence number counts lines from the start of the store, dropped and filtered ones
    // included, so it stays with its line while the row index shifts.
    EXPECT_EQ(model.Sequence(0), 2u);
    EXPECT_EQ(model.Sequence(1), 4u);
    EXPECT_EQ(model.RowAtOrAfter(3), 1);
    EXPECT_EQ(model.RowAtOrAfter(5), 2);
    log.Add("s", "6", LogStatusError);
    log.Add("s", "7", LogStatusError);
    EXPECT_TRUE(model.Refresh());
    EXPECT_EQ(model.rowCount(), 3) << "4, 6 and 7";
    EXPECT_TRUE(model.RowText(0).endsWith(QStringLiteral(" >>> 4")));
    log.Clear();
    // Emptying the store counts as a change too, so Refresh() returns true and the remaining rows
    // go.
    EXPECT_TRUE(model.Refresh());
    EXPECT_EQ(model.rowCount(), 0);
}

} // namespace
