#pragma once

#include "motion/ProgramFile.h"

#include <string>
#include <vector>

// The program-file reader with the file line of each command it takes and of
// each line it skips, for tools that must tell the operator where a file is
// wrong rather than load what they can.

struct TNumberedCommand {
    int Line = 0; // counted from 1
    TLoadedCommand Command;
};

struct TSkippedProgramLine {
    int Line = 0;
    std::string Text;
    // The line number a numbered line needed to carry; -1 in unnumbered mode.
    int ExpectedNumber = -1;
};

struct TNumberedProgram {
    std::vector<TNumberedCommand> Commands;
    // Lines the station's loader skips, other than empty and mode lines.
    std::vector<TSkippedProgramLine> Skipped;
};

// Takes the same commands as ParseProgramLines, line for line.
TNumberedProgram ParseProgramLinesNumbered(const std::vector<std::string>& lines);
