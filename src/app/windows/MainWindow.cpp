/*
 * Builds the station's shared objects around the main window and takes them down again in a set
 * order. The constructor creates the UI thread, the window directory and the password protector
 * first, since the runtime is given or uses them, then joins link recovery and start-up
 * connections through callbacks and one timer. Closing through CloseForm leads to CloseForm2,
 * which saves the connections and settings before the window closes. The destructor stops the
 * links first and frees what their threads may use just when they have ended in time.
 */
#include "app/windows/MainWindow.h"

#include "app/StationRuntime.h"
#include "app/windows/LogWindow.h"
#include "app/windows/QtUiThread.h"
#include "app/windows/QtWindowDirectory.h"
#include "app/windows/WindowTable.h"
#include "base/Lang.h"
#include "base/PasswordProtector.h"
#include "core/CommonDatas.h"
#include "devices/LinkRecovery.h"
#include "devices/StartupConnections.h"
#include "link/PortNumbering.h"
#include "motion/windows/DirectControlWindow.h"
#include "motion/windows/LoadProgramWindow.h"
#include "ui/Buttons.h"
#include "ui/ImageLibrary.h"
#include "ui/TextFit.h"
#include "ui/WindowDirectory.h"
#include "ui/WindowOpener.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <algorithm>
#include <initializer_list>
#include <utility>

// Null until the constructor sets it and again once the window is destroyed, so code that may run
// outside that span tests it first.
QPointer<TForm2> Form2;

namespace {

// The panel values of the open motion windows, for the save at exit.
class TOpenPanels final : public IPanelValuesSource {
public:
    // No value means the window does not exist, as opposed to a window with default values.
    std::optional<TCommandPanelValues> DirectControlPanel() const override {
        if (!FormDirectControl)
            return std::nullopt;
        return FormDirectControl->PanelValues();
    }
    std::optional<TCommandPanelValues> ProgramEditorPanel() const override {
        if (!FormLoadProgram)
            return std::nullopt;
        return FormLoadProgram->PanelValues();
    }
};

// The caller owns the result. An empty folder selects the protector's own default.
TPasswordProtector* MakeProtector(const std::filesystem::path& keyFolder) {
    return keyFolder.empty() ? new TPasswordProtector() : new TPasswordProtector(keyFolder);
}

} // namespace

TForm2::TForm2(const TStationOptions& options)
    : TChromeWindow(QStringLiteral("XQJ-PROGRAM"), QSize(400, 438), false), FOptions(options) {
    // Set before the rest is built, so code run during construction can already find the window.
    Form2 = this;
    setMinimumSize(385, 415);
    FUiThread = std::make_unique<TQtUiThread>();
    FDirectory = std::make_unique<TQtWindowDirectory>();
    InstallWindowTable();
    FProtector.reset(MakeProtector(options.KeyFolder));

    // The image library was opened before the window (it must be complete
    // for any window to be drawn). Then the shared objects, in their order:
    TStationRuntimeParts parts;
    // A plain pointer: FUiThread stays the owner and has to outlive the runtime and any link
    // thread still using it.
    parts.UiThread = FUiThread.get();
    // Uses FOptions and FProtector, so both must be set before the runtime is created.
    parts.ReadSettings = [this](TCommonDatas& datas) {
        ReadProgramParametersFromFile(datas, FOptions.Places, *FProtector);
    };
    parts.LinkStopLimit = LinkStopLimit;
    FRuntime = std::make_unique<TStationRuntime>(std::move(parts));
    LinkManager().OnControllerListsChanged = RenewControllerListWindows;
    StartLinkRecovery();
    ImagesCreate();
    // The header (our TFormImages) is made when the window is first shown.
    CreateButtons();
    translate();
    FormLog = new TFormLog();
    ConnectAgainAtStart();
}

TForm2::~TForm2() {
    StopLinkRecovery();
    // A link thread that outlived the limit keeps what it may still reach:
    // the shared objects and the UI thread that drops its calls.
    const bool stopped = FRuntime->StopLinks();
    // Only now, after StopLinks waited for every link their attempts made:
    // freeing them first would end those attempts during the wait.
    FStartup.reset();
    FRecovery.reset();
    if (stopped)
        FRuntime->FreeShared();
    else
        FRuntime->LeaveToProcessEnd();
    // The windows go before the image library they are drawn with.
    DestroyApplicationWindows();
    ImagesFree();
    FRuntime.reset();
    FDirectory.reset();
    SetWindowOpener(nullptr);
    // When a link thread is still running, release gives up ownership without deleting, so the
    // object stays valid for that thread until the process ends.
    if (stopped)
        FUiThread.reset();
    else
        static_cast<void>(FUiThread.release());
}

// Both objects are created before the callbacks that join them. They hold a plain pointer to the
// one port numbering, so it has to outlive them; FRecoveryNumbering is declared before them and is
// therefore destroyed later.
void TForm2::StartLinkRecovery() {
    FRecoveryNumbering = std::make_unique<TPortNumbering>("data/ports");
    FRecovery = std::make_unique<TLinkRecovery>(FRecoveryNumbering.get());
    FStartup = std::make_unique<TStartupConnections>(FRecoveryNumbering.get());
    // A controller handled at start-up passes to the recovery, which watches its link from then
    // on.
    FStartup->OnReconnectable = [this](const TControllerId& controller,
                                       const TRecoveryTarget& target) {
        FRecovery->Watch(controller, target);
    };
    // The opposite direction: what the recovery registers is remembered by the start-up
    // connections, which write the file at exit.
    FRecovery->OnRegistered = [this](const TControllerId& controller,
                                     const TRecoveryTarget& target) {
        FStartup->Remember(controller, target);
    };
    FStartup->OnFailuresChanged = [] { RenewControllerListWindows(); };
    LinkManager().OnControllerDisconnected = [this](int row, bool lost) {
        FRecovery->Disconnected(row, lost);
    };
    FRecoveryTimer = new QTimer(this);
    FRecoveryTimer->setInterval(RecoveryTickMs);
    // One tick drives both, five times a second at 200 ms.
    connect(FRecoveryTimer, &QTimer::timeout, this, [this] {
        FRecovery->Tick();
        FStartup->Tick();
    });
    FRecoveryTimer->start();
}

void TForm2::ConnectAgainAtStart() {
    if (!CommonDatas->ReconnectAtStart)
        return;
    // From the event loop: the window shows, and an ending signal is heard, first.
    FStartupUnread = true;
    // Having this window as context drops the call if the window is destroyed first. The flag is
    // tested again inside because SaveStartupConnections may have cleared it in the meantime.
    QTimer::singleShot(0, this, [this] {
        if (!FStartupUnread)
            return;
        FStartupUnread = false;
        FStartup->BeginFromFile(FOptions.Places.WorkingFolder / DataFolderName /
                                    StartupConnectionsFileName,
                                *FProtector);
    });
}

void TForm2::ForgetStartupFailure(const std::string& who) {
    if (FStartup)
        FStartup->Forget(who);
}

void TForm2::SaveStartupConnections() {
    // Closed before the file was read: it stays as it is.
    if (std::exchange(FStartupUnread, false))
        return;
    FStartup->SaveToFile(FOptions.Places.ProgramFolder / DataFolderName /
                             StartupConnectionsFileName,
                         CommonDatas->ReconnectAtStart, *FProtector);
}

// Without the timer neither object gets another Tick, and without the handler the links closed
// during shut-down are not reported to the recovery as disconnected.
void TForm2::StopLinkRecovery() {
    FRecoveryTimer->stop();
    if (CommonDatas)
        LinkManager().OnControllerDisconnected = nullptr;
}

void TForm2::AttendConnectFlow(TConnectFlow& flow) {
    // The window may outlive the two while the station closes.
    flow.OnReconnectable = [this](const TControllerId& controller, const TRecoveryTarget& target) {
        if (FRecovery)
            FRecovery->Watch(controller, target);
    };
    flow.OnRegistered = [this](const TControllerId& controller, const TRecoveryTarget& target) {
        if (FStartup)
            FStartup->Remember(controller, target);
    };
    // Abort reaches the recovery alone; the start-up connections are left as they are.
    flow.OnAbort = [this] {
        if (FRecovery)
            FRecovery->StopAll();
    };
}

void TForm2::CreateButtons() {
    // The action is a plain function pointer, so the lambdas passed below cannot capture anything.
    // The captions given here last until translate replaces them.
    const auto make = [this](const char* name, const char* caption, int top, void (*action)()) {
        auto* button = new TMyButton(this, 300, 35, 50, top);
        button->setObjectName(QString::fromUtf8(name));
        button->SetCaption(QString::fromUtf8(caption));
        button->BtnProc = action;
        return button;
    };
    // Tops 50 apart with a height of 35 leave 15 between the buttons.
    BtnLoadControl = make("BtnLoadControl", "Motor control - Program Load mode", 150,
                          [] { OpenWindow(TWindowId::ProgramLoad); });
    BtnDirectControl = make("BtnDirectControl", "Motor control - Direct Control mode", 200,
                            [] { OpenWindow(TWindowId::DirectControl); });
    BtnConnectNew = make("BtnConnectNew", "Connect new device", 250,
                         [] { OpenWindow(TWindowId::ConnectNewDevice); });
    BtnListConnected = make("BtnListConnected", "List of connected devices", 300,
                            [] { OpenWindow(TWindowId::ControllersList); });
    BtnSetPassword =
        make("BtnSetPassword", "Change password", 350, [] { OpenWindow(TWindowId::SetPassword); });
}

void TForm2::translate() {
    const auto text = [](int index) { return QString::fromStdString(Lang.GetLangMainForm(index)); };
    BtnLoadControl->SetCaption(text(0));
    BtnDirectControl->SetCaption(text(1));
    BtnConnectNew->SetCaption(text(2));
    BtnListConnected->SetCaption(text(3));
    BtnSetPassword->SetCaption(text(4));
    // The five buttons keep one width, the widest caption's, and the window
    // its margins around them.
    const std::initializer_list<TMyButton*> buttons = {
        BtnLoadControl, BtnDirectControl, BtnConnectNew, BtnListConnected, BtnSetPassword};
    // Starts from 300 and not from the present width, so the buttons can shrink again after a
    // change to a language with shorter captions. With a widest caption of 340 all five become 340
    // wide.
    int width = 300;
    for (TMyButton* button : buttons)
        width = std::max(width, TextWidth(button));
    for (TMyButton* button : buttons)
        button->resize(width, button->height());
    GrowToChildren(this, 50);
    TChromeWindow::translate();
}

// When AskBeforeClose returns true, closing is left to the callback, which goes on with
// CloseForm2. The callback tests Form2 because the window may be gone by the time it runs.
void TForm2::CloseForm() {
    if (FormLoadProgram && FormLoadProgram->AskBeforeClose([] {
            if (Form2)
                Form2->CloseForm2();
        }))
        return;
    CloseForm2();
}

void TForm2::CloseForm2() {
    if (CommonDatas) {
        // The windows still open are saved where they are now.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (const auto* window = qobject_cast<TChromeWindow*>(widget);
                window && window->isVisible())
                window->RememberPlace();
        SaveStartupConnections();
        // Reads the motion windows directly, so the save must happen while they still exist; the
        // destructor removes them.
        const TOpenPanels panels;
        const TSaveSettingsFailure failure =
            SaveProgramParametersToFile(*CommonDatas, FOptions.Places, &panels, *FProtector);
        // A failed save does not keep the station open: the warning waits for an answer, then the
        // window closes.
        if (failure != TSaveSettingsFailure::None)
            QMessageBox::warning(this, ApplicationTitle(),
                                 QString::fromUtf8(SaveSettingsFailureText(failure)));
    }
    close();
}
