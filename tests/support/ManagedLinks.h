#pragma once

#include "core/UiThread.h"
#include "link/LinkManager.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TControllerLink;

// Connects and authorises every target at once through the station's link
// manager, the requests made on the UI thread `ui`; waits with a bound for
// their outcomes. An attempt with no outcome within `limit` is taken back and
// left empty.
std::vector<std::optional<TConnectOutcome>>
ConnectAllAndWait(IUiThread& ui, const std::vector<TConnectTarget>& targets,
                  std::chrono::milliseconds limit);

// Connects and authorises `target` through the station's link manager, the
// request made on the UI thread `ui`; waits with a bound for its one outcome.
// Nothing when none came within `limit` (the attempt is then taken back).
std::optional<TConnectOutcome> ConnectAndWait(IUiThread& ui, const TConnectTarget& target,
                                              std::chrono::milliseconds limit);

// The same for a link made over a transport of the caller's.
std::optional<TConnectOutcome> ConnectLinkAndWait(IUiThread& ui,
                                                  const std::shared_ptr<TControllerLink>& link,
                                                  std::chrono::milliseconds limit);

// Loopback address `port` as a target, with `password`.
TConnectTarget LoopbackTarget(std::uint16_t port, const std::string& password);

// Lists `link` as a plain row (alias `alias`) on the UI thread `ui`, and
// starts its polls when `poll`; the row.
int ListLink(IUiThread& ui, const std::shared_ptr<TControllerLink>& link, std::uint8_t conType,
             bool poll, const std::string& alias = "bench");

// A link manager of the test's own, installed for the object's lifetime, for
// tests that make no runtime.
class TOwnLinkManager {
public:
    TOwnLinkManager() { SetLinkManager(&Manager); }
    ~TOwnLinkManager() { SetLinkManager(nullptr); }
    TOwnLinkManager(const TOwnLinkManager&) = delete;
    TOwnLinkManager& operator=(const TOwnLinkManager&) = delete;

    TLinkManager Manager;
};
