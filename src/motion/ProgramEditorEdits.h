#pragma once

#include "motion/ProgramFile.h"
#include "motion/ProgramFileLines.h"
#include "protocol/CommandData.h"

#include <cstddef>
#include <deque>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The editing rules of the program editor's tables that go beyond one row:
// the table as a value, its undo history and unsaved mark, the clipboard
// text and the tabs kept across a restart (verify is ProgramVerify). The window only reads its
// table into a TEditorRows, calls these and writes the rows back.

// One row of an editor table: its five cells (cell 0 a number, "del", or
// empty for a result row).
struct TEditorRow {
    std::string Number;
    std::string Command;
    std::string Scaled;
    std::string Param;
    std::string Code;

    bool operator==(const TEditorRow&) const = default;
};
// The rows above the trailing empty row.
using TEditorRows = std::vector<TEditorRow>;

std::vector<TProgramRow> ProgramRowsOf(const TEditorRows& rows);

// Renumbers the command rows (RenumberCommandRows); the row counter.
int RenumberEditorRows(TEditorRows& rows);

// The undo and redo steps of one table, and whether it changed since it was
// loaded, saved or read. Each step is the whole table before a change, with
// the change's name for the buttons that undo and redo it.
class TTableHistory {
public:
    // The steps kept; older ones are forgotten.
    static constexpr std::size_t Depth = 200;

    // A change named `name` from `before` to `after`; nothing when they are
    // the same. Clears the redo steps.
    void Record(const TEditorRows& before, const TEditorRows& after, std::string name = {});
    // The table one step back (or on), `current` going onto the other list;
    // nothing when there is no step.
    std::optional<TEditorRows> Undo(const TEditorRows& current);
    std::optional<TEditorRows> Redo(const TEditorRows& current);
    bool CanUndo() const { return !FUndo.empty(); }
    bool CanRedo() const { return !FRedo.empty(); }
    // The name of the change an undo (a redo) would take back (make again);
    // empty when there is none.
    std::string UndoName() const { return FUndo.empty() ? std::string() : FUndo.back().Name; }
    std::string RedoName() const { return FRedo.empty() ? std::string() : FRedo.back().Name; }
    std::size_t UndoSteps() const { return FUndo.size(); }

    // The table as it was loaded, saved or read: the unsaved mark is off
    // while the program lines (what a file would hold) equal its lines.
    void MarkSaved(const TEditorRows& rows);
    // Unsaved whatever the rows, until the next MarkSaved (a tab kept unsaved
    // across a restart).
    void MarkUnsaved() { FSaved.reset(); }
    bool Unsaved(const TEditorRows& now) const;

private:
    struct TStep {
        TEditorRows Rows;
        std::string Name;
    };
    std::deque<TStep> FUndo;
    std::deque<TStep> FRedo;
    std::optional<std::vector<std::string>> FSaved = std::vector<std::string>{};
};

// The tab caption with the unsaved mark.
std::string UnsavedCaption(const std::string& caption, bool unsaved);

// --- rows of a selection ---

// Marks the command rows of `selected` "del" and renumbers.
TEditorRows MarkRowsDeleted(const TEditorRows& rows, const std::set<int>& selected);

// Moves the selected rows one place up (`up`) or down, each block as a whole;
// nothing moves when a selected row is already at that end. The rows and the
// selection's new places.
struct TMovedRows {
    TEditorRows Rows;
    std::set<int> Selected;
};
TMovedRows MoveSelectedRows(const TEditorRows& rows, const std::set<int>& selected, bool up);

// Inserts `inserted` before row `at` (at the end for at outside the rows) and
// renumbers; the rows and the new rows' places.
TMovedRows InsertRows(const TEditorRows& rows, int at, const TEditorRows& inserted);

// Takes out the selected rows and renumbers (cut).
TEditorRows RemoveRows(const TEditorRows& rows, const std::set<int>& selected);

// --- the clipboard ---

// The selected command rows as lines of the program file format ("del" and
// result rows left out), each ended by a line break.
std::string ClipboardText(const TEditorRows& rows, const std::set<int>& selected);

// The commands of a text pasted in, read as a program file's lines; when a
// line fails, Skipped names it and nothing may be pasted.
TNumberedProgram ParseClipboardText(const std::string& text);

// --- the tabs kept across a restart ---

struct TKeptTab {
    int Number = 0; // the tab's number (its caption "List <Number>")
    bool Unsaved = false;
    std::string File; // the program file it was loaded from or saved to, if any
    TEditorRows Rows;

    bool operator==(const TKeptTab&) const = default;
};

struct TKeptTabs {
    int Memory = 0;
    int Active = 0; // the index of the active tab
    std::vector<TKeptTab> Tabs;

    bool operator==(const TKeptTabs&) const = default;
};

inline constexpr std::string_view KeptTabsFileName = "editor-tabs.txt";

// The rows of a tab read back at most: four memories' worth, room for a
// program read back beside its edited copy and their result rows.
inline constexpr std::size_t KeptTabMostRows = 4 * ProgramMaxWords;
// The tabs read back at most: more than a tab bar can show.
inline constexpr std::size_t KeptTabsMostTabs = 64;
// A row's line at most, on average: five cells, a command row's under 100
// bytes, a result row's text longer.
inline constexpr std::uintmax_t KeptRowMostBytes = 256;
// A larger file was not written by the editor and is not read (16.7 MB).
inline constexpr std::uintmax_t KeptTabsMostBytes =
    KeptTabsMostTabs * (KeptTabMostRows + 2) * KeptRowMostBytes;

std::vector<std::string> KeptTabsLines(const TKeptTabs& tabs);

// The tabs of the lines, in one pass. A damaged line costs only itself (a
// damaged tab line, the rows of that tab): the rows and tabs after it are
// read. `damage` says what was wrong (empty for a whole file).
TKeptTabs ParseKeptTabs(const std::vector<std::string>& lines, std::string& damage);

// Written through a temporary file renamed over `path` (UTF-8).
std::error_code WriteKeptTabs(const std::filesystem::path& path, const TKeptTabs& tabs);
// Nothing for no file. A file larger than KeptTabsMostBytes is not read, nor
// is one that cannot be; a damaged one gives what could be read. A file not
// read whole is kept beside itself under a dated name before the editor
// writes its tabs again, and `damage` says why and names the copy.
std::optional<TKeptTabs> ReadKeptTabs(const std::filesystem::path& path, std::string& damage);
