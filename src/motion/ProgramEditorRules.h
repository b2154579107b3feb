#pragma once

#include "link/LinkRequest.h"
#include "model/ProgramPreview.h"
#include "model/ProgramWords.h"
#include "motion/DirectControlRules.h"
#include "motion/PanelCommands.h"
#include "motion/ProgramFile.h"
#include "motion/ProgramFileLines.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class TLang;

// The rules of the program editor's tables, without the window.

// The mark of a row taken out of the program.
inline constexpr std::string_view DeletedMark = "del";

// Cell 0 after a click into its row: a command row becomes "del", a "del"
// row a command row again ("0", renumbered next); any other row keeps it.
std::string ToggledNumberCell(const std::string& cell);

// Renumbers the number cells of a table's rows (the trailing empty row left
// out): command rows 0, 1, 2, ... in order. The count of command rows, which
// is the number the next appended row gets.
int RenumberCommandRows(std::vector<std::string>& numberCells);

// The command rows of a table, with their numbers, for ProgramRowsToWords.
std::vector<TProgramCommandRow> ProgramCommandRows(const std::vector<TProgramRow>& rows);

// The row of a command the panel composed, scaled by the scale of the
// controller chosen; with none chosen the value goes in unscaled. The fault
// when the parameter is refused.
std::variant<TCommandRowCells, TDataFault> EditorCommandRowCells(const TComposedCommand& command,
                                                                 std::optional<std::int32_t> scale,
                                                                 char decimalSeparator);

// The rows of a program memory read back, numbered on from the table's row
// counter `counter`; they have no Scaled cell.
struct TReadBackRow {
    std::string Number;
    TCommandRowCells Cells;

    bool operator==(const TReadBackRow&) const = default;
};
std::vector<TReadBackRow> ReadBackRows(const std::vector<std::uint32_t>& words, int counter);

// The Command and Code cells of a result row: the operation of the request
// answered (by its frame type and, for a single command, its code), ": " and
// the answer; Code is the operation's text code when the catalogue has one.
struct TResultRowCells {
    std::string Command;
    std::string Code;

    bool operator==(const TResultRowCells&) const = default;
};
TResultRowCells ProgramResultRowCells(std::uint8_t er_or_C, std::uint8_t LastSendCMD,
                                      std::uint8_t LastSendPowerstepCommand, const TLang& lang);
// The result row of one of the editor's own requests, named by the request
// answered: for a code the windows show as a result, ProgramResultRowCells;
// for a request that ended without a code, the operation and UnansweredText.
// None for other answers, nor for a request whose operation the editor does
// not name (a read: its words are rows of their own).
std::optional<TResultRowCells> EditorResultRow(const TRequestOutcome& outcome, const TLang& lang);

// How many lines of a loaded file were skipped, and the first few of them
// with their line numbers and why; empty when none was.
inline constexpr std::size_t SkippedLinesShown = 5;
std::string SkippedLinesMessage(const std::vector<TSkippedProgramLine>& skipped, const TLang& lang);

// The message for a program longer than one write frame carries.
std::string ProgramTooLongMessage(std::size_t commands, std::size_t most, const TLang& lang);

// The command rows of a table as the motion preview takes them, with the
// table row each came from, so the row the write stops at can be marked.
struct TPreviewTableRows {
    std::vector<TPreviewRow> Rows;
    std::vector<int> TableRows;
};
TPreviewTableRows PreviewRowsOfTable(const std::vector<TProgramRow>& rows);

// A controller of a write to several: its alias, or "#<row>" when it has none.
std::string TargetName(const std::string& alias, int row);
// Its result text: the name, ": " and the answer.
std::string TargetResultText(const std::string& alias, int row, const std::string& answer);
// Its result row for its write's outcome: the name with the write's result
// row, or with UnansweredText; the Code cell is the write's.
TResultRowCells TargetResultRow(const std::string& alias, int row, const TRequestOutcome& outcome,
                                const TLang& lang);
