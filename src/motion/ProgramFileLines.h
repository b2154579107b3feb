#pragma once

#include "motion/ProgramFile.h"
#include "protocol/CommandData.h"

#include <string>
#include <vector>

class TLang;

// The program-file reader: the commands of a file's lines, each with its line,
// and the lines it does not take with the reason, so that the editor loads
// what it can and names the rest and xqj-ctl refuses the file at its first bad
// line. One pass over the lines.
//
// Lines: empty or blank lines are ignored; a mode line switches numbering; a
// command line is "[number ]TEXT_CODE[ ->] data[ //comment]". A numbered line
// must carry the count of commands taken before it; the data must be a plain
// decimal integer inside the command's range (ParseCommandData). Reading
// stops at the first command beyond what a program memory holds.

struct TNumberedCommand {
    int Line = 0; // counted from 1
    TLoadedCommand Command;
};

enum class TLineFault : std::uint8_t {
    UnknownCode,    // no command of the controller
    WrongNumber,    // a numbered line without the number expected
    BadData,        // the data refused (DataFault)
    TooManyCommands // more commands than a program memory holds; reading stops
};

struct TSkippedProgramLine {
    int Line = 0;
    std::string Text;
    TLineFault Fault = TLineFault::UnknownCode;
    // The line number a numbered line needed to carry; -1 in unnumbered mode.
    int ExpectedNumber = -1;
    TCOMMANDS_CMD_Type Code = CMD_PowerSTEP01_END; // BadData: the line's command
    TDataFault DataFault = TDataFault::NotWhole;
};

struct TNumberedProgram {
    std::vector<TNumberedCommand> Commands;
    std::vector<TSkippedProgramLine> Skipped;
};

TNumberedProgram ParseProgramLinesNumbered(const std::vector<std::string>& lines);

// Why a line was not taken, in the operator's language.
std::string SkippedLineReason(const TSkippedProgramLine& line, const TLang& lang);
