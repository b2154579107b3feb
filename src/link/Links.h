#pragma once

#include "core/ControllerLinks.h"

#include <chrono>

// How the registries close links and write log lines, over the real links.
class TStationLinks final : public IControllerLinks {
public:
    void CloseEthernet(const std::shared_ptr<TEthernetConnection>& link) override;
    void CloseUSB(const std::shared_ptr<TUSBConnection>& link) override;
    void CloseComPort(const std::shared_ptr<TComPort>& port) override;
    void AddLogText2(const std::string& sender, const std::string& message,
                     std::uint8_t status) override;
};

// Closes every Ethernet link, then every USB link, and waits for their
// threads until `limit` has passed. False when some thread was still running.
bool CloseAllLinks(std::chrono::milliseconds limit);
