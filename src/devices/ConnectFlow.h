#pragma once

#include "core/CommonDatas.h"
#include "devices/ConnectFields.h"
#include "link/ComPort.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TPortNumbering;

// The connect window's logic without the window: the connect decisions
// (reuse, register at once, reconnect, create), the four 400 ms timers that
// follow an attempt through connection and authorisation, registration,
// refusal, Abort and the lines of the message box. The window owns one,
// mirrors its timers with real ones and its lines in the message box, and
// calls everything on the UI thread.

enum class TConnectTimer : std::uint8_t {
    USBConnection,
    USBAuthorization,
    EthernetConnection,
    EthernetAuthorization,
};
inline constexpr int ConnectTimerCount = 4;
inline constexpr int ConnectTimerIntervalMs = 400;
// How long an authorisation may stay undecided before the attempt ends with
// a failure line: the controller answers within a read delay and a handling
// time, so this leaves ample room, also for slow timing settings.
int AuthorizationAllowanceMs();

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

// Slot of the USB link on this COM number, else -1.
int USBConnectionIndex(int ComPortNum);
// Slot of the Ethernet link with this address and port, else -1.
int EthernetConnectionIndex(const TLan_Parameters& LanParams);
// The registry row of a link (the last match), else -1.
int ControllerIDConnectedIndex(std::uint8_t ConnectionType, int ConNum, int ID);
// Enters an authorised link into the registry and renews every list.
// Returns the row, or -1 when the slot holds no link.
int AddControllerToArray(std::uint8_t ConnectionType, int ConNum, int ID);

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

    // Called after every change of the message box and of a timer.
    std::function<void()> OnLinesChanged;
    std::function<void(TConnectTimer, bool)> OnTimerChanged;
    // Called when the controller decides an attempt's authorisation:
    // accepted (the link is registered) or refused (the link is closed). An
    // attempt that nobody answered ends with its failure line only.
    std::function<void(bool accepted)> OnVerdict;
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

    bool TimerEnabled(TConnectTimer timer) const { return FTimers[Index(timer)].Enabled; }
    int TimerTag(TConnectTimer timer) const { return FTimers[Index(timer)].Tag; }

    // connectNewDevice: copies the fields into CommonDatas->ConnectionProp,
    // repairs them in `request` and starts the attempt of the chosen kind.
    // A field holding a line break, or an Ethernet attempt without an IP
    // address, is refused with a line and takes nothing.
    void Connect(TConnectRequest& request);
    // One 400 ms tick of a timer; the window calls it only while enabled.
    void Tick(TConnectTimer timer);
    // AbortConnection: ends the most recent attempt of each kind, and every
    // reconnection under way.
    void Abort();
    // Starts an attempt to connect `target` again, in a new slot, without
    // touching the connect window's values.
    void Reattach(const TRecoveryTarget& target);

    // Stops every timer without touching the links (the window closes).
    void StopTimers();

private:
    struct TTimer {
        bool Enabled = false;
        int Tag = 0;
        // When it was enabled: an authorisation undecided for
        // AuthorizationAllowanceMs() after that ends the attempt failed.
        std::chrono::steady_clock::time_point Since;
    };
    static std::size_t Index(TConnectTimer timer) { return static_cast<std::size_t>(timer); }

    void SetTimer(TConnectTimer timer, bool enabled);
    void ChangedLines();

    void ConnectUSBDevice(const TConnectRequest& request);
    void ConnectEthernetDevice(TConnectRequest& request);
    void ConnectUSBSocket(int ComPortNum, int ArrInd, const std::string& password,
                          const TComFieldValues& com);
    void ConnectEthernetSocket(const TLan_Parameters& lan, int ArrInd, const std::string& password);

    void TickUSBConnection();
    void TickUSBAuthorization();
    void TickEthernetConnection();
    void TickEthernetAuthorization();
    // Ends an attempt whose controller did not answer; the link (if any)
    // is closed and leaves its slot.
    void NoAnswer(TConnectTimer timer, const std::string& who);
    bool AllowanceOver(TConnectTimer timer) const;
    void Registered(std::uint8_t kind, int slot);
    void Decided(bool accepted);

    const TPortNumbering* FNumbering;
    // What the attempt of each kind took, for whoever is told of it once registered.
    std::optional<TRecoveryTarget> FEthernetTarget;
    std::optional<TRecoveryTarget> FUSBTarget;
    std::vector<std::string> FLines;
    std::array<TTimer, ConnectTimerCount> FTimers;
    // Who the attempt in authorisation talks to, for its failure line.
    std::string FAttemptName;
};
