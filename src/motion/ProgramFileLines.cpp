#include "motion/ProgramFileLines.h"

#include "protocol/CommandCatalogue.h"

#include <cstdint>

TNumberedProgram ParseProgramLinesNumbered(const std::vector<std::string>& lines) {
    // Each line is put to ParseProgramLines itself, after a prefix that puts
    // the reader into the state the lines before it left: the numbering mode
    // and, when numbered, the count of commands taken so far (modulo 256).
    const std::string filler = ProgramCommandLine(GetCommandTextCode(CMD_PowerSTEP01_END), "0");
    TNumberedProgram result;
    bool numbered = false;
    std::uint8_t expected = 0;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const std::string& line = lines[index];
        const int lineNumber = static_cast<int>(index) + 1;
        if (line.empty())
            continue;
        if (line == NumericalOrderTrue || line == NumericalOrderFalse) {
            numbered = line == NumericalOrderTrue;
            continue;
        }
        std::vector<std::string> probe;
        std::size_t before = 0;
        if (numbered) {
            probe.assign(expected, filler);
            probe.emplace_back(NumericalOrderTrue);
            before = expected;
        }
        probe.push_back(line);
        std::vector<TLoadedCommand> taken = ParseProgramLines(probe);
        if (taken.size() == before + 1) {
            result.Commands.push_back({lineNumber, std::move(taken.back())});
            ++expected;
        } else {
            result.Skipped.push_back({lineNumber, line, numbered ? int{expected} : -1});
        }
    }
    return result;
}
