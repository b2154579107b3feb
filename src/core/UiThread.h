#pragma once

#include <functional>

// The core's only way to the UI thread. The application implements it over its
// event loop; tests implement it with a loop of their own.
class IUiThread {
public:
    virtual ~IUiThread() = default;

    // Runs fn on the UI thread and waits until it has run. While the
    // application shuts down it returns without running fn, so that no worker
    // thread can block on a UI that no longer turns.
    virtual void invoke(std::function<void()> fn) = 0;

    // Runs fn on the UI thread later, without waiting.
    virtual void post(std::function<void()> fn) = 0;

    // The shut-down begins: from here invoke and post may return without
    // running fn. A loop that turns until it is destroyed needs nothing here.
    virtual void BeginShutdown() {}
};

// The UI thread of this process; set once by the application (or a test)
// before any link starts. Without one, invoke and post run fn at once on the
// caller's thread, which suits single-threaded command-line tools.
IUiThread& UiThread();
void SetUiThread(IUiThread* uiThread);
