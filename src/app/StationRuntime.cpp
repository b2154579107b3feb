#include "app/StationRuntime.h"

#include "base/Lang.h"
#include "core/CommonDatas.h"
#include "core/UiThread.h"
#include "link/ComPort.h"
#include "protocol/CommandCatalogue.h"

TStationRuntime::TStationRuntime(TStationRuntimeParts parts) : FParts(std::move(parts)) {
    if (FParts.UiThread)
        SetUiThread(FParts.UiThread);
    FLinks = std::make_unique<TStationLinks>();
    SetControllerLinks(FLinks.get());
    CommonDatas = std::make_unique<TCommonDatas>(); // resets the timing to its defaults
    if (FParts.ReadSettings)
        FParts.ReadSettings(*CommonDatas);
    // A language whose tables the program does not carry would leave every
    // text empty: the station then speaks English (the name stays as saved).
    if (!Lang.LoadLangFromRes(CommonDatas->Language))
        Lang.LoadLangFromRes("EN");
    FillCommandsArray(Lang);
    FCommonClass = std::make_unique<TCommonClass>();
}

TStationRuntime::~TStationRuntime() {
    if (FLeft)
        return;
    if (!FLinksStopped)
        StopLinks();
    FreeShared();
    FCommonClass.reset();
    SetControllerLinks(nullptr);
    FLinks.reset();
    if (FParts.UiThread)
        SetUiThread(nullptr);
}

bool TStationRuntime::StopLinks() {
    FLinksStopped = true;
    if (FParts.UiThread)
        FParts.UiThread->BeginShutdown();
    return CloseAllLinks(FParts.LinkStopLimit);
}

void TStationRuntime::FreeShared() {
    if (!CommonDatas)
        return;
    CommonDatas->CommonDatasFree();
    CommonDatas.reset();
}

void TStationRuntime::LeaveToProcessEnd() {
    FLeft = true;
    // The registry stays installed for the threads that still use it.
    static_cast<void>(FLinks.release());
}
