#pragma once

#include "base/DataFiles.h"
#include "core/CommonDatas.h"
#include "motion/CommandPanelValues.h"

#include <filesystem>
#include <optional>
#include <string_view>

class TPasswordProtector;

// The settings file (SettingsFileName) and the two current profiles: read
// once at start-up, written once at exit.

// The settings key of the factory default controller password (16
// hexadecimal characters); never written by the station.
inline constexpr std::string_view DefaultPasswordKey = "DEFAULT_PASSWORD";
// The program editor's "verify after write"; the key it had among the panel values.
inline constexpr std::string_view VerifyAfterWriteKey = "LP_VerifyAfterWrite";

// Where the files are read (the working folder) and written (the program's
// own folder). They are the same when the program is started in its folder.
struct TSettingsPlaces {
    std::filesystem::path WorkingFolder;
    std::filesystem::path ProgramFolder;
};

// The panel values of the two motion windows, when those windows exist.
class IPanelValuesSource {
public:
    virtual ~IPanelValuesSource() = default;
    virtual std::optional<TCommandPanelValues> DirectControlPanel() const = 0;
    virtual std::optional<TCommandPanelValues> ProgramEditorPanel() const = 0;
};

// Start-up: the settings, then the connection profile they name, then the
// motor profile that one names, each only when the one before could be read.
// Values that are not accepted leave their defaults.
void ReadProgramParametersFromFile(TCommonDatas& datas, const TSettingsPlaces& places,
                                   const TPasswordProtector& protector);

enum class TSaveSettingsFailure {
    None,
    ProgramParameters,    // "error saving program parameters": nothing was written
    ConnectionParameters, // "error saving connection parameters": no motor profile written
    MotorParameters,      // "error saving motor parameters"
};

// The message the operator is shown for a failure; empty for None.
std::string_view SaveSettingsFailureText(TSaveSettingsFailure failure);

// Exit: updates the existing settings file in the program folder, then writes
// the connection profile (only when program settings are saved) and the motor
// profile, all in the encoding the settings file had. The motor profile is
// written only when the operator applied motor settings in this run or when
// it does not exist yet. `panels` may be null
// when neither motion window exists; a panel value that is not a whole
// number is not written (a log line names it). Stops at the first failure.
TSaveSettingsFailure SaveProgramParametersToFile(const TCommonDatas& datas,
                                                 const TSettingsPlaces& places,
                                                 const IPanelValuesSource* panels,
                                                 const TPasswordProtector& protector);
