/*
 * Keeps one tab's rows in step with the counter, undo history and verify marks that depend on
 * them. Change, Put, Undo and Redo replace the rows through Set, which recounts and drops the
 * marks; AppendResult bypasses it.
 */
#include "motion/ProgramTab.h"

#include "protocol/CommandCatalogue.h"

void TProgramTab::Set(TEditorRows rows) {
    FRows = std::move(rows);
    FCounter = 0;
    for (const TEditorRow& row : FRows)
        if (IsCommandRow({row.Number, {}, {}}))
            ++FCounter;
    FVerifyMarks.clear();
}

void TProgramTab::Change(TEditorRows rows, std::string name) {
    // A click into a result row changes nothing: the verify marks stay.
    if (rows == FRows)
        return;
    // Must come before Set, which overwrites the old rows the history needs.
    FHistory.Record(FRows, rows, std::move(name));
    Set(std::move(rows));
}

void TProgramTab::Put(TEditorRows rows) {
    Set(std::move(rows));
}

// The counter is not updated here, so the row must come without a number.
void TProgramTab::AppendResult(TEditorRow row) {
    // The marks stay: a result row goes below the rows they name.
    FRows.push_back(std::move(row));
}

bool TProgramTab::Undo() {
    auto rows = FHistory.Undo(FRows);
    if (rows)
        Set(std::move(*rows));
    return rows.has_value();
}

bool TProgramTab::Redo() {
    auto rows = FHistory.Redo(FRows);
    if (rows)
        Set(std::move(*rows));
    return rows.has_value();
}

std::string ShownCell(const TEditorRow& row, int column) {
    switch (column) {
    case 0:
        return row.Number;
    case 1:
        // Looking the text up by code makes the cell follow the current language; an unknown code
        // falls back to the stored text.
        if (!row.Number.empty() && !row.Code.empty()) {
            const std::string text = GetCommandText(row.Code);
            if (text != UnknownCommandText)
                return text;
        }
        return row.Command;
    case 2:
        return row.Scaled;
    case 3:
        return row.Param;
    case 4:
        return row.Code;
    default:
        return {};
    }
}
