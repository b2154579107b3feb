#pragma once

#include "core/CommonDatas.h"
#include "devices/ConnectFields.h"
#include "link/ComPort.h"
#include "link/LinkManager.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TPortNumbering;

// The connect window's logic without the window: the connect decisions
// (already connected, connect again, create), each attempt as a request to
// the link manager (connected, then one outcome), registration, refusal,
// Abort and the lines of the message box. The window owns one, shows its
// lines in the message box, and calls everything on the UI thread; so does
// each reattach attempt, with a flow of its own.

// How often the window adds a progress dot while an attempt is under way.
inline constexpr int ProgressIntervalMs = 400;

// The serial fields of the connect window: item indexes and item texts.
struct TComFieldValues {
    std::string PortItemText; // empty: no item selected
    int BaudRate = Default_BaudRate;
    int ByteSize = Default_ByteSize;
    int Parity = Default_Parity;
    int StopBits = Default_StopBits;
    std::string BaudText = "115200";
    std::string ByteSizeText = "8";
    std::string ParityText = "None";
    std::string StopBitsText = "1";
};

// What Connect reads from the window; the password and the Ethernet texts
// come back repaired and the window writes them into its fields.
struct TConnectRequest {
    bool USB = true;
    bool Reconnect = false; // reconnect when the link is lost
    std::string Password;
    TLanFieldTexts Lan;
    TComFieldValues Com;
};

// What it takes to connect a controller again: its address or port, its
// password (kept in memory only, as the connect window keeps it), and
// whether it is to be reconnected when its link is lost.
struct TRecoveryTarget {
    std::uint8_t Kind = ConTypeEthernet;
    TLan_Parameters Lan;
    int ComNumber = 0;
    TComFieldValues Com;
    std::string Password;
    bool Reconnect = true;
};

// What the link manager needs to connect `target`: its serial line in the
// port's settings and the list's text for them.
TConnectTarget ConnectTargetOf(const TRecoveryTarget& target, const TPortNumbering* numbering);

// Lists an authorised link under the texts of its kind and address, and
// renews every list; the row.
int AddControllerToArray(const std::shared_ptr<TControllerLink>& link);

// "COM5; 8bits;1 stop bits; parity: None; 115200baud " in the current language.
std::string ComPortSettingsText(int ComNumber, const TComFieldValues& com);
// The stop-bits setting of the port for the combo index (1.5 only with 5 data bits).
std::uint8_t StopBitsSetting(int stopBitsIndex, int byteSizeIndex);

// The progress line: base text T gains a dot per tick on the last line, and
// after six dots starts again from T alone.
void ProgressLine(std::vector<std::string>& lines, const std::string& T);

class TConnectFlow {
public:
    // `numbering` gives COM numbers their devices; it must outlive the flow.
    explicit TConnectFlow(const TPortNumbering* numbering);
    // Takes back every attempt under way.
    ~TConnectFlow();
    TConnectFlow(const TConnectFlow&) = delete;
    TConnectFlow& operator=(const TConnectFlow&) = delete;

    // Called after every change of the message box.
    std::function<void()> OnLinesChanged;
    // Called when an attempt begins and when the last one under way ends.
    std::function<void(bool busy)> OnBusyChanged;
    // Called when an attempt ends, whichever way: Authorized (the link is
    // registered), AccessNotAllowed (the link is closed), NoAnswer,
    // ConnectionError or Aborted.
    std::function<void(const TConnectOutcome&)> OnEnded;
    // Told when a controller connected with the reconnect option is
    // registered, so that it is watched for a lost link; and when Abort ends
    // the attempts, so that every reconnection under way ends too.
    std::function<void(const TControllerId&, const TRecoveryTarget&)> OnReconnectable;
    std::function<void()> OnAbort;
    // Told of every controller it registers and what it took to connect it.
    std::function<void(const TControllerId&, const TRecoveryTarget&)> OnRegistered;

    const std::vector<std::string>& Lines() const { return FLines; }
    void AddLine(std::string line);
    void ClearList();

    // Whether an attempt is under way.
    bool Busy() const;
    // The link of the latest attempt while it is under way, else null.
    std::shared_ptr<TControllerLink> AttemptLink() const;

    // connectNewDevice: copies the fields into CommonDatas->ConnectionProp,
    // repairs them in `request` and starts the attempt of the chosen kind.
    // A field holding a line break, or an Ethernet attempt without an IP
    // address, is refused with a line and takes nothing.
    void Connect(TConnectRequest& request);
    // One more dot on the progress line of each attempt under way.
    void Progress();
    // AbortConnection: ends the most recent attempt of each kind (a
    // controller it registered is taken off the list again), and every
    // reconnection under way.
    void Abort();
    // Starts an attempt to connect `target` again, without touching the
    // connect window's values.
    void Reattach(const TRecoveryTarget& target);

private:
    // The most recent attempt of one kind.
    struct TKindAttempt {
        std::uint64_t Number = 0;
        bool UnderWay = false;
        bool Authorizing = false;
        std::optional<TRecoveryTarget> Target;
        // Who the attempt talks to, for its lines.
        std::string Who;
        // The controller it registered, if it did.
        TControllerId Registered;
        // Tells this attempt's handlers from those of an attempt it replaced.
        std::shared_ptr<const int> Token;
    };

    void ChangedLines();
    TKindAttempt& Of(std::uint8_t kind) { return kind == ConTypeEthernet ? FEthernet : FUSB; }

    void ConnectUSBDevice(const TConnectRequest& request);
    void ConnectEthernetDevice(TConnectRequest& request);
    // Starts the attempt of `target` unless its controller is connected already.
    void Begin(const TRecoveryTarget& target);
    void Connected(std::uint8_t kind, TControllerLink& link);
    void Ended(std::uint8_t kind, const TConnectOutcome& outcome);
    void Registered(TKindAttempt& attempt, const std::shared_ptr<TControllerLink>& link);
    void BusyChanged(bool before);

    const TPortNumbering* FNumbering;
    TKindAttempt FEthernet;
    TKindAttempt FUSB;
    std::vector<std::string> FLines;
    // Handlers of attempts that end after the flow do nothing.
    std::shared_ptr<const int> FAlive = std::make_shared<const int>(0);
};
