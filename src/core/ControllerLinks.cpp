/*
 * Keeps a process-wide pointer to the links object in use and returns it as a reference. It starts
 * at an object whose methods are empty, and null puts that object back, so callers need no null
 * check.
 */
#include "core/ControllerLinks.h"

#include <atomic>

namespace {

class TNoLinks final : public IControllerLinks {
public:
    void CloseEthernet(const std::shared_ptr<TEthernetConnection>&) override {}
    void CloseUSB(const std::shared_ptr<TUSBConnection>&) override {}
    void CloseComPort(const std::shared_ptr<TComPort>&) override {}
    void AddLogText2(const std::string&, const std::string&, std::uint8_t) override {}
};

TNoLinks noLinks;
std::atomic<IControllerLinks*> currentLinks{&noLinks};

} // namespace

IControllerLinks& ControllerLinks() {
    return *currentLinks.load();
}

void SetControllerLinks(IControllerLinks* links) {
    currentLinks.store(links ? links : &noLinks);
}
