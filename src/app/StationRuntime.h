#pragma once

#include "link/LinkManager.h"

#include <chrono>
#include <functional>
#include <memory>

class IUiThread;
class TCommonDatas;

// What the owner of the runtime hands it. The UI thread stays the caller's;
// it may be absent (a command-line tool has no event loop).
struct TStationRuntimeParts {
    IUiThread* UiThread = nullptr;
    // Fills the fresh settings object from the saved settings, before the
    // language is chosen; nothing keeps the defaults.
    std::function<void(TCommonDatas&)> ReadSettings;
    // How long the shut-down waits for the link threads.
    std::chrono::milliseconds LinkStopLimit{3000};
};

// The one owner of the station's shared objects: the settings object, the
// language tables, the command catalogue and the link manager. The station,
// xqj-ctl, the bridge, the test fixtures and the benchmarks each make one.
//
// Created in this order: the UI thread installed, the link manager, CommonDatas
// with its defaults, the saved settings read, Lang in the saved language
// (English when the program carries no tables for it), the command catalogue.
// Undone in reverse: StopLinks, FreeShared, then the destructor;
// a caller with windows destroys them between FreeShared and the destructor.
// Whatever step the caller did not take, the destructor takes. One at a time
// per process, on the UI thread.
//
// However the process ends, its links are stopped before any static object
// is destroyed: an exit() (the display lost, a return from main()) first
// stops the links of a runtime that has not, and waits once more for those
// left to the process end; a process whose link threads outlive that limit
// ends at once with EXIT_FAILURE, without running the destructors.
class TStationRuntime {
public:
    explicit TStationRuntime(TStationRuntimeParts parts);
    ~TStationRuntime();

    TStationRuntime(const TStationRuntime&) = delete;
    TStationRuntime& operator=(const TStationRuntime&) = delete;

    // From here no link thread may wait for the UI; then every link is closed
    // and waited for within the limit. False when some thread still runs.
    bool StopLinks();
    // Lets go of every link and frees CommonDatas.
    void FreeShared();
    // For a link thread that outlived the limit: it may still reach the
    // shared objects, so they are left to the end of the process.
    void LeaveToProcessEnd();

private:
    TStationRuntimeParts FParts;
    std::unique_ptr<TLinkManager> FLinks;
    bool FLinksStopped = false;
    bool FLeft = false;
};
