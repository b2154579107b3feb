/*
 * Takes a connection attempt from the operator's request to a registered controller and reports it
 * as message lines. Connect checks and saves the request, the USB or Ethernet branch turns it into
 * a recovery target, and Begin hands that to the link manager with two handlers. Connected and
 * Ended carry the attempt on from there, and Ended registers an authorised link. Reattach enters
 * at Begin, past the checks and the saving. USB and Ethernet have an attempt slot each, so one of
 * each kind can run at once.
 */
#include "devices/ConnectFlow.h"

#include "base/Lang.h"
#include "base/TextNumbers.h"
#include "link/ComPort.h"
#include "link/EthernetConnection.h"
#include "link/LinkManager.h"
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
    // A number too large for int comes back as an error, and characters left after the digits
    // leave end short of the text; both count as no number.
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

} // namespace

TConnectTarget ConnectTargetOf(const TRecoveryTarget& target, const TPortNumbering* numbering) {
    TConnectTarget request;
    request.Kind = target.Kind;
    request.Lan = target.Lan;
    request.ComNumber = target.ComNumber;
    request.Line.ByteSize = static_cast<std::uint8_t>(target.Com.ByteSize);
    // Stop bits are the one line setting translated here, since their meaning depends on the data
    // bits; the others pass on as list indexes.
    request.Line.StopBits = StopBitsSetting(target.Com.StopBits, target.Com.ByteSize);
    request.Line.Parity = static_cast<std::uint8_t>(target.Com.Parity);
    request.Line.BaudRate = static_cast<std::uint8_t>(target.Com.BaudRate);
    request.Line.SettingsText = ComPortSettingsText(target.ComNumber, target.Com);
    request.Password = target.Password;
    request.Numbering = numbering;
    return request;
}

int AddControllerToArray(const std::shared_ptr<TControllerLink>& link) {
    Tcontroller row;
    row.ConType = link->ConType();
    row.scale = 1;
    if (link->ConType() == ConTypeEthernet) {
        // The casts here and below rest on ConType alone: whatever is not Ethernet is taken for a
        // TUSBConnection.
        const auto& ethernet = static_cast<const TEthernetConnection&>(*link);
        const std::string portText =
            ethernet.IPText() + Text(TextPortSeparator) + std::to_string(ethernet.Port());
        row.alias = "Ethernet: " + portText;
        row.parameters = portText;
    } else {
        auto& usb = static_cast<TUSBConnection&>(*link);
        const std::string portText = std::to_string(usb.ComPortObj().ComNumber());
        row.alias = "COM" + portText + " RS-232";
        row.parameters = "RS-232 " + usb.ComPortObj().ComPortSettings;
    }
    // The row must be registered before the lists are renewed, or they would be rebuilt without
    // it.
    const int index = LinkManager().Register(link, std::move(row));
    LinkManager().RenewAllControllerLists();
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
    // One and a half stop bits go with 5 data bits, which is byte size index 0. The same list
    // index 1 with 8 data bits (index 3) gives two stop bits.
    if (stopBitsIndex == 1 && byteSizeIndex == 0)
        return sb1HALFBITS;
    return sb2BITS;
}

// The last line grows by a dot while it already contains T; any other last line, or an empty list,
// starts a new one.
void ProgressLine(std::vector<std::string>& lines, const std::string& T) {
    if (!lines.empty() && lines.back().find(T) != std::string::npos)
        lines.back() += '.';
    else
        lines.push_back(T);
    // The seventh dot returns the line to the bare text, so it runs from no dots to six and starts
    // over.
    if (lines.back() == T + ".......")
        lines.back() = T;
}

TConnectFlow::TConnectFlow(const TPortNumbering* numbering) : FNumbering(numbering) {}

TConnectFlow::~TConnectFlow() {
    // Gives up attempts still under way; controllers already registered are left alone.
    for (TKindAttempt* attempt : {&FEthernet, &FUSB})
        if (attempt->UnderWay)
            LinkManager().Abort(attempt->Number);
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

bool TConnectFlow::Busy() const {
    return FEthernet.UnderWay || FUSB.UnderWay;
}

std::shared_ptr<TControllerLink> TConnectFlow::AttemptLink() const {
    // Ethernet is looked at first, so with both kinds under way its link is the one returned.
    for (const TKindAttempt* attempt : {&FEthernet, &FUSB})
        if (attempt->UnderWay)
            return LinkManager().AttemptLink(attempt->Number);
    return nullptr;
}

void TConnectFlow::BusyChanged(bool before) {
    // The caller passes the state from before its change, so listeners hear of a change and not of
    // every attempt: a second kind starting while one runs is not announced.
    if (Busy() != before && OnBusyChanged)
        OnBusyChanged(Busy());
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
    // The profile takes the texts as typed, before the repairs below change the request.
    TConnections& prop = CommonDatas->ConnectionProp;
    prop.ConType = request.USB ? ConTypeUSB : ConTypeEthernet;
    prop.Password = request.Password;
    prop.IP = request.Lan.IP;
    prop.Port = request.Lan.Port;
    prop.Mac = request.Lan.MAC;
    prop.Mask = request.Lan.Mask;
    prop.MainGate = request.Lan.MainGate;
    // A port item that is not a number is saved as -1, and ConnectUSBDevice then refuses it.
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
    if (FUSB.UnderWay)
        Abort();
    const std::optional<int> ComPortNum = PortNumberOfItem(request.Com.PortItemText);
    if (!ComPortNum) {
        AddLine(Text(TextWrongComPort));
        return;
    }
    Begin(TRecoveryTarget{
        ConTypeUSB, {}, *ComPortNum, request.Com, request.Password, request.Reconnect});
}

void TConnectFlow::ConnectEthernetDevice(TConnectRequest& request) {
    // Repairs the request's texts in place and writes the result into the shared LAN block, whose
    // dns and dhcp go into the target unchanged. A port that cannot be used falls back to the one
    // the block already held.
    GetLanParameters(request.Lan, GlobalLan_Parameters);
    Begin(TRecoveryTarget{
        ConTypeEthernet, GlobalLan_Parameters, 0, {}, request.Password, request.Reconnect});
}

void TConnectFlow::Reattach(const TRecoveryTarget& target) {
    Begin(target);
}

void TConnectFlow::Begin(const TRecoveryTarget& target) {
    const std::shared_ptr<TControllerLink> existing =
        target.Kind == ConTypeEthernet
            ? std::shared_ptr<TControllerLink>(LinkManager().EthernetLinkTo(target.Lan))
            : std::shared_ptr<TControllerLink>(LinkManager().USBLinkTo(target.ComNumber));
    // Only a link the manager still finds under its identity counts as connected; one that is
    // merely being made does not stop a new attempt.
    if (existing && LinkManager().Find(existing->Identity()) == existing) {
        AddLine(Text(TextControllerIsConnected));
        return;
    }
    TKindAttempt& attempt = Of(target.Kind);
    // A newer attempt to the same place replaces one still under way.
    if (attempt.UnderWay)
        LinkManager().Abort(attempt.Number);

    const TConnectTarget request = ConnectTargetOf(target, FNumbering);
    const bool busy = Busy();
    // Replacing the slot releases the old token, so handlers of the earlier attempt no longer pass
    // the check below.
    attempt = TKindAttempt{};
    attempt.Target = target;
    attempt.UnderWay = true;
    // The token's value is not used; its address tells this attempt from others. The handlers hold
    // it weakly, so they do not keep an attempt current.
    attempt.Token = std::make_shared<const int>(0);
    AddLine(Text(target.Kind == ConTypeEthernet ? TextConnecting : TextConnectingUsb));
    const std::uint8_t kind = target.Kind;
    // Each handler acts only while its attempt is the kind's latest, also when
    // the outcome comes before Connect returns (a socket that cannot be made).
    const auto current = [this, kind, token = std::weak_ptr<const int>(attempt.Token),
                          alive = std::weak_ptr<const int>(FAlive)] {
        // The flow's own life is tested first, because Of(kind) would touch a destroyed object.
        return !alive.expired() && !token.expired() && Of(kind).Token == token.lock();
    };
    const std::uint64_t number = LinkManager().Connect(
        request, TConnectHandlers{[this, kind, current](TControllerLink& link) {
                                      if (current())
                                          Connected(kind, link);
                                  },
                                  [this, kind, current](const TConnectOutcome& outcome) {
                                      if (current())
                                          Ended(kind, outcome);
                                  }});
    if (Of(kind).Token == attempt.Token)
        attempt.Number = number;
    BusyChanged(busy);
}

void TConnectFlow::Connected(std::uint8_t kind, TControllerLink& link) {
    TKindAttempt& attempt = Of(kind);
    // From here Progress shows the authorising text instead of the connecting one.
    attempt.Authorizing = true;
    // Copied for the messages of Ended. It stays empty when an attempt ends without having
    // connected, which the no-answer text allows for.
    attempt.Who = link.ControllerName();
    AddLine(Text(TextConnected));
    AddLogText2(link.ControllerName(), Text(TextConnected), LogStatusGood);
}

void TConnectFlow::Progress() {
    for (TKindAttempt* attempt : {&FEthernet, &FUSB}) {
        if (!attempt->UnderWay)
            continue;
        const bool usb = attempt == &FUSB;
        const int text = attempt->Authorizing ? TextAuthorizing
                         : usb                ? TextConnectingUsb
                                              : TextConnecting;
        ProgressLine(FLines, Text(text));
    }
    ChangedLines();
}

void TConnectFlow::Ended(std::uint8_t kind, const TConnectOutcome& outcome) {
    // Taken before UnderWay is cleared, so that BusyChanged at the end can see the difference.
    const bool busy = Busy();
    TKindAttempt& attempt = Of(kind);
    attempt.UnderWay = false;
    attempt.Authorizing = false;
    const bool usb = kind == ConTypeUSB;
    const std::string& who = attempt.Who;
    switch (outcome.End) {
    case TConnectEnd::Authorized:
        if (usb) {
            AddLine(Text(TextAuthorizedUsb) + " : " + who);
            AddLogText2(who, Text(TextAuthorizedUsb), LogStatusGood);
        } else {
            AddLine("  " + Text(TextAuthorized) + ": " + who);
            AddLogText2(who, Text(TextAuthorized), LogStatusGood);
        }
        // Registration comes before OnEnded, so a listener there already finds the controller's
        // row.
        Registered(attempt, outcome.Link);
        break;
    case TConnectEnd::AccessNotAllowed:
        AddLine(Text(usb ? TextAuthorizationFailedUsb : TextAuthorizationFailed) + ": " + who);
        break;
    case TConnectEnd::NoAnswer:
        AddLine(Text(TextAuthorizationNoAnswer) + (who.empty() ? std::string() : ": " + who));
        break;
    case TConnectEnd::ConnectionError:
        // A link that could not be made says so here; one that could not
        // connect has said so in its own message.
        if (outcome.Error != 0)
            AddLine(usb ? "Connection error: " + std::to_string(outcome.Error)
                        : Text(TextSocketStartupError) + std::to_string(outcome.Error));
        break;
    case TConnectEnd::Aborted:
        break;
    }
    if (OnEnded)
        OnEnded(outcome);
    // Compared after OnEnded: if a listener starts another attempt there and it is still under
    // way, no idle state is announced in between.
    BusyChanged(busy);
}

void TConnectFlow::Registered(TKindAttempt& attempt, const std::shared_ptr<TControllerLink>& link) {
    if (!link)
        return;
    const int row = AddControllerToArray(link);
    // Abort uses this identity to withdraw the controller later; the row number is looked up
    // afresh at that time.
    attempt.Registered = LinkManager().ControllerOfRow(row);
    // Reconnection is reported first, and only for a target that asked for it; OnRegistered
    // follows for any target.
    if (attempt.Target && attempt.Target->Reconnect && OnReconnectable)
        OnReconnectable(attempt.Registered, *attempt.Target);
    if (attempt.Target && OnRegistered)
        OnRegistered(attempt.Registered, *attempt.Target);
    // The operator's settings go into the link before the action is set, so they are in place when
    // the link takes it up.
    link->AskedStatus = CommonDatas->AskMotorStatus;
    link->AskedAllData = CommonDatas->ShowAllData;
    link->AskedCommandsData = CommonDatas->ShowCommandData;
    link->SetSocketAction(SocketActionGetState);
}

void TConnectFlow::Abort() {
    if (OnAbort)
        OnAbort();
    for (TKindAttempt* attempt : {&FEthernet, &FUSB}) {
        // Zero means this slot has had no attempt since it was last cleared, so it gets no abort
        // message.
        if (attempt->Number == 0)
            continue;
        if (attempt->UnderWay) {
            // An attempt under way has no row yet, so giving it up is enough. A finished one keeps
            // its number and identity in the slot, which is how Abort can still undo a connection
            // that succeeded.
            LinkManager().Abort(attempt->Number);
        } else if (!attempt->Registered.Empty() && LinkManager().Find(attempt->Registered)) {
            // Taken off the list again, as the attempt had never been.
            LinkManager().Withdraw(LinkManager().RowOf(attempt->Registered));
        }
        // Measured for each slot in turn: with both kinds under way, clearing Ethernet leaves the
        // flow busy, and only clearing USB announces the idle state. Clearing also drops the
        // token, so an outcome that arrives later is ignored.
        const bool busy = Busy();
        *attempt = TKindAttempt{};
        BusyChanged(busy);
        AddLine(Text(TextConnectAborted));
    }
}
