#pragma once

#include "SimServer.h"
#include "core/CommonDatas.h"
#include "link/EthernetConnection.h"
#include "link/Log.h"
#include "link/PortNumbering.h"
#include "link/USBConnection.h"
#include "protocol/PasswordBlock.h"
#include "support/LinkTestBase.h"
#include "support/TempFolder.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

inline constexpr const char* SimPassword = "9E4B1D7A0C3F6285";

// Links against an in-process virtual controller on loopback TCP and on a
// pseudo-terminal.
class LinkFixture : public TLinkTestBase {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the simulator; call once per test before connecting.
    void StartSim(std::uint8_t protocolVersion = CSVersion, bool pty = false);

    std::shared_ptr<TEthernetConnection> ConnectEthernet(const std::string& password = SimPassword);
    std::shared_ptr<TUSBConnection> ConnectUSB(const std::string& password = SimPassword);

    // Command codes of the command frames (type 2) the controller received.
    std::vector<int> ReceivedCommandCodes() const;
    std::vector<TRecordedFrame> Received() const;

    std::unique_ptr<TSimServer> sim;
    TTempFolder temporary{"xqj-link"};
    const std::filesystem::path portsFolder = temporary.Path;
    std::unique_ptr<TPortNumbering> numbering;
};
