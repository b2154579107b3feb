#include "PyStation.h"

#include "app/StationRuntime.h"

#include <mutex>

void EnsurePyStation() {
    static std::mutex lock;
    static TStationRuntime* runtime = nullptr;
    std::lock_guard guard(lock);
    if (runtime)
        return;
    // Never freed: a controller the interpreter destroys at its very end
    // still closes its link through the manager.
    TStationRuntimeParts parts;
    parts.LinkStopLimit = std::chrono::milliseconds(3000);
    runtime = new TStationRuntime(std::move(parts));
}
