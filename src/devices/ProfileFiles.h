#pragma once

#include "core/CommonDatas.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TPasswordProtector;
enum class TUnprotectFailure;

// Connection profiles ("*.cnt") and motor profiles ("*.mtr"), both in the
// key/value parameter text.

// "1": reconnect the controller when its link is lost. Written last; a
// profile without it reads as off.
inline constexpr std::string_view ReconnectKey = "RECONNECT";

// Writes "<key>=value" into a key/value text; a value with a line break is
// refused with a log line and the text keeps what it had.
void PutParameter(std::vector<std::string>& lines, std::string_view key, std::string_view value);

// Reads the connection profile keys into CommonDatas.ConnectionProp, the three
// Show/Ask flags and MotorFile. Numbers are not range-checked; a byte field
// keeps the low 8 bits. A protected PASSWORD is unprotected; one that cannot
// be is taken as absent, the default password applies, and one log line names
// `profileName` and the reason. An IP that is absent or not four dotted
// decimal octets leaves the address empty, for the operator to give.
void ReadConnectionProfileKeys(const std::vector<std::string>& lines, TCommonDatas& datas,
                               const TPasswordProtector& protector, std::string_view profileName);

// The log line of a saved password that could not be read; it never holds the
// stored value.
std::string UnreadablePasswordText(std::string_view profileName, TUnprotectFailure failure);

// Reads the motor profile keys into `motor`, each within its accepted range;
// others leave their field as it was.
void ReadMotorProfileKeys(const std::vector<std::string>& lines, TMotor& motor);

// The lines of a connection profile as the save at exit writes it. When the
// password cannot be protected its line is left out: a password is never
// written in clear.
std::vector<std::string> ConnectionProfileLines(const TCommonDatas& datas,
                                                const TPasswordProtector& protector);
std::vector<std::string> MotorProfileLines(const TMotor& motor);

// The outcome of choosing a connection profile in the connect window.
enum class TConnectionProfileChoice {
    NotRead,      // the profile could not be read: nothing changed
    MotorNotRead, // connection values taken, the motor profile is missing: stop there
    Read,         // both read: refill the fields and start connecting
};

// cbxConnectionsChange: reads "data/<name>" and then the motor profile that
// it names (CommonDatas.MotorFile), both relative to workingFolder.
TConnectionProfileChoice ChooseConnectionProfile(const std::filesystem::path& workingFolder,
                                                 const std::string& name, TCommonDatas& datas,
                                                 const TPasswordProtector& protector);

// What a motor profile offers the parameters window's controls; a field that
// is absent or outside its list stays empty and leaves its control alone.
struct TMotorProfileControls {
    std::optional<std::string> EditAlias;
    std::optional<std::string> EditScale; // the value text as read
    std::optional<int> CbxMicrostepping;
    std::optional<int> CbxRatedCurrent;
    std::optional<int> CbxStopCurrent;
    std::optional<int> CbxMotorType;
    std::optional<bool> CurrentControl; // true current, false voltage

    bool operator==(const TMotorProfileControls&) const = default;
};

// cbxMotorsListChange: reads "data/<name>" relative to workingFolder; nothing
// when the file cannot be read.
std::optional<TMotorProfileControls>
ReadMotorProfileControls(const std::filesystem::path& workingFolder, const std::string& name);
TMotorProfileControls MotorProfileControls(const std::vector<std::string>& lines);

// The names (with extension) of the files "data/*<extension>" under
// workingFolder, sorted; extension is ".cnt" or ".mtr".
std::vector<std::string> ListProfiles(const std::filesystem::path& workingFolder,
                                      const std::string& extension);
