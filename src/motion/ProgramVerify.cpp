/*
 * Compares a program with the words read from a controller's memory and puts the outcome into
 * words. Table rows are first turned into words, so both sides meet as 32-bit values in Compare;
 * the decoded text serves just to show the differences. A table that cannot be turned into words
 * yields Faults and no comparison.
 */
#include "motion/ProgramVerify.h"

#include "base/Lang.h"
#include "base/TextNumbers.h"
#include "model/ProgramWords.h"
#include "motion/ProgramEditorRules.h"

#include <algorithm>

std::string WordText(std::uint32_t word) {
    const TReadCommandRow read = DecodeReadCommand(
        {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
         static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 24)});
    return read.TextCode + " " + read.Param;
}

namespace {

TVerifyResult Compare(const std::vector<std::uint32_t>& program, const std::vector<int>& tableRows,
                      const std::vector<std::uint32_t>& words) {
    TVerifyResult result;
    // The longer side sets the count, so surplus commands on either side are reported. With 3
    // commands in the table and 2 in memory, index 2 becomes a difference with an empty Controller
    // text.
    const std::size_t count = std::max(program.size(), words.size());
    for (std::size_t i = 0; i < count; ++i) {
        const bool inTable = i < program.size();
        const bool inMemory = i < words.size();
        if (inTable && inMemory && program[i] == words[i]) {
            ++result.Matching;
            continue;
        }
        // A command found just in memory has no table row and gets -1.
        result.Differences.push_back({inTable && i < tableRows.size() ? tableRows[i] : -1,
                                      static_cast<int>(i),
                                      inTable ? WordText(program[i]) : std::string(),
                                      inMemory ? WordText(words[i]) : std::string()});
    }
    return result;
}

} // namespace

TVerifyResult VerifyProgram(const std::vector<TProgramRow>& rows,
                            const std::vector<std::uint32_t>& words, const TLang& lang) {
    std::vector<int> tableRows;
    // Uses the same test and order as ProgramCommandRows, so that entry k is the table row of word
    // k.
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (IsCommandRow(rows[i]))
            tableRows.push_back(static_cast<int>(i));
    TProgramWords program = ProgramRowsToWords(ProgramCommandRows(rows), lang);
    if (!program.Messages.empty()) {
        TVerifyResult result;
        result.Faults = std::move(program.Messages);
        return result;
    }
    return Compare(program.Words, tableRows, words);
}

// There is no table here, so each word's own index stands for its row.
TVerifyResult VerifyWords(const std::vector<std::uint32_t>& program,
                          const std::vector<std::uint32_t>& words) {
    std::vector<int> tableRows;
    for (std::size_t i = 0; i < program.size(); ++i)
        tableRows.push_back(static_cast<int>(i));
    return Compare(program, tableRows, words);
}

std::string VerifyResultText(const TVerifyResult& result, const TLang& lang) {
    // Faults must be tested first: such a result has no differences either and would otherwise be
    // reported as verified with 0 matching.
    if (!result.Faults.empty()) {
        std::string text = lang.GetLangAddF(TextVerifyDiffers) + ": ";
        for (std::size_t i = 0; i < result.Faults.size(); ++i)
            text += (i ? "; " : "") + result.Faults[i];
        return text;
    }
    if (result.Differences.empty())
        return lang.GetLangAddF(TextVerified) + ": " + std::to_string(result.Matching) + " " +
               lang.GetLangAddF(TextCommandsMatch);
    std::string text = lang.GetLangAddF(TextVerifyDiffers) + ": ";
    const std::string none = "-";
    for (std::size_t i = 0; i < result.Differences.size(); ++i) {
        const TVerifyDifference& d = result.Differences[i];
        if (i)
            text += "; ";
        // The index counts from 0, like the numbers RenumberCommandRows gives, and a side without
        // a command shows "-".
        text += lang.GetLangAddF(TextLine) + " " + std::to_string(d.Index) + ": " +
                lang.GetLangAddF(TextVerifyTable) + " " + (d.Table.empty() ? none : d.Table) +
                ", " + lang.GetLangAddF(TextVerifyController) + " " +
                (d.Controller.empty() ? none : d.Controller);
    }
    return text;
}
