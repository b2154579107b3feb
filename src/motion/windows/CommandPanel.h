#pragma once

#include "motion/CommandPanelValues.h"
#include "motion/PanelCommands.h"

#include <QFrame>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QRadioButton;
class TLampShape;
class TWhiteButton;

// Widens a white button to its caption in the current language, to at least `least`.
void FitCaption(TWhiteButton* button, int least);

// The panel of motion commands shared by the direct control window and the
// program editor. A button composes its command (PanelCommands) and hands it
// to the window's sink; the panel never talks to a controller.
class TCommandPanel : public QFrame {
    Q_OBJECT
public:
    TCommandPanel(QWidget* parent, TPanelWindow window);

    // The window's sink; needResult is false only for the set-mask button.
    std::function<void(const TComposedCommand& command, bool needResult)> Sink;

    // Composes the command of a button and hands it to the sink.
    void Press(TPanelButton button);

    TCommandPanelValues Values() const;
    void SetValues(const TCommandPanelValues& values);
    // The SM lamps as a byte (bit i: ShpSetMask<i> yellow).
    std::uint8_t MaskByte() const;
    // The Wait lamps as a byte.
    std::uint8_t WaitByte() const;

    void translate();

    QAbstractButton* Button(TPanelButton button) const { return FButtons.at(button); }

    QLineEdit* EditSpeedLimitMin;
    QLineEdit* EditSpeedLimitMax;
    QLineEdit* EditFullStepSpeed;
    QLineEdit* EditAccel;
    QLineEdit* EditDecel;
    QLineEdit* EditConstantMoveSpeed;
    QLineEdit* EditMoveSteps;
    QLineEdit* EditShortestWay;
    QLineEdit* EditPause;
    QLineEdit* EditZeroSearchSpeed;
    QLineEdit* EditSignal;
    QLineEdit* EditWaitSignal;
    QLineEdit* EditExtProgNum;
    QLineEdit* EditProgCommandNum;
    QLineEdit* EditGoToCommandInput;
    QLineEdit* EditLoopCommandsNum;
    QLineEdit* EditLoopTimesNum;
    QRadioButton* RBtnForward;
    QRadioButton* RBtnBackward;
    QRadioButton* RBtnInc;
    QRadioButton* RBtnAbs;
    QRadioButton* rBtnPhasesEnergized;
    QRadioButton* rBtnPhasesDeEnergized;
    QCheckBox* ChbxGoToCommandInput;
    TWhiteButton* BtnSoftStop;
    TWhiteButton* BtnHardStop;
    std::array<TLampShape*, 8> ShpSetMask{};
    // Painted by the state display.
    std::array<TLampShape*, 8> ShpState{};
    std::array<TLampShape*, 8> ShpGetMask{};
    std::array<TLampShape*, 8> ShpWait{};

private:
    struct TText {
        QWidget* Widget;
        std::vector<int> Texts; // joined by blanks
        const char* Suffix;
    };
    QLabel* Label(const std::vector<int>& texts, const char* suffix = "");
    QLabel* Heading(int text, bool darkRed = false);
    QLineEdit* Edit(const char* name, const char* text);
    QAbstractButton* Glyph(TPanelButton button, const char* name);
    // A row: label, optional edit, the button; editor-only rows are hidden in direct control.
    void Row(QGridLayout* grid, QLabel* label, QLineEdit* edit, TPanelButton button,
             const char* name, bool editorOnly = false);
    void ShpMaskWaitMouseDown(TLampShape* lamp);

    TPanelWindow FWindow;
    std::map<TPanelButton, QAbstractButton*> FButtons;
    std::vector<TText> FTexts;
};
