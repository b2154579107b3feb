#pragma once

#include "core/CommonDatas.h"
#include "ui/ChromeWindow.h"
#include "ui/DirectoryWindow.h"

#include <QPointer>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QMessageBox;
class QVBoxLayout;
class TControllerStateDisplay;
class TWhiteButton;

// What the direct control window and the program editor share: the heading,
// the controller combo with its label and parameters button, the memory
// combo, the state display's notices and the operator's message box.
class TMotionWindow : public TChromeWindow, public TDirectoryWindow {
    Q_OBJECT
public:
    int ControllerNumber() const { return FcontrollerNumber; }
    void SetNewControllerNumber(int value);
    virtual void CbxControllersChange(int index);
    void ShowFormChangeController();

    // --- from the links, through the window directory ---
    void WMPowerStepStatus(std::uint16_t status, int row) override;
    void SetMirrorText(TMirrorField field, const std::string& text) override;
    void ShowInputsStatus(std::uint8_t mask, std::uint8_t wait, std::uint8_t state) override;
    void RenewControllersList() override;

    QLabel* LblHeading;
    QComboBox* CbxControllers;
    QLabel* LblController;
    TWhiteButton* BtnChangeControllerParameters;
    QComboBox* CbxProgNum;
    // Made by the window once its panel exists.
    TControllerStateDisplay* State = nullptr;
    // The message box while it is shown.
    QPointer<QMessageBox> Message;

protected:
    explicit TMotionWindow(const QString& caption);

    bool HasController() const;
    // The selected registry row, when there is one.
    std::optional<Tcontroller> SelectedController() const;
    void ShowControllerLabel();
    void ShowMessage(const QString& text);
    // The four memory items in the current language; no item selected.
    void TranslateMemoryItems();
    // Grows the window to hold every text of the language.
    void FitToTexts();
    void resizeEvent(QResizeEvent* event) override;
    void FirstShow() override;

    static TWhiteButton* White(QWidget* owner, const char* name, int w,
                               std::function<void()> action);

    QWidget* FBody;
    QVBoxLayout* FBodyLayout;
    int FcontrollerNumber = -1;
};
