/*
 * Edits program tables as plain values: the row functions take a table, change a copy and renumber
 * it, and the caller puts the result back. TTableHistory keeps whole tables on an undo and a redo
 * stack, and decides the unsaved mark by comparing program lines rather than cells. The clipboard
 * uses the program file's line format, while the kept tabs have their own format of tab-separated,
 * escaped fields. That format is read back in one pass that carries on after damage, and a damaged
 * file is copied aside before it can be overwritten.
 */
#include "motion/ProgramEditorEdits.h"

#include "base/Lang.h"
#include "base/StartupFile.h"
#include "base/TextFile.h"
#include "motion/ProgramEditorRules.h"

#include <algorithm>

// Command and Scaled are dropped here, so a difference in those two cells alone neither reaches
// the program lines nor counts as unsaved.
std::vector<TProgramRow> ProgramRowsOf(const TEditorRows& rows) {
    std::vector<TProgramRow> out;
    out.reserve(rows.size());
    for (const TEditorRow& row : rows)
        out.push_back({row.Number, row.Param, row.Code});
    return out;
}

// The numbers are copied out, renumbered as one column and written back by index, so
// RenumberCommandRows has to leave the count of cells unchanged.
int RenumberEditorRows(TEditorRows& rows) {
    std::vector<std::string> cells;
    cells.reserve(rows.size());
    for (const TEditorRow& row : rows)
        cells.push_back(row.Number);
    const int counter = RenumberCommandRows(cells);
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i].Number = cells[i];
    return counter;
}

// --- the history ---

void TTableHistory::Record(const TEditorRows& before, const TEditorRows& after, std::string name) {
    // An edit that changed nothing must stop here, or it would add an undo step with no effect and
    // throw away the redo steps.
    if (before == after)
        return;
    FUndo.push_back({before, std::move(name)});
    while (FUndo.size() > Depth)
        FUndo.pop_front();
    // The redo steps lead on from a table that this change has replaced.
    FRedo.clear();
}

// The caller must show the returned table, as `current` has already moved to the redo list. After
// Record(A, B, "x"), Undo(B) returns A and keeps B as "x" for redo; Redo(A) then returns B and
// puts A back.
std::optional<TEditorRows> TTableHistory::Undo(const TEditorRows& current) {
    if (FUndo.empty())
        return std::nullopt;
    TStep step = std::move(FUndo.back());
    FUndo.pop_back();
    // The same change, made again by a redo.
    FRedo.push_back({current, step.Name});
    return std::move(step.Rows);
}

std::optional<TEditorRows> TTableHistory::Redo(const TEditorRows& current) {
    if (FRedo.empty())
        return std::nullopt;
    TStep step = std::move(FRedo.back());
    FRedo.pop_back();
    // No trimming to Depth is needed: each redo step came from an undo that took one step off this
    // list, and Record empties the redo list, so both lists together never exceed Depth.
    FUndo.push_back({current, step.Name});
    return std::move(step.Rows);
}

void TTableHistory::MarkSaved(const TEditorRows& rows) {
    FSaved = EditorProgramLines(ProgramRowsOf(rows));
}

// Without saved lines the table counts as unsaved whatever it holds. Otherwise undoing back to the
// saved content turns the mark off again.
bool TTableHistory::Unsaved(const TEditorRows& now) const {
    return !FSaved || EditorProgramLines(ProgramRowsOf(now)) != *FSaved;
}

std::string UnsavedCaption(const std::string& caption, bool unsaved) {
    return unsaved ? caption + " *" : caption;
}

// --- rows of a selection ---

TEditorRows MarkRowsDeleted(const TEditorRows& rows, const std::set<int>& selected) {
    TEditorRows out = rows;
    // Places outside the table and rows that are not command rows are passed over. Marked rows
    // stay in the table, so the selection's indices remain valid.
    for (const int i : selected)
        if (i >= 0 && i < static_cast<int>(out.size()) &&
            IsCommandRow({out[static_cast<std::size_t>(i)].Number, {}, {}}))
            out[static_cast<std::size_t>(i)].Number = std::string(DeletedMark);
    RenumberEditorRows(out);
    return out;
}

TMovedRows MoveSelectedRows(const TEditorRows& rows, const std::set<int>& selected, bool up) {
    std::set<int> chosen;
    for (const int i : selected)
        if (i >= 0 && i < static_cast<int>(rows.size()))
            chosen.insert(i);
    // One selected row at the edge holds back the whole selection, so its rows never close up
    // against each other. This also guarantees that i - 1 and *it + 1 below lie inside the table.
    if (chosen.empty() || (up && *chosen.begin() == 0) ||
        (!up && *chosen.rbegin() == static_cast<int>(rows.size()) - 1))
        return {rows, chosen};
    TEditorRows out = rows;
    std::set<int> moved;
    if (up) {
        // Going up, the lowest index must move first. With A B C D and 1 and 2 selected, the swaps
        // give B A C D, then B C A D, and the new places are 0 and 1. In the reverse order B and C
        // would not stay together in order.
        for (const int i : chosen) {
            std::swap(out[static_cast<std::size_t>(i - 1)], out[static_cast<std::size_t>(i)]);
            moved.insert(i - 1);
        }
    } else {
        // Going down, the highest index moves first for the same reason: A B C D with 1 and 2
        // selected becomes A B D C, then A D B C.
        for (auto it = chosen.rbegin(); it != chosen.rend(); ++it) {
            std::swap(out[static_cast<std::size_t>(*it)], out[static_cast<std::size_t>(*it + 1)]);
            moved.insert(*it + 1);
        }
    }
    RenumberEditorRows(out);
    return {std::move(out), std::move(moved)};
}

TMovedRows InsertRows(const TEditorRows& rows, int at, const TEditorRows& inserted) {
    // `at` equal to the row count is valid and appends; anything outside the range is turned into
    // that.
    if (at < 0 || at > static_cast<int>(rows.size()))
        at = static_cast<int>(rows.size());
    TEditorRows out = rows;
    out.insert(out.begin() + at, inserted.begin(), inserted.end());
    RenumberEditorRows(out);
    std::set<int> placed;
    // The new rows lie together from `at`: two rows inserted at 3 are reported as places 3 and 4.
    for (int i = 0; i < static_cast<int>(inserted.size()); ++i)
        placed.insert(at + i);
    return {std::move(out), std::move(placed)};
}

// Unlike MarkRowsDeleted, this removes rows of any kind. An index outside the table matches no row
// and needs no check.
TEditorRows RemoveRows(const TEditorRows& rows, const std::set<int>& selected) {
    TEditorRows out;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (!selected.contains(static_cast<int>(i)))
            out.push_back(rows[i]);
    RenumberEditorRows(out);
    return out;
}

// --- the clipboard ---

std::string ClipboardText(const TEditorRows& rows, const std::set<int>& selected) {
    std::vector<TProgramRow> chosen;
    // The set is ordered, so lines come out in table order, however the rows were selected.
    for (const int i : selected)
        if (i >= 0 && i < static_cast<int>(rows.size()))
            chosen.push_back(ProgramRowsOf({rows[static_cast<std::size_t>(i)]}).front());
    std::string text;
    for (const std::string& line : EditorProgramLines(chosen))
        text += line + "\n";
    return text;
}

// Accepts CR LF, LF and a lone CR as line ends. Blank lines inside the text are kept, so a line's
// position stays what it was in the pasted text.
TNumberedProgram ParseClipboardText(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            // Steps over the LF of a CR LF pair, which would otherwise count as an extra empty
            // line.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            line += c;
        }
    }
    // Keeps a last line that has no line break; a text that ends in one gains no empty line.
    if (!line.empty())
        lines.push_back(line);
    return ParseProgramLinesNumbered(lines);
}

// --- the tabs kept across a restart ---

namespace {

// ParseKeptTabs compares the whole first line with this, so changing the text makes files already
// written unreadable.
constexpr std::string_view Header = "xqj-program editor tabs 1";

// Tabs separate fields and line breaks separate lines, so neither may appear raw in a cell. The
// backslash is doubled so that a typed backslash followed by t is not read back as a tab.
std::string Escape(const std::string& cell) {
    std::string out;
    for (const char c : cell) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Reverses Escape. A backslash at the very end or before an unknown letter gives nothing, which
// lets the caller count the line as damaged instead of guessing.
std::optional<std::string> Unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size())
            return std::nullopt;
        switch (text[i]) {
        case '\\':
            out += '\\';
            break;
        case 't':
            out += '\t';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        default:
            return std::nullopt;
        }
    }
    return out;
}

// Empty fields are kept, so n tabs give n + 1 fields and the result always has a first element.
// "row", two tabs and "a" give "row", "" and "a".
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? tab : tab - start));
        if (tab == std::string::npos)
            return fields;
        start = tab + 1;
    }
}

// Takes digits only, from 0 to `most`. The limit of six digits keeps std::stoi from overflowing;
// leading zeros are accepted, so "007" gives 7.
std::optional<int> SmallNumber(const std::string& text, int most) {
    if (text.empty() || text.size() > 6 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const int value = std::stoi(text);
    return value <= most ? std::optional(value) : std::nullopt;
}

} // namespace

// Memory and active come before the tabs because the parser accepts them only outside a tab.
std::vector<std::string> KeptTabsLines(const TKeptTabs& tabs) {
    std::vector<std::string> lines{std::string(Header), "memory\t" + std::to_string(tabs.Memory),
                                   "active\t" + std::to_string(tabs.Active)};
    for (const TKeptTab& tab : tabs.Tabs) {
        lines.push_back("tab\t" + std::to_string(tab.Number) + "\t" + (tab.Unsaved ? "1" : "0") +
                        "\t" + Escape(tab.File));
        for (const TEditorRow& row : tab.Rows)
            lines.push_back("row\t" + Escape(row.Number) + "\t" + Escape(row.Command) + "\t" +
                            Escape(row.Scaled) + "\t" + Escape(row.Param) + "\t" +
                            Escape(row.Code));
        // Lets the parser tell a complete tab from one that was cut off.
        lines.push_back("end");
    }
    return lines;
}

namespace {

// "line 7 damaged", "lines 7, 9, 12 and 40 more damaged".
std::string DamagedLinesText(const std::vector<std::size_t>& damaged, std::size_t count) {
    std::string text = count == 1 ? "line " : "lines ";
    for (std::size_t i = 0; i < damaged.size(); ++i)
        text += (i ? ", " : "") + std::to_string(damaged[i]);
    if (count > damaged.size())
        text += " and " + std::to_string(count - damaged.size()) + " more";
    return text + " damaged";
}

} // namespace

// The pass is outside a tab, inside a kept one (`open`) or inside a dropped one (`skipping`); the
// last two never hold together.
TKeptTabs ParseKeptTabs(const std::vector<std::string>& lines, std::string& damage) {
    TKeptTabs tabs;
    damage.clear();
    if (lines.empty() || lines.front() != Header) {
        damage = "no header";
        return tabs;
    }
    // The first few damaged lines (from 1), and how many there were.
    std::vector<std::size_t> damaged;
    std::size_t damagedCount = 0;
    std::optional<TKeptTab> open;
    // Inside a tab that is not kept (its tab line damaged, or one too many):
    // its rows go with it.
    bool skipping = false;
    const auto close = [&] {
        if (open)
            tabs.Tabs.push_back(std::move(*open));
        // Moving from the optional leaves it engaged, so it has to be reset before the next tab.
        open.reset();
    };
    for (std::size_t index = 1; index < lines.size(); ++index) {
        const std::string& line = lines[index];
        if (line.empty())
            continue;
        const std::vector<std::string> f = Fields(line);
        const auto bad = [&] {
            if (damaged.size() < 3) // named in the log; the rest counted
                damaged.push_back(index + 1);
            ++damagedCount;
        };
        if (f[0] == "memory" && f.size() == 2 && !open && !skipping) {
            if (const auto memory = SmallNumber(f[1], 3))
                tabs.Memory = *memory;
            else
                bad();
        } else if (f[0] == "active" && f.size() == 2 && !open && !skipping) {
            if (const auto active = SmallNumber(f[1], 100000))
                tabs.Active = *active;
            else
                bad();
        } else if (f[0] == "tab") {
            // The earlier tab is kept with the rows read so far, and this line still starts a tab
            // of its own.
            if (open || skipping) {
                bad(); // the tab before has no end: it ends here
                close();
                skipping = false;
            }
            const auto number = f.size() == 4 ? SmallNumber(f[1], 100000) : std::nullopt;
            const auto file = f.size() == 4 ? Unescape(f[3]) : std::nullopt;
            // `number` is tested first because it is empty unless there are four fields; only then
            // may f[2] be read.
            if (!number || (f[2] != "0" && f[2] != "1") || !file ||
                tabs.Tabs.size() >= KeptTabsMostTabs) {
                bad();
                skipping = true;
                continue;
            }
            open = TKeptTab{*number, f[2] == "1", *file, {}};
        } else if (f[0] == "row" && skipping) {
            // Only the damaged tab line is counted, not each row lost with it.
            continue;
        } else if (f[0] == "row" && f.size() == 6 && open && open->Rows.size() < KeptTabMostRows) {
            TEditorRow row;
            // The order must match the one KeptTabsLines writes; f[0] is the word "row", so cell i
            // comes from f[i + 1]. A row with one bad cell is dropped whole.
            std::string* cells[] = {&row.Number, &row.Command, &row.Scaled, &row.Param, &row.Code};
            bool whole = true;
            for (std::size_t i = 0; i < 5 && whole; ++i) {
                auto cell = Unescape(f[i + 1]);
                whole = cell.has_value();
                if (whole)
                    *cells[i] = std::move(*cell);
            }
            if (whole)
                open->Rows.push_back(std::move(row));
            else
                bad();
        } else if (f[0] == "end" && f.size() == 1 && (open || skipping)) {
            close();
            skipping = false;
        } else {
            // Lands here for an unknown word, a wrong number of fields, a row outside a tab or one
            // past KeptTabMostRows.
            bad();
        }
    }
    // Has to be read before close(), which empties `open`. The cut tab itself is kept with its
    // rows.
    const bool cut = open.has_value();
    close();
    if (damagedCount > 0)
        damage = DamagedLinesText(damaged, damagedCount);
    if (cut)
        damage += std::string(damage.empty() ? "" : "; ") + "the last tab is cut short";
    return tabs;
}

std::error_code WriteKeptTabs(const std::filesystem::path& path, const TKeptTabs& tabs) {
    return WriteFileAtomically(path, EncodeTextFile(KeptTabsLines(tabs), TFileEncoding::Utf8));
}

std::optional<TKeptTabs> ReadKeptTabs(const std::filesystem::path& path, std::string& damage) {
    damage.clear();
    const TStartupFileRead read = ReadStartupFile(path, KeptTabsMostBytes);
    // A missing file is no damage: `damage` stays empty and nothing is returned. Any other unread
    // state gives default tabs with `damage` filled in.
    if (read.State == TStartupFileState::Missing)
        return std::nullopt;
    TKeptTabs tabs;
    if (read.State == TStartupFileState::Read)
        tabs = ParseKeptTabs(read.Content.Lines, damage);
    else
        damage = StartupFileStateText(read.State, KeptTabsMostBytes);
    if (!damage.empty()) {
        // Kept before the editor writes its tabs over it.
        const auto copy = KeepDatedCopy(path, std::chrono::system_clock::now());
        // A failed copy does not stop the reading; it is only added to the message.
        damage += copy ? "; kept as " + copy->string() : std::string("; no copy could be kept");
    }
    return tabs;
}
