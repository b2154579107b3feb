/*
 * Disables a set of widgets for a given time, then enables them again and calls back the owner.
 * Guarded pointers let a widget be destroyed during the wait.
 */
#include "admin/windows/InertWait.h"

#include <QTimer>
#include <QWidget>

TInertWait::TInertWait(QObject* owner, std::function<void()> over)
    : QObject(owner), FTimer(new QTimer(this)), FOver(std::move(over)) {
    FTimer->setSingleShot(true);
    connect(FTimer, &QTimer::timeout, this, [this] { Finish(); });
}

void TInertWait::Start(const std::vector<QWidget*>& controls, int ms) {
    FControls.clear();
    for (QWidget* control : controls) {
        // A button made at the first show may not exist yet.
        if (!control)
            continue;
        control->setEnabled(false);
        FControls.emplace_back(control);
    }
    FTimer->start(ms);
}

bool TInertWait::Active() const {
    return FTimer->isActive();
}

void TInertWait::Finish() {
    for (const QPointer<QWidget>& control : FControls)
        if (control)
            control->setEnabled(true);
    // Emptied before the callback: clearing afterwards would drop the controls of a wait that the
    // callback itself starts.
    FControls.clear();
    if (FOver)
        FOver();
}
