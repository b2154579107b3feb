/*
 * Carries calls from other threads to the thread FContext lives on, through Qt's queued
 * connections. Each invoke shares a small state with its queued lambda, and FLock guards that
 * state together with FShutdown, so the waiting caller and the lambda agree on whether the call
 * runs. Once BeginShutdown has set the flag, a call still pending is abandoned, while a running
 * one is waited for.
 */
#include "app/windows/QtUiThread.h"

#include <QThread>

#include <memory>

namespace {

enum class TCallState { Pending, Running, Done, Abandoned };

} // namespace

TQtUiThread::TQtUiThread() {
    SetUiThread(this);
}

TQtUiThread::~TQtUiThread() {
    BeginShutdown();
    SetUiThread(nullptr);
}

void TQtUiThread::invoke(std::function<void()> fn) {
    if (QThread::currentThread() == FContext.thread()) {
        // A queued call to ourselves would wait for ever.
        if (!ShuttingDown())
            fn();
        return;
    }
    // Shared ownership, because an abandoned invoke returns before its queued lambda has looked at
    // the state.
    auto state = std::make_shared<TCallState>(TCallState::Pending);
    {
        std::lock_guard guard(FLock);
        if (FShutdown)
            return;
    }
    QMetaObject::invokeMethod(
        &FContext,
        [this, state, fn = std::move(fn)] {
            {
                std::lock_guard guard(FLock);
                if (*state == TCallState::Abandoned)
                    return;
                *state = TCallState::Running;
            }
            // Runs with FLock released, so fn may itself call post, invoke or BeginShutdown, which
            // lock the same non-recursive mutex.
            fn();
            std::lock_guard guard(FLock);
            *state = TCallState::Done;
            FDone.notify_all();
        },
        Qt::QueuedConnection);

    std::unique_lock lock(FLock);
    // A call that already runs is allowed to finish even during shut-down.
    FDone.wait(lock, [&] {
        return *state == TCallState::Done || (FShutdown && *state == TCallState::Pending);
    });
    if (*state == TCallState::Pending)
        *state = TCallState::Abandoned;
}

void TQtUiThread::post(std::function<void()> fn) {
    if (ShuttingDown())
        return;
    QMetaObject::invokeMethod(
        &FContext,
        [this, fn = std::move(fn)] {
            if (!ShuttingDown())
                fn();
        },
        Qt::QueuedConnection);
}

void TQtUiThread::BeginShutdown() {
    std::lock_guard guard(FLock);
    FShutdown = true;
    FDone.notify_all();
}

bool TQtUiThread::ShuttingDown() const {
    std::lock_guard guard(FLock);
    return FShutdown;
}
