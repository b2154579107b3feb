/*
 * Makes the text lines of program files and moves them to and from disk. Lines come from the
 * editor's rows or from TCommandRecorder, which keeps its list and numbering mode between calls,
 * and WriteProgramFile stores them. ReadProgramFile gives back plain lines without checking the
 * commands in them.
 */
#include "motion/ProgramFile.h"

#include "base/Lang.h"
#include "base/TextFile.h"
#include "base/TextNumbers.h"
#include "protocol/CommandCatalogue.h"

std::string ProgramCommandLine(std::string_view textCode, std::string_view data) {
    std::string line(textCode);
    // The difference is taken as int because a code longer than the longest would wrap an unsigned
    // one. A code 3 characters short gets 4 blanks and one of full length gets 1; a longer one is
    // still parted from the arrow by the blank in " -> ".
    const int gap = TheLongestCmdTextCode - static_cast<int>(textCode.size());
    if (gap >= 0)
        line.append(static_cast<std::size_t>(gap) + 1, ' ');
    line += " -> ";
    line += data;
    return line;
}

std::string RecorderCommandText(std::string_view textCode, std::string_view data,
                                std::string_view scaled) {
    // ParseProgramLinesNumbered cuts the data at "//", so the scaled value is for people and is
    // not read back.
    return ProgramCommandLine(textCode, data) + "   //" + std::string(scaled);
}

bool IsCommandRow(const TProgramRow& row) {
    return !row.Number.empty() && row.Number != "del";
}

std::vector<std::string> EditorProgramLines(const std::vector<TProgramRow>& rows) {
    std::vector<std::string> lines;
    for (const TProgramRow& row : rows)
        if (IsCommandRow(row))
            lines.push_back(ProgramCommandLine(row.TextCode, row.Param));
    return lines;
}

// The mode line has to match the flag's initial true, since the reader starts in unnumbered mode.
TCommandRecorder::TCommandRecorder() : FLines{std::string(NumericalOrderTrue)} {}

void TCommandRecorder::AddCommandToTextList(std::string_view CodeStr) {
    if (FCommandsToBeNumered) {
        FLines.push_back(std::to_string(FCommandsNumCount) + " " + std::string(CodeStr));
        ++FCommandsNumCount;
    } else {
        FLines.emplace_back(CodeStr);
    }
}

// The mode line goes with the rest, so the flag is turned off too: a list without a mode line is
// read as unnumbered.
void TCommandRecorder::ClearList() {
    FLines.clear();
    FCommandsToBeNumered = false;
}

void TCommandRecorder::AddNumericalTrue() {
    FCommandsToBeNumered = true;
    FLines.emplace_back(NumericalOrderTrue);
}

void TCommandRecorder::AddNumericalFalse() {
    FCommandsToBeNumered = false;
    FLines.emplace_back(NumericalOrderFalse);
}

std::string ProposedProgramFileName(const std::filesystem::path& folder) {
    std::error_code error;
    for (unsigned n = 1;; ++n) {
        std::string name = "LanProgram-" + std::to_string(n) + ".txt";
        // A failed check counts as "does not exist" and ends the search instead of throwing. The
        // UINT32_MAX test returns before n could wrap to 0.
        if (!std::filesystem::exists(folder / name, error) || n == UINT32_MAX)
            return name;
    }
}

std::error_code WriteProgramFile(const std::filesystem::path& path,
                                 const std::vector<std::string>& lines) {
    return WriteTextFile(path, lines, TFileEncoding::Windows1252);
}

std::optional<std::vector<std::string>> ReadProgramFile(const std::filesystem::path& path,
                                                        std::error_code& error) {
    const auto bytes = ReadRegularFile(path, ProgramFileMaxBytes, error);
    if (!bytes)
        return std::nullopt;
    return std::move(DecodeTextFile(*bytes).Lines);
}

std::string ProgramFileErrorText(const std::filesystem::path& path, const std::error_code& error,
                                 const TLang& lang) {
    // This case has its own text so that the operator sees the limit, 65536 bytes, after the path.
    if (error == std::errc::file_too_large)
        return path.string() + ": " + lang.GetLangAddF(TextFileTooLarge) + ": " +
               std::to_string(ProgramFileMaxBytes);
    return path.string() + ": " + error.message();
}
