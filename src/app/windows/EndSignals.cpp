/*
 * Turns an end signal into an ordinary window close through a pipe: the handler writes a byte, and
 * the notifier on the read end wakes the event loop, which calls CloseForm2.
 */
#include "app/windows/EndSignals.h"

#include "app/windows/MainWindow.h"

#include <QApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace {

int SignalPipe[2] = {-1, -1};

// A signal handler may call few functions; write is among them, Qt's are not.
void OnEndSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(SignalPipe[1], &byte, 1);
}

} // namespace

void CloseOnEndSignals(QApplication& application) {
    // Non-blocking, so a full pipe cannot stall the handler and the draining loop below ends once
    // the pipe is empty.
    if (::pipe2(SignalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
    auto* notifier = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, &application);
    QObject::connect(notifier, &QSocketNotifier::activated, [notifier] {
        char bytes[16];
        while (::read(SignalPipe[0], bytes, sizeof bytes) > 0) {
        }
        // One close is enough; a save that shows a message is not started twice.
        notifier->setEnabled(false);
        if (Form2)
            Form2->CloseForm2();
    });
}
