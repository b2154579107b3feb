#pragma once

#include "core/UiThread.h"

#include <QObject>
#include <QPointer>

#include <condition_variable>
#include <mutex>

// The UI thread of the application: the thread that runs Qt's event loop.
// invoke waits for its call to run there, but gives up without running it
// once shut-down has begun, so a link thread never blocks on a UI that is
// waiting for that very thread. Installed for the lifetime of the object.
class TQtUiThread final : public IUiThread {
public:
    TQtUiThread();
    ~TQtUiThread() override;

    void invoke(std::function<void()> fn) override;
    void post(std::function<void()> fn) override;

    // From now on invoke and post return without running anything; waiting
    // invokes are released.
    void BeginShutdown() override;
    bool ShuttingDown() const;

private:
    QObject FContext; // lives on the UI thread; calls are queued to it
    mutable std::mutex FLock;
    std::condition_variable FDone;
    bool FShutdown = false;
};
