/*
 * Translates connection and motor profiles between key/value lines and the program's settings, and
 * finds and reads their files under the data folder. Choosing a connection profile reads its keys
 * first and then the motor profile it names. Reading is tolerant: a motor value out of range is
 * skipped, and most missing keys leave the earlier setting standing. A motor profile can be read
 * into a TMotor or into optional values for controls, and the two ways don't accept quite the same
 * ranges. Password reading and saving work together through UnreadableSavedPassword.
 */
#include "devices/ProfileFiles.h"

#include "base/BitsAndDigits.h"
#include "base/DataFiles.h"
#include "base/KeyValueText.h"
#include "base/PasswordProtector.h"
#include "base/TextFile.h"
#include "devices/MotorTexts.h"
#include "link/Log.h"

#include <algorithm>
#include <climits>

namespace {

// Four octets of decimal digits joined by ".", as typed (leading zeros allowed).
bool IsDottedAddress(std::string_view text) {
    int parts = 0;
    // The "<=" lets the loop look once more after a final dot: "1.2.3." yields an empty fourth
    // part and is refused, as is an empty text. Without a further dot, end is the text's size, and
    // begin then moves past it and ends the loop.
    for (std::size_t begin = 0; begin <= text.size(); ++parts) {
        const std::size_t end = std::min(text.find('.', begin), text.size());
        const std::string_view part = text.substr(begin, end - begin);
        // The length test comes before std::stoi, which therefore gets three characters at most
        // and can't overflow.
        if (part.empty() || part.size() > 3 || !StringContainInteger(part) ||
            std::stoi(std::string(part)) > 255)
            return false;
        begin = end + 1;
    }
    return parts == 4;
}

} // namespace

void PutParameter(std::vector<std::string>& lines, std::string_view key, std::string_view value) {
    if (!SaveParamToMemo(BracketKey(key), value, lines))
        AddLogText2("XQJ-PROGRAM",
                    "The value of <" + std::string(key) +
                        "> holds a line break and was not saved; the saved value stays.",
                    LogStatusError);
}

std::string UnreadablePasswordText(std::string_view profileName, TUnprotectFailure failure) {
    return "The saved password of \"" + std::string(profileName) + "\" could not be read (" +
           std::string(UnprotectFailureText(failure)) + "); the default password applies.";
}

// Settings whose key is missing keep what datas held before, perhaps from a profile read earlier.
// IP and Reconnect are the exceptions: both are set on every call, to empty and false when their
// keys are missing.
void ReadConnectionProfileKeys(const std::vector<std::string>& lines, TCommonDatas& datas,
                               const TPasswordProtector& protector, std::string_view profileName) {
    TConnections& c = datas.ConnectionProp;
    auto byte = [&lines](std::string_view key, std::uint8_t& field) {
        if (const auto v = NumberKey(lines, key))
            field = static_cast<std::uint8_t>(*v);
    };
    byte("connection_type", c.ConType);
    // Going through the unsigned type keeps the low 32 bits, so 4294967295 becomes -1.
    if (const auto v = NumberKey(lines, "COM_PORT_NUM"))
        c.PortNumber = static_cast<std::int32_t>(static_cast<std::uint32_t>(*v));
    byte("BAUD", c.BaudRate);
    byte("DATA_BITS", c.ByteSize);
    byte("PARITY", c.Parity);
    byte("STOP_BIT", c.StopBits);
    auto text = [&lines](std::string_view key, std::string& field) {
        if (auto v = TextKey(lines, key))
            field = std::move(*v);
    };
    // A profile without a usable address asks for one: the shipped default
    // would send the connection off this host without a word.
    c.IP = TextKey(lines, "IP").value_or("");
    // The address is checked after it is stored, so a malformed one ends up empty just like a
    // missing one.
    if (!IsDottedAddress(c.IP))
        c.IP.clear();
    text("PORT", c.Port);
    text("MAC", c.Mac);
    text("MASK", c.Mask);
    text("GATE", c.MainGate);
    if (const auto v = TextKey(lines, "PASSWORD")) {
        TUnprotected password = protector.Unprotect(*v);
        if (password.Failure == TUnprotectFailure::None) {
            c.Password = std::move(password.Password);
            // If the text of an earlier failure stayed here, the next save could write it in place
            // of this profile's password whenever that equals the default.
            datas.UnreadableSavedPassword.clear();
        } else {
            // Junk in its place would only get the access refused, with no hint why.
            c.Password = datas.Default_Password;
            // The stored text is kept as it was read, so that ConnectionProfileLines can write it
            // back while the default password is still in use.
            datas.UnreadableSavedPassword = *v;
            AddLogText2("XQJ-PROGRAM", UnreadablePasswordText(profileName, password.Failure),
                        LogStatusError);
        }
    }
    if (const auto v = TextKey(lines, "MOTOR")) {
        // A refused name leaves the earlier MotorFile in place, and ChooseConnectionProfile goes
        // on with that one.
        if (IsDataFileName(*v))
            datas.MotorFile = *v;
        else
            AddLogText2("XQJ-PROGRAM", RefusedDataFileText("MOTOR", *v), LogStatusError);
    }
    // Three cases: 1 sets the flag, another number such as 0 or 2 clears it, and a missing key
    // leaves it alone.
    auto flag = [&lines](std::string_view key, bool& field) {
        if (NumberKey(lines, key))
            field = NumberKeyIn(lines, key, 1, 1).has_value();
    };
    flag("ShowCommandData", datas.ShowCommandData);
    flag("AskMotorStatus", datas.AskMotorStatus);
    flag("ShowAllData", datas.ShowAllData);
    // A newer key: a profile without it reconnects nothing.
    c.Reconnect = NumberKeyIn(lines, ReconnectKey, 1, 1).has_value();
}

void ReadMotorProfileKeys(const std::vector<std::string>& lines, TMotor& motor) {
    if (auto v = TextKey(lines, "ALIAS"); v && !v->empty())
        motor.alias = std::move(*v);
    // The upper bound is the largest value the field can hold, so the cast loses nothing.
    if (const auto v = NumberKeyIn(lines, "SCALE", 1, INT32_MAX))
        motor.scale = static_cast<std::int32_t>(*v);
    auto byte = [&lines](std::string_view key, std::int64_t lowest, std::int64_t highest,
                         std::uint8_t& field) {
        if (const auto v = NumberKeyIn(lines, key, lowest, highest))
            field = static_cast<std::uint8_t>(*v);
    };
    byte("MICRO", 0, 7, motor.Microstepping);
    byte("CURRENT", 1, 42, motor.WorkCurrent);
    byte("HOLD_CURRENT", 0, 3, motor.StopCurrent);
    byte("MOTOR_NUM", 0, 39, motor.MotorType);
    byte("CONTROL_TYPE", 0, 1, motor.ControlType);
}

// An unreadable saved password is written back only while the password in use equals the default.
// Once the operator has entered a different one, that is protected and saved instead.
std::vector<std::string> ConnectionProfileLines(const TCommonDatas& datas,
                                                const TPasswordProtector& protector) {
    const TConnections& c = datas.ConnectionProp;
    std::vector<std::string> lines;
    // std::to_string takes the byte fields as integers, so a value of 8 is saved as the digit 8,
    // not as a control character.
    PutParameter(lines, "connection_type", std::to_string(c.ConType));
    PutParameter(lines, "COM_PORT_NUM", std::to_string(c.PortNumber));
    PutParameter(lines, "BAUD", std::to_string(c.BaudRate));
    PutParameter(lines, "DATA_BITS", std::to_string(c.ByteSize));
    PutParameter(lines, "PARITY", std::to_string(c.Parity));
    PutParameter(lines, "STOP_BIT", std::to_string(c.StopBits));
    PutParameter(lines, "IP", c.IP);
    PutParameter(lines, "PORT", c.Port);
    PutParameter(lines, "MAC", c.Mac);
    PutParameter(lines, "MASK", c.Mask);
    PutParameter(lines, "GATE", c.MainGate);
    // The stand-in default of an unreadable password is not the operator's
    // choice: the saved value stays for the user or key that can read it.
    if (!datas.UnreadableSavedPassword.empty() && c.Password == datas.Default_Password)
        PutParameter(lines, "PASSWORD", datas.UnreadableSavedPassword);
    else if (const auto protectedPassword = protector.Protect(c.Password))
        PutParameter(lines, "PASSWORD", *protectedPassword);
    PutParameter(lines, "ShowCommandData", datas.ShowCommandData ? "1" : "0");
    PutParameter(lines, "AskMotorStatus", datas.AskMotorStatus ? "1" : "0");
    PutParameter(lines, "ShowAllData", datas.ShowAllData ? "1" : "0");
    PutParameter(lines, "MOTOR", datas.MotorFile);
    PutParameter(lines, ReconnectKey, c.Reconnect ? "1" : "0");
    return lines;
}

// Values are written without a range check. One that ReadMotorProfileKeys doesn't accept, such as
// a CURRENT of 0, is saved but has no effect when read back there.
std::vector<std::string> MotorProfileLines(const TMotor& motor) {
    std::vector<std::string> lines;
    PutParameter(lines, "ALIAS", motor.alias);
    PutParameter(lines, "SCALE", std::to_string(motor.scale));
    PutParameter(lines, "MICRO", std::to_string(motor.Microstepping));
    PutParameter(lines, "CURRENT", std::to_string(motor.WorkCurrent));
    PutParameter(lines, "HOLD_CURRENT", std::to_string(motor.StopCurrent));
    PutParameter(lines, "MOTOR_NUM", std::to_string(motor.MotorType));
    PutParameter(lines, "CONTROL_TYPE", std::to_string(motor.ControlType));
    return lines;
}

TConnectionProfileChoice ChooseConnectionProfile(const std::filesystem::path& workingFolder,
                                                 const std::string& name, TCommonDatas& datas,
                                                 const TPasswordProtector& protector) {
    const auto profile = ReadTextFile(workingFolder / "data" / name);
    if (!profile)
        return TConnectionProfileChoice::NotRead;
    ReadConnectionProfileKeys(profile->Lines, datas, protector,
                              std::string(DataFolderName) + "/" + name);
    // This must follow the reading of the connection keys, since MOTOR may just have replaced
    // MotorFile. From here on datas is already changed, even if the motor profile then fails.
    const auto motorPath = DataFilePath(workingFolder, datas.MotorFile);
    // A name that gives no path ends in the same result as a file that can't be read.
    const auto motor = motorPath ? ReadTextFile(*motorPath) : std::nullopt;
    if (!motor)
        return TConnectionProfileChoice::MotorNotRead;
    ReadMotorProfileKeys(motor->Lines, datas.ConnectionProp.Motor);
    return TConnectionProfileChoice::Read;
}

TMotorProfileControls MotorProfileControls(const std::vector<std::string>& lines) {
    TMotorProfileControls controls;
    if (auto v = TextKey(lines, "ALIAS"); v && !v->empty())
        controls.EditAlias = std::move(*v);
    // The number is only tested; the text goes to the control as it stands in the profile.
    if (auto v = TextKey(lines, "SCALE"); v && NumberKeyIn(lines, "SCALE", 1, INT32_MAX))
        controls.EditScale = std::move(*v);
    // The highest index is one less than the count: with 8 microstepping items, 0 to 7 are taken
    // and 8 gives nothing.
    auto item = [&lines](std::string_view key, int count) -> std::optional<int> {
        if (const auto v = NumberKeyIn(lines, key, 0, count - 1))
            return static_cast<int>(*v);
        return std::nullopt;
    };
    controls.CbxMicrostepping = item("MICRO", MicrosteppingItemCount);
    // The whole list counts here, 0 to 43, whereas ReadMotorProfileKeys takes 1 to 42.
    controls.CbxRatedCurrent = item("CURRENT", RatedCurrentItemCount);
    controls.CbxStopCurrent = item("HOLD_CURRENT", StopCurrentItemCount);
    controls.CbxMotorType = item("MOTOR_NUM", MotorTypeItemCount);
    // Left empty when the key is missing or invalid, which differs from false: false selects
    // voltage control.
    if (const auto v = NumberKeyIn(lines, "CONTROL_TYPE", 0, 1))
        controls.CurrentControl = *v == 1;
    return controls;
}

std::optional<TMotorProfileControls>
ReadMotorProfileControls(const std::filesystem::path& workingFolder, const std::string& name) {
    const auto profile = ReadTextFile(workingFolder / "data" / name);
    if (!profile)
        return std::nullopt;
    return MotorProfileControls(profile->Lines);
}

std::vector<std::string> ListProfiles(const std::filesystem::path& workingFolder,
                                      const std::string& extension) {
    std::vector<std::string> names;
    std::error_code error;
    // The overloads with an error code don't throw on file system errors. A missing folder gives
    // an empty list, and a failure midway ends the loop with the names found so far.
    for (std::filesystem::directory_iterator it(workingFolder / "data", error), end;
         !error && it != end; it.increment(error)) {
        const std::filesystem::path& path = it->path();
        // The extension is compared exactly, so "A.CNT" isn't listed for ".cnt". A folder with a
        // matching name is left out.
        if (path.extension() == extension && it->is_regular_file(error))
            names.push_back(path.filename().string());
    }
    // Directory iteration has no guaranteed order.
    std::sort(names.begin(), names.end());
    return names;
}
