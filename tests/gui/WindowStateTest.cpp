#include "GuiTestEnvironment.h"
#include "link/LinkManager.h"

#include "app/windows/LangWindow.h"
#include "app/windows/LogWindow.h"
#include "app/windows/ProgramSettingsWindow.h"
#include "app/windows/WindowTable.h"
#include "base/Lang.h"
#include "base/TextNumbers.h"
#include "core/CommonDatas.h"
#include "devices/windows/ControllerParametersWindow.h"
#include "ui/Buttons.h"
#include "ui/ChromeWindow.h"
#include "ui/WindowOpener.h"

#include <QApplication>
#include <QComboBox>
#include <QScreen>

#include <map>
#include <string>

// What a window keeps across a change of language, a modal window and a
// restart: its state, its title's language, its place.

namespace {

// The title text of each window of the table; the main window's title is
// the program's name in every language.
const std::map<TWindowId, int> TitleTexts = {
    {TWindowId::ControllersList, TextControllersListTitle},
    {TWindowId::ConnectNewDevice, TextTitleConnect},
    {TWindowId::ControllerParameters, TextTitleControllerParameters},
    {TWindowId::Log, TextTitleLog},
    {TWindowId::ProgramSettings, TextTitleProgramSettings},
    {TWindowId::CmdMotorParameters, TextTitleSetMode},
    {TWindowId::DirectControl, TextTitleDirectControl},
    {TWindowId::Lang, TextTitleLanguage},
    {TWindowId::ProgramLoad, TextTitleProgramEditor},
    {TWindowId::ChangeLAN, TextTitleLan},
    {TWindowId::ResetController, TextTitleReset},
    {TWindowId::SetPassword, TextTitlePassword},
};

class TWindowState : public TStationFixture {
protected:
    // Every window of the table, the parameters window for a serial row.
    void OpenAll() {
        Tcontroller row;
        row.ConType = ConTypeDisconnected;
        row.alias = "COM5 RS-232";
        row.Id = RowIdentity(row.alias);
        LinkManager().AppendRow(row);
        for (const TWindowTableEntry& entry : WindowTableEntries()) {
            OpenWindow(entry.Id);
            if (entry.Id == TWindowId::ControllerParameters && !WindowOf(entry.Id))
                ShowFormControllerParameters(0, true);
            ASSERT_TRUE(WindowOf(entry.Id)) << entry.Name;
        }
    }

    static void SwitchTo(const char* language) {
        OpenWindow(TWindowId::Lang);
        ASSERT_TRUE(FormLang);
        FormLang->LanguageChosen(FormLang->ComboBoxLang->findText(QString::fromUtf8(language)));
        ASSERT_EQ(CommonDatas->Language, language);
    }
};

TEST_F(TWindowState, MinimisedWindowsStaySoAndEveryTitleFollowsTheLanguage) {
    Start();
    OpenAll();
    // The parameters window is modal: it is closed before the others are minimised.
    WindowOf(TWindowId::ControllerParameters)->close();
    for (const char* language : {"ESP", "EN"}) {
        std::map<TWindowId, QRect> places;
        for (const TWindowTableEntry& entry : WindowTableEntries())
            if (QWidget* window = WindowOf(entry.Id); window && entry.Id != TWindowId::Lang) {
                window->showMinimized();
                places[entry.Id] = window->geometry();
            }
        FormLang->LanguageChosen(FormLang->ComboBoxLang->findText(QString::fromUtf8(language)));
        ASSERT_EQ(CommonDatas->Language, language);
        for (const TWindowTableEntry& entry : WindowTableEntries()) {
            QWidget* window = WindowOf(entry.Id);
            if (!window)
                continue;
            // Not even grown for the new texts: the windowing system would
            // show a window whose size changes.
            if (entry.Id != TWindowId::Lang) {
                EXPECT_TRUE(window->isMinimized()) << entry.Name << " in " << language;
                EXPECT_EQ(window->geometry(), places[entry.Id]) << entry.Name << " in " << language;
            }
            const auto title = TitleTexts.find(entry.Id);
            const QString expected = title == TitleTexts.end()
                                         ? QStringLiteral("XQJ-PROGRAM")
                                         : QString::fromStdString(Lang.GetLangAddF(title->second));
            EXPECT_EQ(window->windowTitle(), expected) << entry.Name << " in " << language;
        }
    }
    // Restored, a window takes the language it missed.
    FormLang->LanguageChosen(FormLang->ComboBoxLang->findText(QStringLiteral("ESP")));
    Form2->showNormal();
    EXPECT_EQ(Form2->BtnSetPassword->Caption().toStdString(), Lang.GetLangMainForm(4));
}

TEST_F(TWindowState, AWindowOpenedFromAModalWindowOpensAboveItAndCanBeUsed) {
    Start();
    Tcontroller row;
    row.alias = "axis";
    row.Id = RowIdentity(row.alias);
    LinkManager().AppendRow(row);
    TFormControllerParameters* parameters = ShowFormControllerParameters(0, true);
    ASSERT_TRUE(parameters);
    ASSERT_EQ(QApplication::activeModalWidget(), parameters);

    // Info -> See logs from the parameters window's menu.
    OpenWindow(TWindowId::Log);
    ASSERT_TRUE(FormLog && FormLog->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), FormLog.data()) << "above, and not blocked";
    FormLog->CloseForm();
    EXPECT_EQ(QApplication::activeModalWidget(), parameters);

    // Without a modal window the log is an ordinary window again.
    parameters->close();
    OpenWindow(TWindowId::Log);
    EXPECT_EQ(FormLog->windowModality(), Qt::NonModal);
    EXPECT_FALSE(QApplication::activeModalWidget());
}

TEST_F(TWindowState, WindowsComeBackWhereTheyWereOnAScreenThereIs) {
    WriteFile("settings.txt",
              {"Program Settings:", "<SAVE_PROG_PARAM>=1", "<WINDOW_TFormLang>=5000,-400,385,222"});
    TForm2* form = Start();
    const QRect screen = form->screen()->availableGeometry();

    // A place on a screen that is gone: the window opens on this one.
    OpenWindow(TWindowId::Lang);
    ASSERT_TRUE(FormLang);
    EXPECT_TRUE(screen.contains(FormLang->geometry())) << "on the screen there is";

    // Moved and resized; the program settings window is closed (and destroyed) first.
    OpenWindow(TWindowId::Log);
    FormLog->setGeometry(120, 90, 430, 500);
    OpenWindow(TWindowId::ProgramSettings);
    FormSaveProgramSettings->move(300, 150);
    const QRect settings = FormSaveProgramSettings->geometry();
    FormSaveProgramSettings->close();
    form->move(10, 20);
    form->CloseForm2();
    Stop();
    const std::string saved = ReadFile("settings.txt");
    EXPECT_NE(saved.find("<WINDOW_TFormLog>=120,90,430,500"), std::string::npos) << saved;

    form = Start();
    EXPECT_EQ(form->pos(), QPoint(10, 20));
    OpenWindow(TWindowId::Log);
    EXPECT_EQ(FormLog->geometry(), QRect(120, 90, 430, 500));
    OpenWindow(TWindowId::ProgramSettings);
    EXPECT_EQ(FormSaveProgramSettings->geometry(), settings);
}

} // namespace
