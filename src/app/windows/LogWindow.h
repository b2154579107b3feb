#pragma once

#include "ui/ChromeWindow.h"

#include <QPointer>

#include <filesystem>

class QCheckBox;
class QComboBox;
class QFileDialog;
class QLabel;
class QMessageBox;
class QTimer;
class TLogModel;
class TLogView;
class TWhiteButton;

// The event history of the run. It exists from start-up to the end, hidden
// until opened; closing only hides it. The lines live in the event log store,
// so nothing is lost while the window is hidden. The operator can narrow it to
// one controller or to the errors, and save what it shows to a text file.
class TFormLog : public TChromeWindow {
    Q_OBJECT
public:
    TFormLog();

    void translate() override;
    void CloseForm() override { close(); }

    // Empties the history.
    void ClearList();
    // Takes in the lines added since the last refresh.
    void RefreshLog();
    // Asks for a file name and saves the lines shown.
    void SaveLog();
    // Saves the lines shown to `path`; on failure tells the operator why.
    bool SaveLogTo(const std::filesystem::path& path);

    TLogView* MemoLog;
    TLogModel* Model;
    TWhiteButton* BtnClear = nullptr;
    TWhiteButton* BtnSave = nullptr;
    QComboBox* CbxSender;
    QCheckBox* ChbxErrorsOnly;
    QLabel* LblDropped;
    QPointer<QFileDialog> SaveDialog;
    QPointer<QMessageBox> ErrorMessage;

    // How often the window takes in new lines while shown.
    static constexpr int RefreshIntervalMs = 50;

protected:
    void FirstShow() override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlaceControls();
    void ApplyFilter();
    void RenewSenders();
    QTimer* FRefresh;
    std::size_t FSendersListed = 0;
};

extern QPointer<TFormLog> FormLog;
