#include "core/CommonDatas.h"

#include "core/ControllerLinks.h"
#include "protocol/LogStatus.h"

#include <cstdio>

std::unique_ptr<TCommonDatas> CommonDatas;
std::string Country;
TLan_Parameters GlobalLan_Parameters;

TControllerRegistry ArrayControllers;
TLinkRegistry<TUSBConnection> ArrayUSB;
TLinkRegistry<TEthernetConnection> ArrayEthernet;
TLinkRegistry<TComPort> ArrayComPort;

std::atomic<int> SocketReadDelay{DefaultTimingMs};
std::atomic<int> SocketResponseTime{DefaultTimingMs};
std::atomic<int> LanCommandHandlingTime{DefaultTimingMs};
std::atomic<int> LeastRequestGap{DefaultLeastRequestGapMs};

std::mutex CSectAddToLog;
std::mutex cSectCheckReadResult;

std::size_t TControllerRegistry::AddController(const Tcontroller& row) {
    return With([&row](std::vector<Tcontroller>& rows) {
        for (std::size_t i = rows.size(); i-- > 0;) {
            if (rows[i].ConType == ConTypeDisconnected) {
                rows[i] = row;
                return i;
            }
        }
        rows.push_back(row);
        return rows.size() - 1;
    });
}

std::string FormatAddressText(const std::array<std::uint8_t, 4>& octets) {
    std::string text;
    for (std::size_t i = 0; i < octets.size(); ++i) {
        if (i > 0)
            text += '.';
        text += std::to_string(octets[i]);
    }
    return text;
}

std::string FormatMacText(const std::array<std::uint8_t, 6>& bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char group[6];
        std::snprintf(group, sizeof group, "0x%02X", bytes[i]);
        if (i > 0)
            text += ' ';
        text += group;
    }
    return text;
}

std::string CompanyNameForCountry(std::string_view country) {
    if (country == "EU")
        return "VORTANE";
    if (country == "RU")
        return "TARNOVEK";
    return {};
}

TCommonDatas::TCommonDatas() {
    Country = "EU";
    Language = "EN";
    ConnectionFile = "data/default.cnt";
    MotorFile = "data/default.mtr";
    ProgVer = "6.0.3";
    CompanyName = CompanyNameForCountry(Country);
    SetDefaultEthernetParameters();
    SocketReadDelay = DefaultTimingMs;
    SocketResponseTime = DefaultTimingMs;
    LanCommandHandlingTime = DefaultTimingMs;
    LeastRequestGap = DefaultLeastRequestGapMs;

    Default_Password = std::string(ShippedDefaultPassword);
    const TLan_Parameters lan = DefaultLanParameters();
    ConnectionProp.ConType = 0;
    ConnectionProp.Password = Default_Password;
    ConnectionProp.IP = FormatAddressText(lan.ip);
    ConnectionProp.Port = std::to_string(lan.port);
    ConnectionProp.Mac = FormatMacText(lan.mac);
    ConnectionProp.Mask = FormatAddressText(lan.sn);
    ConnectionProp.MainGate = FormatAddressText(lan.gw);
    ConnectionProp.Motor.alias = "Default";
    MotorProp.alias.clear();
}

void TCommonDatas::SetDefaultEthernetParameters() {
    GlobalLan_Parameters = DefaultLanParameters();
}

void TCommonDatas::CommonDatasFree() {
    ArrayEthernet.Clear();
    ArrayUSB.Clear();
    ArrayComPort.Clear();
}

void TCommonDatas::LinkLost(int num, const std::string& StrMessage) {
    Disconnect(num, StrMessage, true);
}

void TCommonDatas::DisconnectController2(int num, const std::string& StrMessage) {
    Disconnect(num, StrMessage, false);
}

void TCommonDatas::Disconnect(int num, const std::string& StrMessage, bool lost) {
    if (num < 0)
        return;
    const auto row = static_cast<std::size_t>(num);
    std::optional<Tcontroller> before =
        ArrayControllers.With([row](std::vector<Tcontroller>& rows) -> std::optional<Tcontroller> {
            if (row >= rows.size())
                return std::nullopt;
            Tcontroller old = rows[row];
            rows[row].ConType = ConTypeDisconnected;
            return old;
        });
    if (!before)
        return;

    // Take the link out of its slot first and close it outside every lock, so
    // a link thread that clears its own slot meanwhile cannot deadlock us.
    if (before->ConNum >= 0) {
        const auto slot = static_cast<std::size_t>(before->ConNum);
        switch (before->ConType) {
        case ConTypeEthernet:
            if (auto link = ArrayEthernet.Get(slot).value_or(nullptr)) {
                ArrayEthernet.ClearSlotIf(slot, link.get());
                ControllerLinks().CloseEthernet(link);
            }
            break;
        case ConTypeUSB:
            if (auto link = ArrayUSB.Get(slot).value_or(nullptr)) {
                ArrayUSB.ClearSlotIf(slot, link.get());
                ControllerLinks().CloseUSB(link);
            }
            break;
        case ConTypeComPort:
            if (auto port = ArrayComPort.Get(slot).value_or(nullptr)) {
                ArrayComPort.ClearSlotIf(slot, port.get());
                ControllerLinks().CloseComPort(port);
            }
            break;
        default:
            break;
        }
    }

    try {
        // A lost controller is a failure the operator must find among the errors.
        ControllerLinks().AddLogText2(before->alias, "disconnected " + StrMessage,
                                      lost ? LogStatusError : LogStatusNormal);
    } catch (...) {
        // A log that cannot take the line must not stop the disconnection.
    }
    RenewAllControllerLists();
    if (OnControllerDisconnected)
        OnControllerDisconnected(num, lost);
}

void TCommonDatas::RenewAllControllerLists() {
    if (OnControllerListsChanged)
        OnControllerListsChanged();
}
