#include "devices/ConnectFlow.h"

#include "base/Lang.h"
#include "base/TextNumbers.h"
#include "link/ComPort.h"
#include "link/EthernetConnection.h"
#include "link/LinkFactory.h"
#include "link/Log.h"
#include "link/USBConnection.h"

#include <algorithm>
#include <charconv>

namespace {

std::string Text(int index) {
    return Lang.GetLangAddF(index);
}

// The COM number in a port item ("5"), if the whole text is a number.
std::optional<int> PortNumberOfItem(const std::string& item) {
    if (!StringContainInteger(item))
        return std::nullopt;
    int number = 0;
    const auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), number);
    if (error != std::errc() || end != item.data() + item.size())
        return std::nullopt;
    return number;
}

// A field that holds a line break would split its line of the profile saved
// at exit, and read back as something else.
bool HoldsLineBreak(const TConnectRequest& request) {
    const TLanFieldTexts& lan = request.Lan;
    for (const std::string* text :
         {&request.Password, &lan.IP, &lan.Port, &lan.MAC, &lan.Mask, &lan.MainGate})
        if (text->find_first_of("\r\n") != std::string::npos)
            return true;
    return false;
}

template <class L> int SlotOf(TLinkRegistry<L>& registry, const std::function<bool(L&)>& match) {
    const auto links = registry.Snapshot();
    for (std::size_t i = 0; i < links.size(); ++i)
        if (links[i] && match(*links[i]))
            return static_cast<int>(i);
    return -1;
}

template <class L> std::shared_ptr<L> LinkAt(TLinkRegistry<L>& registry, int slot) {
    if (slot < 0)
        return nullptr;
    return registry.Get(static_cast<std::size_t>(slot)).value_or(nullptr);
}

} // namespace

namespace {

enum class TExistingLink { Registered, AlreadyListed, Reconnect };

// What a link that already holds a slot asks for: a live one that no row
// lists is registered at once, a live listed one needs nothing, any other
// connects again.
template <class L>
TExistingLink SettleExistingLink(TLinkRegistry<L>& registry, std::uint8_t ConnectionType,
                                 int ConNum) {
    auto link = LinkAt(registry, ConNum);
    if (!(link && link->SocketConnected() && link->SocketAuthorized() == 1))
        return TExistingLink::Reconnect;
    if (ControllerIDConnectedIndex(ConnectionType, ConNum, 0) >= 0)
        return TExistingLink::AlreadyListed;
    AddControllerToArray(ConnectionType, ConNum, 0);
    return TExistingLink::Registered;
}

} // namespace

int USBConnectionIndex(int ComPortNum) {
    return SlotOf<TUSBConnection>(ArrayUSB, [ComPortNum](TUSBConnection& link) {
        return link.ComPortObj().ComNumber() == ComPortNum;
    });
}

int EthernetConnectionIndex(const TLan_Parameters& LanParams) {
    return SlotOf<TEthernetConnection>(ArrayEthernet, [&LanParams](TEthernetConnection& link) {
        for (int i = 0; i < 4; ++i)
            if (link.GetIPNumber(i) != LanParams.ip[static_cast<std::size_t>(i)])
                return false;
        return link.Port() == LanParams.port;
    });
}

int ControllerIDConnectedIndex(std::uint8_t ConnectionType, int ConNum, int ID) {
    int found = -1;
    const auto rows = ArrayControllers.Snapshot();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Tcontroller& row = rows[i];
        if (row.ConType == ConnectionType && row.ConNum == ConNum &&
            (row.ControllerID == ID || ConnectionType == ConTypeEthernet))
            found = static_cast<int>(i);
    }
    return found;
}

int AddControllerToArray(std::uint8_t ConnectionType, int ConNum, int ID) {
    Tcontroller row;
    row.ControllerID = ID;
    row.ConType = ConnectionType;
    row.ConNum = ConNum;
    row.scale = 1;
    int index = -1;
    if (ConnectionType == ConTypeEthernet) {
        auto ethernet = LinkAt(ArrayEthernet, ConNum);
        if (!ethernet)
            return -1;
        const std::string portText =
            ethernet->IPText() + Text(TextPortSeparator) + std::to_string(ethernet->Port());
        row.alias = "Ethernet: " + portText;
        row.parameters = portText;
        index = RegisterController(*ethernet, row);
    } else {
        auto usb = LinkAt(ArrayUSB, ConNum);
        if (!usb)
            return -1;
        const std::string portText = std::to_string(usb->ComPortObj().ComNumber());
        row.alias = "COM" + portText + " RS-232";
        row.parameters = "RS-232 " + usb->ComPortObj().ComPortSettings;
        index = RegisterController(*usb, row);
    }
    if (CommonDatas)
        CommonDatas->RenewAllControllerLists();
    return index;
}

std::string ComPortSettingsText(int ComNumber, const TComFieldValues& com) {
    return "COM" + std::to_string(ComNumber) + "; " + com.ByteSizeText + Text(TextBitsSeparator) +
           com.StopBitsText + Text(TextStopBitsSeparator) + Text(TextParitySeparator) +
           com.ParityText + "; " + com.BaudText + Text(TextBaudSeparator);
}

std::uint8_t StopBitsSetting(int stopBitsIndex, int byteSizeIndex) {
    if (stopBitsIndex == 0)
        return sb1BITS;
    if (stopBitsIndex == 1 && byteSizeIndex == 0)
        return sb1HALFBITS;
    return sb2BITS;
}

void ProgressLine(std::vector<std::string>& lines, const std::string& T) {
    if (!lines.empty() && lines.back().find(T) != std::string::npos)
        lines.back() += '.';
    else
        lines.push_back(T);
    if (lines.back() == T + ".......")
        lines.back() = T;
}

TConnectFlow::TConnectFlow(const TPortNumbering* numbering) : FNumbering(numbering) {
    FTimers[Index(TConnectTimer::USBConnection)].Tag = -1;
    FTimers[Index(TConnectTimer::EthernetConnection)].Tag = -1;
}

void TConnectFlow::AddLine(std::string line) {
    FLines.push_back(std::move(line));
    ChangedLines();
}

void TConnectFlow::ClearList() {
    FLines.clear();
    ChangedLines();
}

void TConnectFlow::ChangedLines() {
    if (OnLinesChanged)
        OnLinesChanged();
}

void TConnectFlow::SetTimer(TConnectTimer timer, bool enabled) {
    TTimer& t = FTimers[Index(timer)];
    if (t.Enabled == enabled)
        return;
    t.Enabled = enabled;
    t.Since = std::chrono::steady_clock::now();
    if (OnTimerChanged)
        OnTimerChanged(timer, enabled);
}

void TConnectFlow::StopTimers() {
    for (int i = 0; i < ConnectTimerCount; ++i)
        SetTimer(static_cast<TConnectTimer>(i), false);
}

void TConnectFlow::Connect(TConnectRequest& request) {
    // Refused before anything is taken: the saved connection stays as it was.
    if (HoldsLineBreak(request)) {
        AddLine(Text(TextFieldHasLineBreak));
        return;
    }
    // Nothing typed is no address: 0.0.0.0 would only fail later, and vaguely.
    if (!request.USB && request.Lan.IP.find_first_not_of(' ') == std::string::npos) {
        AddLine(Text(TextIpMissing));
        return;
    }
    TConnections& prop = CommonDatas->ConnectionProp;
    prop.ConType = request.USB ? ConTypeUSB : ConTypeEthernet;
    prop.Password = request.Password;
    prop.IP = request.Lan.IP;
    prop.Port = request.Lan.Port;
    prop.Mac = request.Lan.MAC;
    prop.Mask = request.Lan.Mask;
    prop.MainGate = request.Lan.MainGate;
    prop.PortNumber = PortNumberOfItem(request.Com.PortItemText).value_or(-1);
    prop.BaudRate = static_cast<std::uint8_t>(request.Com.BaudRate);
    prop.ByteSize = static_cast<std::uint8_t>(request.Com.ByteSize);
    prop.Parity = static_cast<std::uint8_t>(request.Com.Parity);
    prop.StopBits = static_cast<std::uint8_t>(request.Com.StopBits);
    prop.Reconnect = request.Reconnect;
    request.Password = NormalisePasswordText(request.Password);
    if (request.USB)
        ConnectUSBDevice(request);
    else
        ConnectEthernetDevice(request);
}

void TConnectFlow::ConnectUSBDevice(const TConnectRequest& request) {
    if (TimerEnabled(TConnectTimer::USBAuthorization))
        Abort();
    const std::optional<int> ComPortNum = PortNumberOfItem(request.Com.PortItemText);
    if (!ComPortNum) {
        AddLine(Text(TextWrongComPort));
        return;
    }
    FUSBTarget = TRecoveryTarget{ConTypeUSB,       {}, *ComPortNum, request.Com, request.Password,
                                 request.Reconnect};
    const int ConNum = USBConnectionIndex(*ComPortNum);
    if (ConNum >= 0) {
        const TExistingLink existing = SettleExistingLink(ArrayUSB, ConTypeUSB, ConNum);
        if (existing == TExistingLink::AlreadyListed)
            AddLine(Text(TextControllerIsConnected));
        else if (existing == TExistingLink::Reconnect)
            ConnectUSBSocket(*ComPortNum, ConNum, request.Password, request.Com);
        return;
    }
    ConnectUSBSocket(*ComPortNum, static_cast<int>(ArrayUSB.FreeSlot()), request.Password,
                     request.Com);
}

void TConnectFlow::ConnectUSBSocket(int ComPortNum, int ArrInd, const std::string& password,
                                    const TComFieldValues& com) {
    const auto slot = static_cast<std::size_t>(ArrInd);
    auto link = LinkAt(ArrayUSB, ArrInd);
    if (!link)
        link = MakeUSBLink(ComPortNum, password, FNumbering, ArrInd);
    if (link->LastError() != 0) {
        AddLine("Connection error: " + std::to_string(link->LastError()));
        link->ShutThread();
        ArrayUSB.ClearSlotIf(slot, link.get());
        return;
    }
    TComPort& port = link->ComPortObj();
    port.Open();
    if (port.Connected()) {
        port.SetReadActive(true);
        port.SetByteSize(static_cast<std::uint8_t>(com.ByteSize));
        port.SetStopbits(StopBitsSetting(com.StopBits, com.ByteSize));
        port.SetParity(static_cast<std::uint8_t>(com.Parity));
        port.SetBaudRate(static_cast<std::uint8_t>(com.BaudRate));
        port.ComPortSettings = ComPortSettingsText(ComPortNum, com);
    }
    link->SocketConnect();
    AddLine(Text(TextConnectingUsb));
    FTimers[Index(TConnectTimer::USBConnection)].Tag = ArrInd;
    SetTimer(TConnectTimer::USBConnection, true);
}

void TConnectFlow::ConnectEthernetDevice(TConnectRequest& request) {
    GetLanParameters(request.Lan, GlobalLan_Parameters);
    const TLan_Parameters lan = GlobalLan_Parameters;
    FEthernetTarget =
        TRecoveryTarget{ConTypeEthernet, lan, 0, {}, request.Password, request.Reconnect};
    const int ConNum = EthernetConnectionIndex(lan);
    if (ConNum >= 0) {
        const TExistingLink existing = SettleExistingLink(ArrayEthernet, ConTypeEthernet, ConNum);
        if (existing == TExistingLink::AlreadyListed)
            AddLine(Text(TextControllerIsConnected));
        else if (existing == TExistingLink::Reconnect)
            ConnectEthernetSocket(lan, ConNum, request.Password);
        return;
    }
    ConnectEthernetSocket(lan, static_cast<int>(ArrayEthernet.FreeSlot()), request.Password);
}

void TConnectFlow::ConnectEthernetSocket(const TLan_Parameters& lan, int ArrInd,
                                         const std::string& password) {
    const auto slot = static_cast<std::size_t>(ArrInd);
    auto link = LinkAt(ArrayEthernet, ArrInd);
    if (!link)
        link = MakeEthernetLink(lan, password, ArrInd);
    if (link->LastError() != 0) {
        AddLine(Text(TextSocketStartupError) + std::to_string(link->LastError()));
        link->ShutThread();
        ArrayEthernet.ClearSlotIf(slot, link.get());
        return;
    }
    link->SocketConnect();
    AddLine(Text(TextConnecting));
    FTimers[Index(TConnectTimer::EthernetConnection)].Tag = ArrInd;
    SetTimer(TConnectTimer::EthernetConnection, true);
}

int AuthorizationAllowanceMs() {
    return std::max(8000, 4 * (SocketReadDelay.load() + LanCommandHandlingTime.load() +
                               SocketResponseTime.load()));
}

bool TConnectFlow::AllowanceOver(TConnectTimer timer) const {
    return std::chrono::steady_clock::now() - FTimers[Index(timer)].Since >
           std::chrono::milliseconds(AuthorizationAllowanceMs());
}

void TConnectFlow::Tick(TConnectTimer timer) {
    if (!TimerEnabled(timer))
        return;
    switch (timer) {
    case TConnectTimer::USBConnection:
        TickUSBConnection();
        break;
    case TConnectTimer::USBAuthorization:
        TickUSBAuthorization();
        break;
    case TConnectTimer::EthernetConnection:
        TickEthernetConnection();
        break;
    case TConnectTimer::EthernetAuthorization:
        TickEthernetAuthorization();
        break;
    }
}

void TConnectFlow::TickUSBConnection() {
    const int slot = TimerTag(TConnectTimer::USBConnection);
    auto link = LinkAt(ArrayUSB, slot);
    if (!link)
        return; // the attempt's link has ended; the timer idles until the next attempt
    if (!link->SocketConnected()) {
        ProgressLine(FLines, Text(TextConnectingUsb));
        ChangedLines();
        return;
    }
    SetTimer(TConnectTimer::USBConnection, false);
    link->ComPortObj().SetReadActive(true);
    FAttemptName = link->ControllerName();
    AddLine(Text(TextConnected));
    AddLogText2(link->ControllerName(), Text(TextConnected), LogStatusGood);
    link->SocketAuthorize();
    FTimers[Index(TConnectTimer::USBAuthorization)].Tag = slot;
    SetTimer(TConnectTimer::USBAuthorization, true);
}

void TConnectFlow::TickEthernetConnection() {
    const int slot = TimerTag(TConnectTimer::EthernetConnection);
    auto link = LinkAt(ArrayEthernet, slot);
    if (!link)
        return;
    if (!link->SocketConnected()) {
        ProgressLine(FLines, Text(TextConnecting));
        ChangedLines();
        return;
    }
    SetTimer(TConnectTimer::EthernetConnection, false);
    FAttemptName = link->IPText() + ": " + std::to_string(link->Port());
    AddLine(Text(TextConnected));
    AddLogText2(link->ControllerName(), Text(TextConnected), LogStatusGood);
    link->SocketAuthorize();
    FTimers[Index(TConnectTimer::EthernetAuthorization)].Tag = slot;
    SetTimer(TConnectTimer::EthernetAuthorization, true);
}

void TConnectFlow::NoAnswer(TConnectTimer timer, const std::string& who) {
    SetTimer(timer, false);
    const int slot = TimerTag(timer);
    const auto close = [slot](auto& registry) {
        if (auto link = LinkAt(registry, slot)) {
            link->DoCloseSocket();
            registry.ClearSlotIf(static_cast<std::size_t>(slot), link.get());
        }
    };
    if (timer == TConnectTimer::USBAuthorization)
        close(ArrayUSB);
    else
        close(ArrayEthernet);
    AddLine(Text(TextAuthorizationNoAnswer) + (who.empty() ? std::string() : ": " + who));
}

void TConnectFlow::TickUSBAuthorization() {
    const int slot = TimerTag(TConnectTimer::USBAuthorization);
    auto link = LinkAt(ArrayUSB, slot);
    if (!link) {
        // The link ended before a verdict: nothing answered on the port.
        NoAnswer(TConnectTimer::USBAuthorization, FAttemptName);
        return;
    }
    switch (link->SocketAuthorized()) {
    case -1:
        if (AllowanceOver(TConnectTimer::USBAuthorization)) {
            NoAnswer(TConnectTimer::USBAuthorization, link->ControllerName());
            break;
        }
        ProgressLine(FLines, Text(TextAuthorizing));
        ChangedLines();
        break;
    case 1:
        SetTimer(TConnectTimer::USBAuthorization, false);
        AddLine(Text(TextAuthorizedUsb) + " : " + link->ControllerName());
        AddLogText2(link->ControllerName(), Text(TextAuthorizedUsb), LogStatusGood);
        Registered(ConTypeUSB, slot);
        Decided(true);
        break;
    default:
        SetTimer(TConnectTimer::USBAuthorization, false);
        AddLine(Text(TextAuthorizationFailedUsb) + ": " + link->ControllerName());
        link->DoCloseSocket();
        ArrayUSB.ClearSlotIf(static_cast<std::size_t>(slot), link.get());
        Decided(false);
        break;
    }
}

void TConnectFlow::TickEthernetAuthorization() {
    const int slot = TimerTag(TConnectTimer::EthernetAuthorization);
    auto link = LinkAt(ArrayEthernet, slot);
    if (!link) {
        NoAnswer(TConnectTimer::EthernetAuthorization, FAttemptName);
        return;
    }
    const std::string address = link->IPText() + ": " + std::to_string(link->Port());
    switch (link->SocketAuthorized()) {
    case -1:
        if (AllowanceOver(TConnectTimer::EthernetAuthorization)) {
            NoAnswer(TConnectTimer::EthernetAuthorization, address);
            break;
        }
        ProgressLine(FLines, Text(TextAuthorizing));
        ChangedLines();
        break;
    case 1:
        SetTimer(TConnectTimer::EthernetAuthorization, false);
        AddLine("  " + Text(TextAuthorized) + ": " + address);
        AddLogText2(link->ControllerName(), Text(TextAuthorized), LogStatusGood);
        Registered(ConTypeEthernet, slot);
        Decided(true);
        break;
    default:
        SetTimer(TConnectTimer::EthernetAuthorization, false);
        AddLine(Text(TextAuthorizationFailed) + ": " + address);
        link->DoCloseSocket();
        ArrayEthernet.ClearSlotIf(static_cast<std::size_t>(slot), link.get());
        Decided(false);
        break;
    }
}

void TConnectFlow::Reattach(const TRecoveryTarget& target) {
    if (target.Kind == ConTypeEthernet) {
        FEthernetTarget = target;
        ConnectEthernetSocket(target.Lan, static_cast<int>(ArrayEthernet.FreeSlot()),
                              target.Password);
    } else {
        FUSBTarget = target;
        ConnectUSBSocket(target.ComNumber, static_cast<int>(ArrayUSB.FreeSlot()), target.Password,
                         target.Com);
    }
}

void TConnectFlow::Registered(std::uint8_t kind, int slot) {
    const int row = AddControllerToArray(kind, slot, 0);
    if (row < 0)
        return;
    const auto& target = kind == ConTypeEthernet ? FEthernetTarget : FUSBTarget;
    if (target && target->Reconnect && OnReconnectable)
        OnReconnectable(ControllerOfRow(row), *target);
    if (target && OnRegistered)
        OnRegistered(ControllerOfRow(row), *target);
    std::shared_ptr<TControllerLink> link;
    if (kind == ConTypeEthernet)
        link = LinkAt(ArrayEthernet, slot);
    else
        link = LinkAt(ArrayUSB, slot);
    if (!link)
        return;
    link->AskedStatus = CommonDatas->AskMotorStatus;
    link->AskedAllData = CommonDatas->ShowAllData;
    link->AskedCommandsData = CommonDatas->ShowCommandData;
    link->SetSocketAction(SocketActionGetState);
}

void TConnectFlow::Decided(bool accepted) {
    if (OnVerdict)
        OnVerdict(accepted);
}

void TConnectFlow::Abort() {
    if (OnAbort)
        OnAbort();
    struct THalf {
        TConnectTimer Connection, Authorization;
        std::uint8_t Kind;
    };
    const THalf halves[] = {
        {TConnectTimer::EthernetConnection, TConnectTimer::EthernetAuthorization, ConTypeEthernet},
        {TConnectTimer::USBConnection, TConnectTimer::USBAuthorization, ConTypeUSB},
    };
    for (const THalf& half : halves) {
        const int N = TimerTag(half.Connection);
        SetTimer(half.Authorization, false);
        SetTimer(half.Connection, false);
        const int row = ControllerIDConnectedIndex(half.Kind, N, 0);
        if (row >= 0) {
            ArrayControllers.With([row](std::vector<Tcontroller>& rows) {
                rows[static_cast<std::size_t>(row)].ConType = ConTypeDisconnected;
            });
            // Every list, not only two: the connect window's own list and the
            // parameters window show the row too.
            if (CommonDatas)
                CommonDatas->RenewAllControllerLists();
        }
        if (N < 0)
            continue;
        const auto slot = static_cast<std::size_t>(N);
        if (half.Kind == ConTypeEthernet) {
            if (auto link = LinkAt(ArrayEthernet, N)) {
                link->DoCloseSocket();
                ArrayEthernet.ClearSlotIf(slot, link.get());
                FTimers[Index(half.Connection)].Tag = -1;
            }
        } else if (auto link = LinkAt(ArrayUSB, N)) {
            link->DoCloseSocket();
            ArrayUSB.ClearSlotIf(slot, link.get());
            FTimers[Index(half.Connection)].Tag = -1;
        }
        AddLine(Text(TextConnectAborted));
    }
}
