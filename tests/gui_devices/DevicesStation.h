#pragma once

#include "SimServer.h"
#include "devices/windows/ConnectNewDeviceWindow.h"
#include "devices/windows/ControllerParametersWindow.h"
#include "devices/windows/ControllersListWindow.h"
#include "gui/GuiTestEnvironment.h"

#include <QTest>

#include <filesystem>
#include <functional>
#include <memory>

inline constexpr const char* SimPassword = "9E4B1D7A0C3F6285";
inline constexpr int WaitMs = 8000;

// A started station working in its temporary folder (profiles and data/ports
// are found there), with short link timings and a virtual controller on
// loopback TCP and on a pseudo-terminal numbered COM5.
class TDevicesStation : public TStationFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Opens the connect window through the main window's button.
    TFormConnectNewDevice* OpenConnectWindow();
    // Types the Ethernet fields of the simulator and presses Connect.
    void ConnectEthernet(TFormConnectNewDevice* form, const QString& password = SimPassword);
    // Waits until every timer of the connect window has stopped.
    bool AttemptOver(TFormConnectNewDevice* form);
    // Connects over Ethernet and waits for the registration; the row.
    int ConnectedRow(TFormConnectNewDevice* form);

    static void Click(QWidget* button);
    static void Type(QLineEdit* edit, const QString& text);
    static QStringList Lines(TFormConnectNewDevice* form);
    static bool Eventually(const std::function<bool()>& condition, int ms = WaitMs);

    std::uint16_t SimPort() const;
    int CountCode(int code) const;

    std::unique_ptr<TSimServer> sim;
    std::filesystem::path FBefore;
};
