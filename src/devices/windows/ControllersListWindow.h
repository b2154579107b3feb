#pragma once

#include "devices/StartupConnections.h"
#include "ui/ChromeWindow.h"
#include "ui/DirectoryWindow.h"

#include <QPointer>
#include <QTableWidget>

#include <functional>
#include <vector>

class QLabel;
class QTimer;
class TWhiteButton;

// The grid of the controllers list. Each data row's Change button lives in
// its cell as the cell's widget, so the grid itself places it while
// scrolling and hides it with its row.
class TNewStringGrid : public QTableWidget {
    Q_OBJECT
public:
    explicit TNewStringGrid(QWidget* parent);

    // The Change button of data row `row` (from 1), or null.
    TWhiteButton* RowButton(int row) const;
    // Gives every row button its caption.
    void TranslateBttons(const QString& caption);
};

// The list of the controller registry, one row per entry, with a Change
// button per row that opens the parameters window for it, then the
// controllers that did not come back at start-up. A controller whose values
// are not current (its link lost or stopped, its polling paused) has its row
// greyed, why and since when in the row's tooltip. The window destroys
// itself when closed.
class TFormControllersList : public TChromeWindow, public TDirectoryWindow {
    Q_OBJECT
public:
    TFormControllersList();

    void translate() override;
    void PrintControllerList();
    void ChangeControllerParams(int row);
    // Greys the rows whose values are not current; a tick of ReadoutTimer.
    void ShowReadouts();

    void RenewControllersList() override { PrintControllerList(); }

    // The controllers that did not come back at start-up, from whoever made the
    // window, and the operator's disconnection of one (its Disconnect button).
    std::function<std::vector<TStartupConnections::TFailure>()> StartupFailures;
    std::function<void(const std::string& who)> ForgetStartupFailure;

    QLabel* LblControllersList;
    TNewStringGrid* SG;
    TWhiteButton* BtnRenewControllerList;
    QTimer* ReadoutTimer;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The controllers of the registry's rows, as listed.
    std::vector<TControllerId> FListed;
};

extern QPointer<TFormControllersList> FormControllersList;
