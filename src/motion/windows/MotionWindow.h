#pragma once

#include "link/LinkManager.h"
#include "link/LinkNotices.h"
#include "link/WatchedController.h"
#include "ui/ChromeWindow.h"
#include "ui/DirectoryWindow.h"

#include <QPointer>

#include <cstdint>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QMessageBox;
class QScrollArea;
class QVBoxLayout;
class TControllerStateDisplay;
class TWhiteButton;

// What the direct control window and the program editor share: the heading,
// the controller combo with its label and parameters button, the memory
// combo, the state display fed by the links' notices and the operator's
// message box. The window watches one controller by its identity; the combo
// only shows the rows.
class TMotionWindow : public TChromeWindow, public TDirectoryWindow {
    Q_OBJECT
public:
    const TControllerId& Controller() const { return FWatched.Id(); }
    // The watched controller's row now; -1 for none, or when it is gone.
    int ControllerRow() const { return FWatched.Row(); }
    // The operator chose registry row `index`.
    void CbxControllersChange(int index);
    void ShowFormChangeController();

    // --- from the other windows ---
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

    // The watched controller's registry row; none when nothing is chosen or
    // it is gone, and then nothing is sent.
    std::optional<Tcontroller> SelectedController() const { return FWatched.Entry(); }
    // The label, the state panel and the parameters button of the watched
    // controller as it is now.
    virtual void ShowWatched();
    // A notice of any link.
    virtual void HearNotice(const TLinkNotice& notice);
    void ShowControllerLabel();
    void ShowMessage(const QString& text);
    // The four memory items in the current language, the chosen one kept.
    void TranslateMemoryItems();
    // The chosen program memory; none, after telling the operator, when no
    // memory is chosen.
    std::optional<std::uint8_t> ChosenMemory();
    // Grows the window to hold every text of the language.
    void FitToTexts();
    void resizeEvent(QResizeEvent* event) override;
    void FirstShow() override;

    static TWhiteButton* White(QWidget* owner, const char* name, int w,
                               std::function<void()> action);
    // The command panel in a box that scrolls it when the window cannot be
    // as tall as the panel: with the state panel shown, the window would
    // not fit a laptop's screen.
    QWidget* Scrolled(QWidget* panel);

    QWidget* FBody;
    QVBoxLayout* FBodyLayout;
    QScrollArea* FPanelBox = nullptr;
    TWatchedController FWatched;

private:
    TNoticeSubscription FNotices;
};
