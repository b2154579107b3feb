#pragma once

#include "base/BitsAndDigits.h"
#include "base/LanParameters.h"
#include "base/WindowPlace.h"
#include "core/ControllerId.h"
#include "core/Registry.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

class TUSBConnection;
class TEthernetConnection;
class TComPort;

// The motor settings of a profile. The indices are those of the state word
// fields and of the motor lists of the parameters window.
struct TMotor {
    std::uint8_t ControlType = 1; // 1 current control, 0 voltage control
    std::uint8_t MotorType = 0;
    std::uint8_t Microstepping = 1;
    std::uint8_t WorkCurrent = 1;
    std::uint8_t StopCurrent = 0;
    std::string alias;
    std::int32_t scale = 1;

    bool operator==(const TMotor&) const = default;
};

// The shipped serial line, 115200 baud 8N1, as indexes of the connect window's
// lists (WindowsBaudRates, 5..8 data bits, TParity, TStopbits).
inline constexpr std::uint8_t Default_BaudRate = 12;
inline constexpr std::uint8_t Default_ByteSize = 3;
inline constexpr std::uint8_t Default_Parity = 0;
inline constexpr std::uint8_t Default_StopBits = 0;

// The connection settings of a profile, texts as the connect window shows them.
// A profile without line settings starts from the shipped line.
struct TConnections {
    std::uint8_t ConType = 0;
    std::string Password;
    std::string IP;
    std::string Port;
    std::string Mac;
    std::string Mask;
    std::string MainGate;
    std::int32_t PortNumber = 0;
    std::uint8_t BaudRate = Default_BaudRate;
    std::uint8_t ByteSize = Default_ByteSize;
    std::uint8_t Parity = Default_Parity;
    std::uint8_t StopBits = Default_StopBits;
    // Reconnect and re-authorise the controller when its link is lost.
    bool Reconnect = false;
    TMotor Motor;

    bool operator==(const TConnections&) const = default;
};

// Connection kinds of a registry row.
inline constexpr std::uint8_t ConTypeUSB = 0;
inline constexpr std::uint8_t ConTypeComPort = 1;
inline constexpr std::uint8_t ConTypeEthernet = 2;
inline constexpr std::uint8_t ConTypeDisconnected = 255;

// One row of the controller registry.
struct Tcontroller {
    std::int32_t ControllerID = 0;
    std::uint8_t ConType = ConTypeDisconnected;
    std::int32_t ConNum = 0;
    std::string parameters;
    std::string description;
    std::string alias;
    std::int32_t scale = 1;
    // Who the controller is; a row reused by another controller gets its identity.
    TControllerId Id;

    bool operator==(const Tcontroller&) const = default;
};

// The controller registry. Rows are never removed; a disconnected row keeps its
// texts with ConType 255 and is reused by the next connection.
class TControllerRegistry : public TRegistry<Tcontroller> {
public:
    // The row a newly authorised controller takes: the highest-indexed
    // disconnected row, else a new row at the end. The row is written here.
    std::size_t AddController(const Tcontroller& row);
};

// The factory password of a new controller as shipped; the settings file may
// configure another one under DefaultPasswordKey.
inline constexpr std::string_view ShippedDefaultPassword = "9E4B1D7A0C3F6285";

// The station's settings object.
class TCommonDatas {
public:
    TCommonDatas();
    TCommonDatas(const TCommonDatas&) = delete;
    TCommonDatas& operator=(const TCommonDatas&) = delete;

    // Last socket error reported by any link; written by link threads.
    std::atomic<std::int32_t> SocketLastError{0};
    std::string Language;
    std::string ProgVer;
    std::string CompanyName;
    bool SaveProgramSettings = false;
    bool SaveControlParameters = false;
    bool SaveMotorParameters = false;
    bool ApplyMotorParametersAsConnected = false;
    // Connect again at start-up the controllers connected at exit.
    bool ReconnectAtStart = false;
    bool ShowCommandData = true;
    bool AskMotorStatus = true;
    // Every polled byte in the log buries what matters within a second: off
    // until asked for. The command exchanges are still dumped.
    bool ShowAllData = false;
    std::string ConnectionFile;
    std::string MotorFile;
    TMotor MotorProp;
    // Set when the operator applies motor settings: until then MotorProp holds
    // defaults, and the save at exit leaves an existing motor profile alone.
    bool MotorPropApplied = false;
    TConnections ConnectionProp;
    // A saved password this user cannot unprotect (another key, a lost key
    // file), kept as it was read so that the save at exit does not replace it
    // with the default that stands in for it. Empty when there is none.
    std::string UnreadableSavedPassword;
    // The factory default controller password: fills ConnectionProp.Password
    // and is what the connect window's Set Default puts back.
    std::string Default_Password;
    // Each window's place, by window name: read at start-up, where a window
    // opens; taken when a window closes and at exit, then saved with the
    // program settings.
    std::map<std::string, TWindowPlace> WindowPlaces;

    // GlobalLan_Parameters := the shipped LAN block.
    void SetDefaultEthernetParameters();

    // Drops the registries' references to the links. Called on exit after
    // every link was closed.
    void CommonDatasFree();

    // Marks row num disconnected, closes its link, logs and renews the lists.
    // Runs on the UI thread: a link thread hands the whole call over to it.
    void DisconnectController2(int num, const std::string& StrMessage);
    // The same for a link its own thread found lost (not the operator's
    // disconnection): OnControllerDisconnected learns the difference.
    void LinkLost(int num, const std::string& StrMessage);
    // Called on the UI thread after a row was disconnected; `lost` when its
    // link was lost rather than disconnected by the operator.
    std::function<void(int row, bool lost)> OnControllerDisconnected;

    // Makes everyone who lists controllers rebuild the list. UI thread only.
    void RenewAllControllerLists();
    // Set by the application: rebuilds the lists of its open windows.
    std::function<void()> OnControllerListsChanged;

private:
    void Disconnect(int num, const std::string& StrMessage, bool lost);
};

// An address as four decimal octets joined by "." ("192.168.1.2").
std::string FormatAddressText(const std::array<std::uint8_t, 4>& octets);
// A MAC address as six "0x" + two upper-case hexadecimal digits, separated by
// single blanks ("0x00 0xF8 0xDC 0x3F 0x00 0x00").
std::string FormatMacText(const std::array<std::uint8_t, 6>& bytes);

// The company name for a country code: "EU" and "RU" are known, others give "".
std::string CompanyNameForCountry(std::string_view country);

// The application's settings object, from start-up to exit.
extern std::unique_ptr<TCommonDatas> CommonDatas;

extern std::string Country;

// The LAN block the connect window edits; UI thread only.
extern TLan_Parameters GlobalLan_Parameters;

extern TControllerRegistry ArrayControllers;
extern TLinkRegistry<TUSBConnection> ArrayUSB;
extern TLinkRegistry<TEthernetConnection> ArrayEthernet;
extern TLinkRegistry<TComPort> ArrayComPort;

// Timing settings in milliseconds, read by the link threads.
extern std::atomic<int> SocketReadDelay;
extern std::atomic<int> SocketResponseTime;
extern std::atomic<int> LanCommandHandlingTime;
inline constexpr int DefaultTimingMs = 150;
// The least time between an answer and the next request on the same link,
// for controllers that need a breath between frames.
extern std::atomic<int> LeastRequestGap;
inline constexpr int DefaultLeastRequestGapMs = 2;
inline constexpr int MaxLeastRequestGapMs = 100;

// The station's named locks.
extern std::mutex CSectAddToLog;
extern std::mutex cSectCheckReadResult;
