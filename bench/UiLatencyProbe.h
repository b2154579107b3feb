#pragma once

// How late the UI thread's event loop gets to a call posted from another
// thread at a steady pace: the latency an operator feels.

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

class TUiLatencyProbe {
public:
    TUiLatencyProbe(QObject* receiver, std::chrono::milliseconds every)
        : FThread([this, receiver, every] {
              using Clock = std::chrono::steady_clock;
              while (FProbing) {
                  const auto sent = Clock::now();
                  QMetaObject::invokeMethod(
                      receiver,
                      [this, sent] {
                          FLatencyMs.push_back(
                              std::chrono::duration<double, std::milli>(Clock::now() - sent)
                                  .count());
                      },
                      Qt::QueuedConnection);
                  std::this_thread::sleep_for(every);
              }
          }) {}

    ~TUiLatencyProbe() { Stop(); }

    // Ends the posting; the calls still queued run now and count too.
    const std::vector<double>& Stop() {
        FProbing = false;
        if (FThread.joinable())
            FThread.join();
        QCoreApplication::processEvents();
        return FLatencyMs;
    }

private:
    std::vector<double> FLatencyMs; // written on the UI thread only
    std::atomic<bool> FProbing{true};
    std::thread FThread;
};
