#pragma once

#include "protocol/CommandCodes.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

// Program files: lines ended by CR LF in the 8-bit code page, each a command
// "[number ]TEXT_CODE<blanks> -> data[   //comment]" or a mode line.

inline constexpr std::string_view NumericalOrderTrue = "numerical_order=true";
inline constexpr std::string_view NumericalOrderFalse = "numerical_order=false";

// TEXT_CODE, blanks so that the arrows line up one column after the longest
// text code (TheLongestCmdTextCode), " -> ", data.
std::string ProgramCommandLine(std::string_view textCode, std::string_view data);

// The line the direct control window hands to the recorder: the command line
// followed by "   //" and the Scaled cell.
std::string RecorderCommandText(std::string_view textCode, std::string_view data,
                                std::string_view scaled);

// The cells of a command table row that a program file needs.
struct TProgramRow {
    std::string Number;   // cell 0: a number, "del", or empty
    std::string Param;    // cell 3
    std::string TextCode; // cell 4
};

// CellContainCommand: cell 0 is neither empty nor "del".
bool IsCommandRow(const TProgramRow& row);

// SaveProgToFile: one command line for each command row, in order; rows
// marked "del", result rows and the trailing empty row are left out.
std::vector<std::string> EditorProgramLines(const std::vector<TProgramRow>& rows);

// The command recorder of the direct control window.
class TCommandRecorder {
public:
    TCommandRecorder(); // numbering on, count 0, first line "numerical_order=true"

    void AddCommandToTextList(std::string_view CodeStr);
    void ClearList();
    void AddNumericalTrue();
    void AddNumericalFalse();

    const std::vector<std::string>& Lines() const { return FLines; }
    bool CommandsToBeNumered() const { return FCommandsToBeNumered; }
    int CommandsNumCount() const { return FCommandsNumCount; }

private:
    std::vector<std::string> FLines;
    bool FCommandsToBeNumered = true;
    int FCommandsNumCount = 0;
};

// The first "LanProgram-<n>.txt", n = 1, 2, ..., that does not exist in folder.
std::string ProposedProgramFileName(const std::filesystem::path& folder);

// Writes the lines through a temporary file renamed over `path`.
std::error_code WriteProgramFile(const std::filesystem::path& path,
                                 const std::vector<std::string>& lines);

// The lines of a program file; nothing (with the error) when it cannot be read.
std::optional<std::vector<std::string>> ReadProgramFile(const std::filesystem::path& path,
                                                        std::error_code& error);

// One command a loaded file appends, with NeedScale false.
struct TLoadedCommand {
    TCOMMANDS_CMD_Type Code = CMD_PowerSTEP01_END;
    std::string TextCode;
    std::string ParamText; // decimal digits with a leading "0"

    bool operator==(const TLoadedCommand&) const = default;
};

// LoadProgFromFile: the commands of the lines, in order. Mode lines switch
// numbering; a numbered line is taken only when its number (low 8 bits)
// equals the count of commands taken before it (modulo 256). Lines with an
// unknown code or a parameter beyond a 32-bit integer are skipped.
std::vector<TLoadedCommand> ParseProgramLines(const std::vector<std::string>& lines);
