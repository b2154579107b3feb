#pragma once

#include "app/ProgramSettingsFile.h"
#include "ui/ChromeWindow.h"

#include <QPointer>

#include <chrono>
#include <filesystem>
#include <memory>

class TConnectFlow;
class TMyButton;
class TPasswordProtector;
class TQtUiThread;
class TQtWindowDirectory;
class TLinkRecovery;
class TStartupConnections;
class TPortNumbering;
class TStationRuntime;
class QTimer;

// Where the station keeps its files.
struct TStationOptions {
    TSettingsPlaces Places;
    // The folder of the key that protects saved passwords; empty for the user's default.
    std::filesystem::path KeyFolder;
};

// The main window. Creating it builds every application-wide object in its
// fixed order; destroying it closes every link and releases them. The image
// library must be open before it is created.
class TForm2 : public TChromeWindow {
    Q_OBJECT
public:
    explicit TForm2(const TStationOptions& options);
    ~TForm2() override;

    void translate() override;
    // The header's close button: the program editor first asks about its
    // unsaved tabs; then CloseForm2. A signal closes at once (CloseForm2).
    void CloseForm() override;

    // The header's close button: saves the settings, then closes the window.
    // Any other way of closing does not save.
    void CloseForm2();

    // Where the settings and profiles are read and written.
    const TSettingsPlaces& Places() const { return FOptions.Places; }

    TMyButton* BtnLoadControl;
    TMyButton* BtnDirectControl;
    TMyButton* BtnConnectNew;
    TMyButton* BtnListConnected;
    TMyButton* BtnSetPassword;

    // The connect window's flow: what it registers is remembered for the
    // next start and, with the reconnect option, watched; its Abort ends
    // every recovery under way.
    void AttendConnectFlow(TConnectFlow& flow);
    // The recovery of lost links and the connections made again at start-up;
    // null once the window is being destroyed.
    const TLinkRecovery* Recovery() const { return FRecovery.get(); }
    const TStartupConnections* Startup() const { return FStartup.get(); }
    // The operator disconnected a controller that did not come back at start-up.
    void ForgetStartupFailure(const std::string& who);

    // How long the shut-down waits for the link threads.
    static constexpr std::chrono::milliseconds LinkStopLimit{3000};

private:
    void CreateButtons();
    // The recovery of lost links and the connections made again at start-up
    // share one port numbering and one timer. Stopping ends the timer and
    // the disconnection notice; the destructor frees the two once the links
    // have stopped.
    void StartLinkRecovery();
    void StopLinkRecovery();
    // When the operator chose so: connects again the controllers saved at the
    // last exit, once the window is up; at exit saves the connected ones and
    // those still awaited, or removes the saved file.
    void ConnectAgainAtStart();
    void SaveStartupConnections();
    static constexpr int RecoveryTickMs = 200;

    TStationOptions FOptions;
    std::unique_ptr<TQtUiThread> FUiThread;
    std::unique_ptr<TQtWindowDirectory> FDirectory;
    std::unique_ptr<TPasswordProtector> FProtector;
    std::unique_ptr<TStationRuntime> FRuntime;
    // Lost links of controllers connected with the reconnect option.
    std::unique_ptr<TPortNumbering> FRecoveryNumbering;
    std::unique_ptr<TLinkRecovery> FRecovery;
    std::unique_ptr<TStartupConnections> FStartup;
    QTimer* FRecoveryTimer = nullptr;
    // The start-up connections' file is still to be read.
    bool FStartupUnread = false;
};

extern QPointer<TForm2> Form2;
