/*
 * Loads the program settings with the connection and motor profiles at start, and saves them
 * again. Reading starts from the working folder and goes from the settings file to the connection
 * profile and then the motor profile, stopping at the first one that is missing; values not found
 * keep what datas already holds. Saving works in the program folder, edits the lines of the
 * existing settings file rather than building a new one, and then writes the profiles. Each save
 * step that fails ends the save with its own failure value. Profile names pass through
 * DataFilePath before a file is opened.
 */
#include "app/ProgramSettingsFile.h"

#include "base/BitsAndDigits.h"
#include "base/DataFiles.h"
#include "base/KeyValueText.h"
#include "base/Lang.h"
#include "base/PasswordProtector.h"
#include "base/TextFile.h"
#include "base/TextNumbers.h"
#include "base/WindowPlace.h"
#include "devices/ProfileFiles.h"
#include "link/Log.h"
#include "protocol/PasswordBlock.h"

#include <cctype>

namespace {

// A missing key or any text other than 0 and 1 leaves the field as it was, so the caller's default
// survives a damaged line.
void ReadFlag(const std::vector<std::string>& lines, std::string_view key, bool& field) {
    std::string value;
    if (!ReadParameterFromMemo(key, lines, value, false))
        return;
    if (value == "0")
        field = false;
    else if (value == "1")
        field = true;
}

// A number outside the limits is ignored, not clamped: with the default limits, 5 or 2000 leaves
// the field unchanged.
void ReadTime(const std::vector<std::string>& lines, std::string_view key, std::atomic<int>& field,
              std::int64_t least = 11, std::int64_t most = 999) {
    std::string value;
    if (!ReadParameterFromMemo(key, lines, value, true))
        return;
    if (const auto ms = DecimalValue(value)->InRange(least, most))
        field = static_cast<int>(*ms);
}

const char* Flag(bool value) {
    return value ? "1" : "0";
}

// A refused name and an unreadable file both come back as nullopt, so callers treat them alike.
std::optional<TTextFileContent> ReadDataFile(const std::filesystem::path& folder,
                                             std::string_view name) {
    const auto path = DataFilePath(folder, name);
    return path ? ReadTextFile(*path) : std::nullopt;
}

// A name that leaves the data folder is refused: nothing is written, and the
// save reports the failure.
bool WriteDataFile(const std::filesystem::path& folder, std::string_view key, std::string_view name,
                   const std::vector<std::string>& lines, TFileEncoding encoding) {
    const auto path = DataFilePath(folder, name);
    if (!path) {
        AddLogText2("XQJ-PROGRAM", RefusedDataFileText(key, name), LogStatusError);
        return false;
    }
    // WriteTextFile returns a value that tests true on failure, hence the negation; the save of
    // the settings file below relies on the same meaning.
    return !WriteTextFile(*path, lines, encoding);
}

// Every panel value is a whole number; any other text is not written, and
// the saved value stays.
void PutPanelParameters(std::vector<std::string>& lines, TPanelWindow window,
                        const TCommandPanelValues& values) {
    for (const auto& [key, value] : SavedPanelParameters(window, values)) {
        // The bool from starts_with serves as the offset, 1 or 0, so one leading minus is skipped:
        // "-12" is checked as "12", and "12" is checked whole. The value is still written with its
        // sign.
        const std::string_view digits = std::string_view(value).substr(value.starts_with('-'));
        if (StringContainInteger(digits))
            PutParameter(lines, key, value);
        else
            AddLogText2("XQJ-PROGRAM", Lang.GetLangAddF(TextPanelValueNotSaved) + key + "=" + value,
                        LogStatusError);
    }
}

} // namespace

void ReadProgramParametersFromFile(TCommonDatas& datas, const TSettingsPlaces& places,
                                   const TPasswordProtector& protector) {
    const auto settings = ReadTextFile(places.WorkingFolder / SettingsFileName);
    // Without a settings file the profiles are not read either, and datas keeps its defaults.
    if (!settings)
        return;
    const std::vector<std::string>& lines = settings->Lines;
    std::string value;
    if (ReadParameterFromMemo("LANG", lines, value, false))
        datas.Language = value;
    ReadFlag(lines, "SAVE_PROG_PARAM", datas.SaveProgramSettings);
    ReadFlag(lines, "SAVE_CONTROL_PARAM", datas.SaveControlParameters);
    if (ReadParameterFromMemo("connection", lines, value, false)) {
        // A refused name is logged and the earlier ConnectionFile stays, so the profile read
        // further down still has a name to work with.
        if (IsDataFileName(value))
            datas.ConnectionFile = value;
        else
            AddLogText2("XQJ-PROGRAM", RefusedDataFileText("connection", value), LogStatusError);
    }
    ReadFlag(lines, "SAVE_MOTOR_PARAM", datas.SaveMotorParameters);
    ReadFlag(lines, "APPLY_MOTOR_PARAM", datas.ApplyMotorParametersAsConnected);
    ReadFlag(lines, "RECONNECT_AT_START", datas.ReconnectAtStart);
    ReadFlag(lines, VerifyAfterWriteKey, datas.VerifyAfterWrite);
    ReadTime(lines, "READ_STATUS_TIME", SocketResponseTime);
    ReadTime(lines, "CMD_HANDLING_TIME", LanCommandHandlingTime);
    ReadTime(lines, "ReadDelay", SocketReadDelay);
    // Set by hand for a controller that needs it; the station keeps the line as it stands.
    ReadTime(lines, "REQUEST_GAP_TIME", LeastRequestGap, 0, MaxLeastRequestGapMs);
    datas.WindowPlaces = ReadWindowPlaces(lines);
    // A configured factory password replaces the shipped one before the
    // profile, which may carry its own, is read.
    if (ReadParameterFromMemo(DefaultPasswordKey, lines, value, false) && IsHexPassword(value)) {
        datas.Default_Password = value;
        datas.ConnectionProp.Password = value;
    }

    const auto connection = ReadDataFile(places.WorkingFolder, datas.ConnectionFile);
    if (!connection)
        return;
    ReadConnectionProfileKeys(connection->Lines, datas, protector, datas.ConnectionFile);

    const auto motor = ReadDataFile(places.WorkingFolder, datas.MotorFile);
    if (!motor)
        return;
    // These values go to ConnectionProp.Motor, while saving takes MotorProp; MotorPropApplied
    // tells the save whether MotorProp may replace an existing profile.
    ReadMotorProfileKeys(motor->Lines, datas.ConnectionProp.Motor);
}

// The switch has no default, so a compiler can warn when a new failure is not handled; the last
// return serves values outside the enumeration. None gives an empty text.
std::string_view SaveSettingsFailureText(TSaveSettingsFailure failure) {
    switch (failure) {
    case TSaveSettingsFailure::None:
        return {};
    case TSaveSettingsFailure::ProgramParameters:
        return "error saving program parameters";
    case TSaveSettingsFailure::ConnectionParameters:
        return "error saving connection parameters";
    case TSaveSettingsFailure::MotorParameters:
        return "error saving motor parameters";
    }
    return {};
}

// Writes the settings file, then the connection profile, then the motor profile. A failure stops
// the rest but does not undo files already written. The caller may pass null for panels, and then
// no panel values are saved.
TSaveSettingsFailure SaveProgramParametersToFile(const TCommonDatas& datas,
                                                 const TSettingsPlaces& places,
                                                 const IPanelValuesSource* panels,
                                                 const TPasswordProtector& protector) {
    const std::filesystem::path settingsPath = places.ProgramFolder / SettingsFileName;
    auto settings = ReadTextFile(settingsPath);
    // The settings file must already exist, since its lines are the base of the save. Keys not put
    // below, such as REQUEST_GAP_TIME, therefore pass through unchanged.
    if (!settings)
        return TSaveSettingsFailure::ProgramParameters;
    // The encoding found here is used for the settings file and for both profiles.
    const TFileEncoding encoding = settings->Encoding;
    std::vector<std::string>& lines = settings->Lines;

    if (datas.SaveProgramSettings) {
        PutParameter(lines, "SAVE_PROG_PARAM", "1");
        PutParameter(lines, "LANG", datas.Language);
        PutParameter(lines, "connection", datas.ConnectionFile);
        PutParameter(lines, "SAVE_MOTOR_PARAM", Flag(datas.SaveMotorParameters));
        PutParameter(lines, "APPLY_MOTOR_PARAM", Flag(datas.ApplyMotorParametersAsConnected));
        PutParameter(lines, "RECONNECT_AT_START", Flag(datas.ReconnectAtStart));
        PutParameter(lines, "READ_STATUS_TIME", std::to_string(SocketResponseTime.load()));
        PutParameter(lines, "CMD_HANDLING_TIME", std::to_string(LanCommandHandlingTime.load()));
        PutParameter(lines, "ReadDelay", std::to_string(SocketReadDelay.load()));
        // Only windows with a recorded place are written; the lines of others stay as they are.
        for (const auto& [window, place] : datas.WindowPlaces)
            PutParameter(lines, std::string(WindowPlaceKeyPrefix) + window, WindowPlaceText(place));
        if (datas.SaveControlParameters) {
            PutParameter(lines, "SAVE_CONTROL_PARAM", "1");
            // A window that does not exist leaves its keys as they are.
            if (panels) {
                if (const auto dc = panels->DirectControlPanel())
                    PutPanelParameters(lines, TPanelWindow::DirectControl, *dc);
                if (const auto lp = panels->ProgramEditorPanel())
                    PutPanelParameters(lines, TPanelWindow::ProgramEditor, *lp);
            }
        } else {
            // Only the flag changes: panel values saved earlier stay in the file.
            PutParameter(lines, "SAVE_CONTROL_PARAM", "0");
        }
        // A setting of its own, whether or not the panels' values are kept.
        PutParameter(lines, VerifyAfterWriteKey, Flag(datas.VerifyAfterWrite));
    } else {
        // With saving off, this flag is the one line put, so the other settings in the file keep
        // their last saved values and are read at the next start.
        PutParameter(lines, "SAVE_PROG_PARAM", "0");
    }
    if (WriteTextFile(settingsPath, lines, encoding))
        return TSaveSettingsFailure::ProgramParameters;

    // The connection profile follows the same switch as the program settings. With it off, the
    // save goes straight on to the motor profile, which does not depend on it.
    if (datas.SaveProgramSettings &&
        !WriteDataFile(places.ProgramFolder, "connection", datas.ConnectionFile,
                       ConnectionProfileLines(datas, protector), encoding))
        return TSaveSettingsFailure::ConnectionParameters;

    // Motor settings never applied in this run are only defaults: the profile
    // keeps what it held, and only a missing one is created from them.
    if (!datas.MotorPropApplied && ReadDataFile(places.ProgramFolder, datas.MotorFile))
        return TSaveSettingsFailure::None;
    // Reached when motor settings were applied in this run or the profile could not be read. A
    // refused MotorFile name also reads as absent, so it arrives here, is logged by WriteDataFile
    // and ends as MotorParameters.
    if (!WriteDataFile(places.ProgramFolder, "MOTOR", datas.MotorFile,
                       MotorProfileLines(datas.MotorProp), encoding))
        return TSaveSettingsFailure::MotorParameters;
    return TSaveSettingsFailure::None;
}
