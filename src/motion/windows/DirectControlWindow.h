#pragma once

#include "link/LinkRequest.h"
#include "motion/CommandPanelValues.h"
#include "motion/Jog.h"
#include "motion/PanelCommands.h"
#include "motion/windows/MotionWindow.h"
#include "protocol/CommandCodes.h"

#include <QPointer>

#include <cstdint>
#include <optional>
#include <string>

class QComboBox;
class QLabel;
class QMessageBox;
class QPushButton;
class QTimer;
class QTableWidget;
class QToolButton;
class TCommandPanel;
class TCommandTables;
class TControllerStateDisplay;
class TFormCmdMotorParameters;
class TLiveTrend;
class TWhiteButton;

// The direct control window: sends the panel's commands to the watched
// controller at once, logs each as a row of the active table that its own
// request's outcome completes, and hands the line to the command recorder.
// Closing only hides it; it lives until the program ends.
class TFormDirectControl : public TMotionWindow {
    Q_OBJECT
public:
    TFormDirectControl();
    ~TFormDirectControl() override;

    void translate() override;

    // The alias of the chosen controller while it is connected, else none:
    // where the SET_MODE dialog's send button sends.
    std::optional<std::string> SendTargetAlias() const;

    // The sink of the panel, the program buttons and the SET_MODE dialog:
    // sends to the watched controller; nothing while none is chosen or it is
    // gone. A row asking for a result shows its request's outcome.
    void SendToSelected(const TComposedCommand& command, bool NeedResult);

    // Hold-to-jog: the run while a direction is held, the soft stop when
    // the hold ends.
    void JogPress(TJogDirection direction);
    void JogRelease();

    void StartProgramFromMem();
    void StopProgramFromMem();
    void btnGetStatusAndClearClick();
    void GoToLoadProgramForm();
    void ShowFormSaveProgramDC();
    void ReadSavedParameters();
    TCommandPanelValues PanelValues() const;

    TCommandTables* Tables;
    TCommandPanel* Panel;
    TLiveTrend* Trend;
    QToolButton* btnGetStatusAndClear;
    TWhiteButton* BtnClear;
    TWhiteButton* BtnStartProg;
    TWhiteButton* BtnStopProg;
    TWhiteButton* BtnToLPMode;
    TWhiteButton* BtnShowProgram;
    QLabel* LblJog;
    QPushButton* BtnJogBackward;
    QPushButton* BtnJogForward;

protected:
    void ShowWatched() override;
    void HearNotice(const TLinkNotice& notice) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SendTo(const TWatchedController& controller, const TComposedCommand& command,
                bool NeedResult);
    void SendFromJog(const TWatchedController& controller, const TComposedCommand& command);
    // The jog area: its label, its two buttons and the frame that holds them.
    QWidget* MakeJogArea();

    // The Result cell of the row marked `mark`, if the row is still there.
    void ShowRowResult(std::uint64_t mark, const QString& text);

    // Marks the rows that wait for a result; a cleared table takes its marks along.
    std::uint64_t FLastRowMark = 0;
    TCallerLife FLife;
    TJog FJog;
    QWidget* FJogArea = nullptr;
    // While the jog sends: the focus it moves does not end the hold.
    bool FJogSending = false;
    // A jog key's release, until it proves not to be a repeat.
    QTimer* FJogKeyUp = nullptr;
};

// The SET_MODE dialog's send button sends through the direct control
// window's sink, offered while that window has a connected controller.
void ConnectSetModeToDirectControl(TFormCmdMotorParameters* dialog);

extern QPointer<TFormDirectControl> FormDirectControl;
