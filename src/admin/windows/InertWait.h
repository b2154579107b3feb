#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

class QTimer;
class QWidget;

// The handling wait of a window on a single-shot timer: its controls stay
// inert while the station goes on painting and polling, and `over` runs when
// the time is up.
class TInertWait : public QObject {
    Q_OBJECT
public:
    TInertWait(QObject* owner, std::function<void()> over);

    void Start(const std::vector<QWidget*>& controls, int ms);
    bool Active() const;

private:
    void Finish();

    QTimer* FTimer;
    std::function<void()> FOver;
    std::vector<QPointer<QWidget>> FControls;
};
