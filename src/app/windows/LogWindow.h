#pragma once

#include "ui/ChromeWindow.h"
#include "ui/DirectoryWindow.h"

#include <QPointer>

class QLabel;
class QTimer;
class TLogModel;
class TLogView;
class TWhiteButton;

// The event history of the run. It exists from start-up to the end, hidden
// until opened; closing only hides it. The lines live in the event log store,
// so nothing is lost while the window is hidden.
class TFormLog : public TChromeWindow, public TDirectoryWindow {
    Q_OBJECT
public:
    TFormLog();

    void translate() override;
    void CloseForm() override { close(); }

    // Empties the history.
    void ClearList();
    // Takes in the lines added since the last refresh.
    void RefreshLog();

    TLogView* MemoLog;
    TLogModel* Model;
    TWhiteButton* BtnClear = nullptr;
    QLabel* LblDropped;

    // How often the window takes in new lines while shown.
    static constexpr int RefreshIntervalMs = 50;

protected:
    void FirstShow() override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlaceControls();
    QTimer* FRefresh;
};

extern QPointer<TFormLog> FormLog;
