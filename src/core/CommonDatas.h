#pragma once

#include "base/BitsAndDigits.h"
#include "base/LanParameters.h"
#include "base/WindowPlace.h"
#include "core/ControllerId.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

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
    // The program editor verifies every write; kept with the program settings.
    bool VerifyAfterWrite = false;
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
