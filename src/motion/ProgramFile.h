#pragma once

#include "protocol/CommandCodes.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

class TLang;

// Program files: lines ended by CR LF in the 8-bit code page, each a command
// "[number ]TEXT_CODE<blanks> -> data[   //comment]" or a mode line. They are
// read by ParseProgramLinesNumbered (ProgramFileLines.h).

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

// The largest program file read, in bytes. A memory holds 255 commands; the
// longest line a writer makes (a recorder line with its number and comment)
// is under 90 characters, so a full program is under 23 KB, twice that in
// UTF-16. A larger file is no program: it is refused before it is read.
inline constexpr std::size_t ProgramFileMaxBytes = 64 * 1024;

// The lines of a program file (split at CR LF, LF or a lone CR); nothing, with
// the error, when it is missing, unreadable, no regular file (a folder, a
// FIFO: TFileRefusal) or larger than ProgramFileMaxBytes
// (std::errc::file_too_large).
std::optional<std::vector<std::string>> ReadProgramFile(const std::filesystem::path& path,
                                                        std::error_code& error);

// The file and why it could not be read or written, for the operator: the
// system's text, or for a file too large the bound.
std::string ProgramFileErrorText(const std::filesystem::path& path, const std::error_code& error,
                                 const TLang& lang);

// One command a loaded file appends, with NeedScale false.
struct TLoadedCommand {
    TCOMMANDS_CMD_Type Code = CMD_PowerSTEP01_END;
    std::string TextCode;
    std::string ParamText; // the data value in decimal, a position with its sign

    bool operator==(const TLoadedCommand&) const = default;
};
