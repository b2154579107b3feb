/*
 * Passes the registries' close and log calls on to the real link objects, and closes the Ethernet
 * and USB links together under one time limit.
 */
#include "link/Links.h"

#include "core/CommonDatas.h"
#include "link/ComPort.h"
#include "link/Deadline.h"
#include "link/EthernetConnection.h"
#include "link/Log.h"
#include "link/USBConnection.h"

void TStationLinks::CloseEthernet(const std::shared_ptr<TEthernetConnection>& link) {
    link->DoCloseSocket();
}

void TStationLinks::CloseUSB(const std::shared_ptr<TUSBConnection>& link) {
    link->DoCloseSocket();
}

void TStationLinks::CloseComPort(const std::shared_ptr<TComPort>& port) {
    port->Close();
}

// The leading :: in the call picks the free function; without it this member would call itself
// without end.
void TStationLinks::AddLogText2(const std::string& sender, const std::string& message,
                                std::uint8_t status) {
    ::AddLogText2(sender, message, status);
}

bool CloseAllLinks(std::chrono::milliseconds limit) {
    // Holds a share in each link, so none is destroyed before its wait is over, even if a registry
    // drops it.
    std::vector<std::shared_ptr<TControllerLink>> links;
    for (const auto& link : ArrayEthernet.Snapshot())
        if (link)
            links.push_back(link);
    for (const auto& link : ArrayUSB.Snapshot())
        if (link)
            links.push_back(link);
    // Every link is told to close before the first wait, so their threads wind down side by side.
    for (const auto& link : links)
        link->DoCloseSocket();

    const TDeadline deadline(limit);
    bool allEnded = true;
    // The wait stands left of &&, so it still runs after an earlier link has failed. The deadline
    // is shared: with a limit of 500 ms and 200 ms spent on the first link, the second gets about
    // 300 ms.
    for (const auto& link : links)
        allEnded = link->WaitFinished(deadline.Remaining()) && allEnded;
    return allEnded;
}
