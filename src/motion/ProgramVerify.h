#pragma once

#include "motion/ProgramFile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TLang;

// Verify: a program compared word by word with a memory read back. The
// program editor compares its table's rows, xqj-ctl a program file's words.

// One command whose word in the memory is not the table's.
struct TVerifyDifference {
    int TableRow = -1;      // the table's row, -1 for a word the table lacks
    int Index = 0;          // the command's place in the program, from 0
    std::string Table;      // "CODE data" of the table, empty when it has none
    std::string Controller; // "CODE data" read back, empty when the memory has none

    bool operator==(const TVerifyDifference&) const = default;
};

struct TVerifyResult {
    // Why the table cannot be compared (its rows' faults); then nothing else holds.
    std::vector<std::string> Faults;
    std::size_t Matching = 0;
    std::vector<TVerifyDifference> Differences;

    bool Matches() const { return Faults.empty() && Differences.empty(); }
};

// The command rows of the table compared word by word with the words read back.
TVerifyResult VerifyProgram(const std::vector<TProgramRow>& rows,
                            const std::vector<std::uint32_t>& words, const TLang& lang);
// The same for the words of a program file (xqj-ctl).
TVerifyResult VerifyWords(const std::vector<std::uint32_t>& program,
                          const std::vector<std::uint32_t>& words);

// "CODE data" of a word, as a program file writes it without the blanks.
std::string WordText(std::uint32_t word);

// The result row's text: "verified: N commands match" or the rows that differ
// ("differs: line 3: table MOVE_F 2400, controller MOVE_F 2401; ...", the
// line being the command's place in the program).
std::string VerifyResultText(const TVerifyResult& result, const TLang& lang);
