#include "app/StationRuntime.h"

#include "base/Lang.h"
#include "core/CommonDatas.h"
#include "core/UiThread.h"
#include "protocol/CommandCatalogue.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace {

// The runtime whose links an exit() must stop; null once they were stopped.
TStationRuntime* LinksToStop = nullptr;
// Links that outlived their limit at a shut-down, and that limit.
bool LinksLeftRunning = false;
std::chrono::milliseconds LeftLinksLimit{0};

// exit() runs this before destroying any static constructed before the first
// runtime: from the display lost (Qt ends the process with exit()), a return
// from main() or any other path that runs exit handlers. A link thread still
// running then would read objects being destroyed, so a process whose links
// do not stop within the limit ends at once, without destructors.
void StopLinksAtExit() {
    bool stopped = true;
    if (TStationRuntime* runtime = std::exchange(LinksToStop, nullptr))
        stopped = runtime->StopLinks();
    else if (LinksLeftRunning)
        stopped = LinkManager().CloseAll(LeftLinksLimit);
    if (!stopped) {
        std::fflush(nullptr);
        std::_Exit(EXIT_FAILURE);
    }
}

} // namespace

TStationRuntime::TStationRuntime(TStationRuntimeParts parts) : FParts(std::move(parts)) {
    static std::once_flag registered;
    std::call_once(registered, [] { std::atexit(StopLinksAtExit); });
    LinksToStop = this;
    if (FParts.UiThread)
        SetUiThread(FParts.UiThread);
    FLinks = std::make_unique<TLinkManager>();
    SetLinkManager(FLinks.get());
    CommonDatas = std::make_unique<TCommonDatas>(); // resets the timing to its defaults
    if (FParts.ReadSettings)
        FParts.ReadSettings(*CommonDatas);
    // A language whose tables the program does not carry would leave every
    // text empty: the station then speaks English (the name stays as saved).
    if (!Lang.LoadLangFromRes(CommonDatas->Language))
        Lang.LoadLangFromRes("EN");
    FillCommandsArray(Lang);
}

TStationRuntime::~TStationRuntime() {
    if (FLeft)
        return;
    if (!FLinksStopped)
        StopLinks();
    FreeShared();
    SetLinkManager(nullptr);
    FLinks.reset();
    if (FParts.UiThread)
        SetUiThread(nullptr);
}

bool TStationRuntime::StopLinks() {
    FLinksStopped = true;
    if (LinksToStop == this)
        LinksToStop = nullptr;
    if (FParts.UiThread)
        FParts.UiThread->BeginShutdown();
    return FLinks->CloseAll(FParts.LinkStopLimit);
}

void TStationRuntime::FreeShared() {
    if (!CommonDatas)
        return;
    FLinks->DropLinks();
    CommonDatas.reset();
}

void TStationRuntime::LeaveToProcessEnd() {
    FLeft = true;
    if (LinksToStop == this)
        LinksToStop = nullptr;
    LinksLeftRunning = true;
    LeftLinksLimit = FParts.LinkStopLimit;
    // The manager stays installed for the threads that still use it.
    static_cast<void>(FLinks.release());
}
