#pragma once

#include "gui_devices/DevicesStation.h"

#include <QMessageBox>
#include <QPointer>

#include <optional>

// The station of the device windows' tests, with helpers to connect the
// virtual controller over either link kind and to look at what it received.
class TAdminStation : public TDevicesStation {
protected:
    void TearDown() override;

    // Connects the controller through the connect window; its registry row.
    int ConnectOver(bool usb, const QString& password = SimPassword);
    // Connects a second virtual controller on another loopback port.
    int ConnectSecond();
    // Connects the controller of `server` over loopback TCP through the connect window.
    void ConnectEthernetTo(TSimServer& server);

    // Frames of `type` the server received, with their data; for a command
    // frame only those of command `code`.
    static std::vector<std::vector<std::uint8_t>> Received(TSimServer& server, std::uint8_t type,
                                                           std::optional<int> code = {});

    // Answers a window's message box, which must be showing, with `button`;
    // false when there was none.
    static bool Answer(QPointer<QMessageBox>& box, QMessageBox::StandardButton button);

    std::unique_ptr<TSimServer> second;
};
