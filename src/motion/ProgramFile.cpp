#include "motion/ProgramFile.h"

#include "base/KeyValueText.h"
#include "base/TextFile.h"
#include "protocol/CommandCatalogue.h"

#include <cstdint>

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The value of a text of digits when it fits a signed 32-bit integer.
std::optional<std::uint32_t> Int32Digits(std::string_view digits) {
    const auto value = DecimalValue(digits);
    if (!value)
        return std::nullopt;
    const auto fitting = value->InRange(0, INT32_MAX);
    if (!fitting)
        return std::nullopt;
    return static_cast<std::uint32_t>(*fitting);
}

} // namespace

std::string ProgramCommandLine(std::string_view textCode, std::string_view data) {
    std::string line(textCode);
    const int gap = TheLongestCmdTextCode - static_cast<int>(textCode.size());
    if (gap >= 0)
        line.append(static_cast<std::size_t>(gap) + 1, ' ');
    line += " -> ";
    line += data;
    return line;
}

std::string RecorderCommandText(std::string_view textCode, std::string_view data,
                                std::string_view scaled) {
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

TCommandRecorder::TCommandRecorder() : FLines{std::string(NumericalOrderTrue)} {}

void TCommandRecorder::AddCommandToTextList(std::string_view CodeStr) {
    if (FCommandsToBeNumered) {
        FLines.push_back(std::to_string(FCommandsNumCount) + " " + std::string(CodeStr));
        ++FCommandsNumCount;
    } else {
        FLines.emplace_back(CodeStr);
    }
}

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
    error.clear();
    const auto bytes = ReadFileBytes(path);
    if (!bytes) {
        std::error_code ignored;
        const bool exists = std::filesystem::exists(path, ignored);
        error = std::make_error_code(exists ? std::errc::io_error
                                            : std::errc::no_such_file_or_directory);
        return std::nullopt;
    }
    TTextFileContent content = DecodeTextFile(*bytes);
    return std::move(content.Lines);
}

std::vector<TLoadedCommand> ParseProgramLines(const std::vector<std::string>& lines) {
    std::vector<TLoadedCommand> commands;
    bool numbered = false;
    std::uint8_t expected = 0;
    for (const std::string& L : lines) {
        if (L.empty())
            continue;
        if (L == NumericalOrderTrue) {
            numbered = true;
            continue;
        }
        if (L == NumericalOrderFalse) {
            numbered = false;
            continue;
        }
        std::size_t i = 0;
        if (numbered) {
            std::string digits;
            for (; i < L.size() && !IsBlank(L[i]); ++i)
                if (IsDigit(L[i]))
                    digits += L[i];
            const auto number = Int32Digits(digits);
            if (!number || static_cast<std::uint8_t>(*number) != expected)
                continue;
        }
        while (i < L.size() && (IsBlank(L[i]) || IsDigit(L[i])))
            ++i;
        const std::size_t codeStart = i;
        while (i < L.size() && !IsBlank(L[i]))
            ++i;
        const std::string codeWord = L.substr(codeStart, i - codeStart);

        const std::size_t comment = L.find("//", i);
        const std::size_t paramEnd = comment == std::string::npos ? L.size() : comment;
        std::string paramText = "0";
        for (std::size_t k = i; k < paramEnd; ++k)
            if (IsDigit(L[k]))
                paramText += L[k];

        if (!Int32Digits(paramText))
            continue;
        if (codeWord.empty() || GetCommandText(codeWord) == UnknownCommandText)
            continue;
        commands.push_back({GetCommandCode(codeWord), codeWord, paramText});
        ++expected;
    }
    return commands;
}
