/*
 * Reads program lines into commands in one pass and explains the lines refused. Each line goes
 * through the mode, capacity, number, code and data checks in that order, and the first check it
 * fails decides the fault recorded. The number of commands taken so far serves both as the
 * capacity count and as the next number expected, so refused lines do not advance it.
 */
#include "motion/ProgramFileLines.h"

#include "base/Lang.h"
#include "base/TextNumbers.h"
#include "protocol/CommandCatalogue.h"

#include <string_view>

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// An empty line counts as blank too, as the loop finds nothing against it.
bool IsBlankLine(std::string_view line) {
    for (const char c : line)
        if (!IsBlank(c))
            return false;
    return true;
}

// The code of a text code of the controller's commands; the program-write rows
// and the empty row of the catalogue are none.
std::optional<TCOMMANDS_CMD_Type> CommandOf(std::string_view word) {
    if (word.empty() || GetCommandText(word) == UnknownCommandText)
        return std::nullopt;
    const TCOMMANDS_CMD_Type code = GetCommandCode(word);
    // The code must lead back to the same word; this drops a catalogue row whose code is listed
    // under another text.
    if (GetCommandTextCode(code) != word)
        return std::nullopt;
    return code;
}

} // namespace

TNumberedProgram ParseProgramLinesNumbered(const std::vector<std::string>& lines) {
    TNumberedProgram result;
    bool numbered = false;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const std::string_view L = lines[index];
        const int lineNumber = static_cast<int>(index) + 1;
        if (IsBlankLine(L))
            continue;
        // The match is exact: a mode line with a blank after it goes on to be read as a command
        // line. Standing before the capacity check, mode lines after a full program are no excess.
        if (L == NumericalOrderTrue || L == NumericalOrderFalse) {
            numbered = L == NumericalOrderTrue;
            continue;
        }
        const int expected = static_cast<int>(result.Commands.size());
        // Filled in ahead with UnknownCode, so the later checks change just what differs.
        TSkippedProgramLine skipped{lineNumber, std::string(L), TLineFault::UnknownCode,
                                    numbered ? expected : -1};
        // Commands grows by one at a time, so equality is enough. The break leaves one such entry,
        // however many lines follow.
        if (result.Commands.size() == ProgramMaxWords) {
            skipped.Fault = TLineFault::TooManyCommands;
            result.Skipped.push_back(std::move(skipped));
            break;
        }

        std::size_t i = 0;
        if (numbered) {
            while (i < L.size() && !IsBlank(L[i]))
                ++i;
            const std::string_view number = L.substr(0, i);
            // Compared as text, so "03" does not pass for 3, and a line that starts with a blank
            // has an empty number and fails. If the line numbered 3 is refused, 3 is still
            // expected and a following 4 fails as well.
            if (number != std::to_string(expected)) {
                skipped.Fault = TLineFault::WrongNumber;
                result.Skipped.push_back(std::move(skipped));
                continue;
            }
        }
        // Runs in both modes, so an unnumbered line may carry a number, which is ignored. It also
        // means that a text code cannot begin with a digit.
        while (i < L.size() && (IsBlank(L[i]) || IsDigit(L[i])))
            ++i;
        const std::size_t codeStart = i;
        while (i < L.size() && !IsBlank(L[i]))
            ++i;
        const std::string_view codeWord = L.substr(codeStart, i - codeStart);
        const auto code = CommandOf(codeWord);
        if (!code) {
            result.Skipped.push_back(std::move(skipped));
            continue;
        }

        while (i < L.size() && IsBlank(L[i]))
            ++i;
        // The arrow may be missing, but a blank must end the code: "ABC->5" is taken whole as the
        // code word.
        if (L.substr(i, 2) == "->")
            i += 2;
        // In "0 ABC -> 12 //x" the arrow ends at position 8 and the comment starts at 12, so the
        // data text is " 12 ", blanks included.
        const std::size_t comment = L.find("//", i);
        const std::string_view dataText =
            L.substr(i, comment == std::string_view::npos ? std::string_view::npos : comment - i);
        const TDataText data = ParseCommandData(*code, dataText);
        if (data.Fault) {
            skipped.Fault = TLineFault::BadData;
            skipped.Code = *code;
            skipped.DataFault = *data.Fault;
            result.Skipped.push_back(std::move(skipped));
            continue;
        }
        // The parameter text is rebuilt from the parsed number, not copied from the line.
        result.Commands.push_back(
            {lineNumber, {*code, std::string(codeWord), std::to_string(data.Value)}});
    }
    return result;
}

std::string SkippedLineReason(const TSkippedProgramLine& line, const TLang& lang) {
    switch (line.Fault) {
    case TLineFault::UnknownCode:
        return lang.GetLangAddF(TextWrongCommand);
    case TLineFault::WrongNumber:
        return lang.GetLangAddF(TextNumberExpected) + ": " + std::to_string(line.ExpectedNumber);
    case TLineFault::BadData:
        return lang.GetLangAddF(TextWrongCommandData) + ": " +
               DataFaultText(line.Code, line.DataFault, lang);
    case TLineFault::TooManyCommands:
        return lang.GetLangAddF(TextTooManyCommands) + ": " + std::to_string(ProgramMaxWords);
    }
    return {};
}
