#pragma once

#include "motion/ProgramEditorEdits.h"

#include <map>
#include <string>
#include <vector>

// One tab of the program editor, without the window: its rows, the undo
// history of their changes, the file they were loaded from or saved to, the
// unsaved mark, the marks of the last verify and the row counter. Write,
// verify, preview, save and the kept tabs read these rows; the table only
// shows them.
class TProgramTab {
public:
    const TEditorRows& Rows() const { return FRows; }
    // The rows as program rows (number, data, code).
    std::vector<TProgramRow> ProgramRows() const { return ProgramRowsOf(FRows); }
    // The number the next appended command row gets.
    int RowCounter() const { return FCounter; }

    // A change to `rows`, one undo step named `name`; nothing when they are the rows.
    void Change(TEditorRows rows, std::string name);
    // The rows without an undo step: a result row, a tab kept across a restart.
    void Put(TEditorRows rows);
    void AppendResult(TEditorRow row);

    // Back or on one step; false when there is none.
    bool Undo();
    bool Redo();
    const TTableHistory& History() const { return FHistory; }

    const std::string& File() const { return FFile; }
    void SetFile(std::string file) { FFile = std::move(file); }
    // The rows as loaded, saved or read: unsaved again once they differ.
    void MarkSaved() { FHistory.MarkSaved(FRows); }
    void MarkUnsaved() { FHistory.MarkUnsaved(); }
    bool Unsaved() const { return FHistory.Unsaved(FRows); }

    // The rows the last verify found differing, each with the controller's
    // value beside the table's; any change of the rows drops them.
    const std::map<int, std::string>& VerifyMarks() const { return FVerifyMarks; }
    void MarkVerified(int row, std::string tip) { FVerifyMarks[row] = std::move(tip); }

private:
    void Set(TEditorRows rows);

    TEditorRows FRows;
    int FCounter = 0;
    TTableHistory FHistory;
    std::string FFile;
    std::map<int, std::string> FVerifyMarks;
};

// What the table shows in `column` (0 to 4) of `row`: a command row's Command
// in the current language, from its code; any other cell as the row holds it.
std::string ShownCell(const TEditorRow& row, int column);
