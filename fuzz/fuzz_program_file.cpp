// Program files come from disk and from other people: any bytes must read,
// and what is taken must be exactly what the file says. Every line end
// (CR LF, LF, a lone CR) ends a line; a command's data is a plain decimal
// integer in its range, taken as written and written back the same.

#include "base/Lang.h"
#include "base/TextFile.h"
#include "motion/ProgramFile.h"
#include "motion/ProgramFileLines.h"
#include "protocol/CommandCatalogue.h"
#include "protocol/CommandData.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Check(bool holds) {
    if (!holds)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool filled = [] {
        Lang.LoadLangFromRes("EN");
        FillCommandsArray(Lang);
        return true;
    }();
    (void)filled;
    // A larger file is refused before it is read.
    if (size > ProgramFileMaxBytes)
        return 0;

    const std::vector<std::string> lines =
        DecodeTextFile(std::vector<unsigned char>(data, data + size)).Lines;
    for (const std::string& line : lines)
        Check(line.find_first_of("\r\n") == std::string::npos);

    const TNumberedProgram program = ParseProgramLinesNumbered(lines);
    Check(program.Commands.size() <= ProgramMaxWords);
    for (const TSkippedProgramLine& skipped : program.Skipped) {
        Check(skipped.Line >= 1 && static_cast<std::size_t>(skipped.Line) <= lines.size());
        Check(skipped.Text == lines[static_cast<std::size_t>(skipped.Line) - 1]);
        Check(!SkippedLineReason(skipped, Lang).empty());
    }
    for (const TNumberedCommand& taken : program.Commands) {
        const TLoadedCommand& command = taken.Command;
        Check(GetCommandTextCode(command.Code) == command.TextCode);
        // The data is the file's own digits, with a sign only where the
        // command takes one, inside its range.
        const TDataText value = ParseCommandData(command.Code, command.ParamText);
        Check(!value.Fault && std::to_string(value.Value) == command.ParamText);
        Check(CommandDataAccepted(command.Code, value.Value));
        Check(CommandDataValue(command.Code, CommandDataField(value.Value)) == value.Value);
        // Written back as the editor saves it, the line reads as the same command.
        const TNumberedProgram again =
            ParseProgramLinesNumbered({ProgramCommandLine(command.TextCode, command.ParamText)});
        Check(again.Skipped.empty() && again.Commands.size() == 1 &&
              again.Commands[0].Command == command);
    }
    return 0;
}
