#pragma once

#include <cstdint>
#include <memory>
#include <string>

class TUSBConnection;
class TEthernetConnection;
class TComPort;

// How the registries reach the links and the event log without knowing them.
// The application implements it once the link classes exist; tests use a
// recorder. Every call is made on the UI thread.
class IControllerLinks {
public:
    virtual ~IControllerLinks() = default;

    // Closes a link taken out of its registry slot. The link's thread ends its
    // loop by itself; the last shared pointer frees the object.
    virtual void CloseEthernet(const std::shared_ptr<TEthernetConnection>& link) = 0;
    virtual void CloseUSB(const std::shared_ptr<TUSBConnection>& link) = 0;
    virtual void CloseComPort(const std::shared_ptr<TComPort>& port) = 0;

    // One line of the event log.
    virtual void AddLogText2(const std::string& sender, const std::string& message,
                             std::uint8_t status) = 0;
};

// The application's links; set once at start-up. Without one, closing and
// logging do nothing.
IControllerLinks& ControllerLinks();
void SetControllerLinks(IControllerLinks* links);
