/*
 * Keeps a process-wide pointer to the UI thread object. The built-in one runs fn inside the call,
 * so even post has finished when it returns.
 */
#include "core/UiThread.h"

#include <atomic>

namespace {

class TDirectUiThread final : public IUiThread {
public:
    void invoke(std::function<void()> fn) override { fn(); }
    void post(std::function<void()> fn) override { fn(); }
};

TDirectUiThread directUiThread;
std::atomic<IUiThread*> currentUiThread{&directUiThread};

} // namespace

IUiThread& UiThread() {
    return *currentUiThread.load();
}

void SetUiThread(IUiThread* uiThread) {
    currentUiThread.store(uiThread ? uiThread : &directUiThread);
}
