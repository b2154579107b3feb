/*
 * Checks the edits of a program table and what surrounds them: undo history, clipboard text,
 * comparison with the controller's words, and the file that keeps open tabs. The edit functions
 * take rows and return new ones, often with the new selection, and the history is told of each
 * change with the table before and after it. A table mixes numbered commands, rows marked "del"
 * and result rows without a number, and most checks turn on telling these apart. The file tests
 * use folders of their own and remove them at the end.
 */
#include "motion/ProgramEditorEdits.h"
#include "motion/ProgramVerify.h"

#include "base/Lang.h"
#include "base/TextFile.h"
#include "model/ProgramWords.h"
#include "motion/ProgramEditorRules.h"
#include "protocol/CommandCatalogue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

namespace {

class ProgramEditorEditsTest : public ::testing::Test {
protected:
    // Runs once for the whole suite, as the tests only read the language and the catalogue. The
    // language comes first because the catalogue is filled from it.
    static void SetUpTestSuite() {
        ASSERT_TRUE(Lang.LoadLangFromRes("EN"));
        FillCommandsArray(Lang);
    }

    // Builds a row as the editor would show it. Both parameter cells get the same text, so no
    // scaling is involved.
    static TEditorRow Command(const std::string& number, const std::string& code,
                              const std::string& param) {
        return {number, GetCommandText(code), param, param, code};
    }

    static TEditorRows Program() {
        return {Command("0", "MOVE_F", "2400"), Command("1", "SET_WAIT", "100"),
                Command("2", "END", "0")};
    }

    // Turns a table into the words a controller would hold. Result rows are dropped on the way, so
    // a table with one gives as many words as without it.
    static std::vector<std::uint32_t> Words(const TEditorRows& rows) {
        return ProgramRowsToWords(ProgramCommandRows(ProgramRowsOf(rows)), Lang).Words;
    }
};

TEST_F(ProgramEditorEditsTest, UndoAndRedoGoThroughEveryRecordedStep) {
    TTableHistory history;
    TEditorRows rows;
    // states[i] is the table after i steps, and the first entry is the empty table, so 120 steps
    // leave 121 states.
    std::vector<TEditorRows> states{rows};
    for (int i = 0; i < 120; ++i) {
        TEditorRows next = rows;
        next.push_back(Command(std::to_string(i), "SET_WAIT", std::to_string(i)));
        history.Record(rows, next);
        rows = next;
        states.push_back(rows);
    }
    EXPECT_EQ(history.UndoSteps(), 120U) << "at least 100 steps are kept";
    for (int i = 119; i >= 0; --i) {
        // Undo is given the current table so that Redo can return to it, and hands back the one
        // before. It is empty once no step is left.
        const auto back = history.Undo(rows);
        ASSERT_TRUE(back);
        rows = *back;
        EXPECT_EQ(rows, states[static_cast<std::size_t>(i)]);
    }
    EXPECT_FALSE(history.Undo(rows));
    for (int i = 1; i <= 120; ++i) {
        const auto on = history.Redo(rows);
        ASSERT_TRUE(on);
        rows = *on;
        EXPECT_EQ(rows, states[static_cast<std::size_t>(i)]);
    }
    EXPECT_FALSE(history.Redo(rows));
}

TEST_F(ProgramEditorEditsTest, ANewChangeForgetsTheRedoStepsAndNoChangeIsNoStep) {
    TTableHistory history;
    // Only b is filled; a stays an empty table.
    const TEditorRows a, b = Program();
    // Equal tables before and after make no step, so an edit without effect costs no undo.
    history.Record(a, a);
    EXPECT_FALSE(history.CanUndo());
    history.Record(a, b);
    ASSERT_TRUE(history.Undo(b));
    EXPECT_TRUE(history.CanRedo());
    // Recording after an undo drops the undone step, since it would lead on from a table that is
    // no longer there.
    history.Record(a, {Command("0", "END", "0")});
    EXPECT_FALSE(history.CanRedo());
}

TEST_F(ProgramEditorEditsTest, EachStepKeepsItsNameForUndoAndForRedo) {
    TTableHistory history;
    const TEditorRows a, b = Program(), c = {Command("0", "END", "0")};
    EXPECT_EQ(history.UndoName(), "");
    history.Record(a, b, "Load");
    history.Record(b, c, "Paste");
    EXPECT_EQ(history.UndoName(), "Paste");
    EXPECT_EQ(history.RedoName(), "");
    // The undone step moves to the redo side and takes its name along, so "Paste" is now the one
    // to redo and "Load" the next to undo.
    ASSERT_TRUE(history.Undo(c));
    EXPECT_EQ(history.UndoName(), "Load");
    EXPECT_EQ(history.RedoName(), "Paste");
    ASSERT_TRUE(history.Redo(b));
    EXPECT_EQ(history.UndoName(), "Paste");
    EXPECT_EQ(history.RedoName(), "");
}

TEST_F(ProgramEditorEditsTest, TheOldestStepsGoBeyondTheDepth) {
    TTableHistory history;
    TEditorRows rows;
    for (std::size_t i = 0; i < TTableHistory::Depth + 50; ++i) {
        TEditorRows next = rows;
        // The table has to grow each time, because a step without a change would not be recorded
        // and the depth would not be reached.
        next.push_back(Command("0", "END", "0"));
        history.Record(rows, next);
        rows = next;
    }
    EXPECT_EQ(history.UndoSteps(), TTableHistory::Depth);
}

TEST_F(ProgramEditorEditsTest, UnsavedFollowsTheProgramNotTheResultRows) {
    TTableHistory history;
    // An empty table that was never saved has nothing to lose, so it does not count as unsaved.
    EXPECT_FALSE(history.Unsaved({}));
    TEditorRows rows = Program();
    EXPECT_TRUE(history.Unsaved(rows));
    history.MarkSaved(rows);
    EXPECT_FALSE(history.Unsaved(rows));
    rows.push_back({"", "Write program: Ok", "", "", ""});
    EXPECT_FALSE(history.Unsaved(rows)) << "a result row is no part of the file";
    // Marking a command as deleted changes the program that would be written, unlike the result
    // row above.
    rows[1].Number = "del";
    EXPECT_TRUE(history.Unsaved(rows));
    history.MarkUnsaved();
    EXPECT_TRUE(history.Unsaved(rows));
    EXPECT_EQ(UnsavedCaption("List 0", true), "List 0 *");
    EXPECT_EQ(UnsavedCaption("List 0", false), "List 0");
}

TEST_F(ProgramEditorEditsTest, DeleteMarksTheSelectedCommandRows) {
    TEditorRows rows = Program();
    // The result row shifts the commands after it, so a position in the table and a command number
    // are no longer the same.
    rows.insert(rows.begin() + 1, {"", "Write: Ok", "", "", ""});
    // The set holds table positions, not command numbers: 0 is MOVE_F and 1 is the result row.
    const TEditorRows marked = MarkRowsDeleted(rows, {0, 1});
    EXPECT_EQ(marked[0].Number, "del");
    EXPECT_EQ(marked[1].Number, "") << "a result row stays one";
    // The numbers close up over the deleted row: SET_WAIT goes from 1 to 0 and END from 2 to 1.
    EXPECT_EQ(marked[2].Number, "0");
    EXPECT_EQ(marked[3].Number, "1");
}

TEST_F(ProgramEditorEditsTest, TheSelectionMovesUpAndDownAsAWhole) {
    const TEditorRows rows = Program();
    // The last argument is true for up. Moving rows 0 and 1 down by one brings END from below the
    // block to the top.
    const TMovedRows down = MoveSelectedRows(rows, {0, 1}, false);
    EXPECT_EQ(down.Rows[0].Code, "END");
    EXPECT_EQ(down.Rows[1].Code, "MOVE_F");
    EXPECT_EQ(down.Rows[2].Code, "SET_WAIT");
    EXPECT_EQ(down.Rows[0].Number, "0") << "renumbered";
    EXPECT_EQ(down.Selected, (std::set<int>{1, 2}));
    // The selection now touches the end of the table, so nothing moves; the rows of the block are
    // not shuffled among themselves.
    const TMovedRows stuck = MoveSelectedRows(down.Rows, down.Selected, false);
    EXPECT_EQ(stuck.Rows, down.Rows) << "the last row goes no further";
    const TMovedRows up = MoveSelectedRows(down.Rows, down.Selected, true);
    EXPECT_EQ(up.Rows, rows);
    EXPECT_EQ(up.Selected, (std::set<int>{0, 1}));
}

TEST_F(ProgramEditorEditsTest, CopiedRowsParseBackAsTheSameCommands) {
    TEditorRows rows = Program();
    rows[1].Number = "del";
    // The row marked "del" no longer counts, so END takes the number 1.
    RenumberEditorRows(rows);
    const std::string text = ClipboardText(rows, {0, 1, 2});
    EXPECT_EQ(text,
              ProgramCommandLine("MOVE_F", "2400") + "\n" + ProgramCommandLine("END", "0") + "\n")
        << "lines of the program file, without the row marked del";
    const TNumberedProgram parsed = ParseClipboardText(text);
    EXPECT_TRUE(parsed.Skipped.empty());
    ASSERT_EQ(parsed.Commands.size(), 2U);
    EXPECT_EQ(parsed.Commands[0].Command.TextCode, "MOVE_F");
    EXPECT_EQ(parsed.Commands[0].Command.ParamText, "2400");

    // The arrow between command and parameter may be left out, so both ways of writing a line are
    // accepted here.
    const TNumberedProgram windows = ParseClipboardText("MOVE_F -> 5\r\nSET_WAIT 7\r\n");
    EXPECT_EQ(windows.Commands.size(), 2U) << "CR LF from a text editor";
    const TNumberedProgram bad = ParseClipboardText("MOVE_F -> 5\nNO_SUCH -> 1\nEND -> 0");
    ASSERT_EQ(bad.Skipped.size(), 1U);
    EXPECT_EQ(bad.Skipped[0].Line, 2);
}

TEST_F(ProgramEditorEditsTest, PastedRowsGoBeforeTheRowChosenAndAreNumbered) {
    const TEditorRows rows = Program();
    // The pasted row brings the number 0, but the result is numbered anew: it becomes 1 and END
    // moves from 2 to 3.
    const TMovedRows inserted = InsertRows(rows, 1, {Command("0", "HARD_HI_Z", "0")});
    ASSERT_EQ(inserted.Rows.size(), 4U);
    EXPECT_EQ(inserted.Rows[1].Code, "HARD_HI_Z");
    EXPECT_EQ(inserted.Rows[3].Number, "3");
    EXPECT_EQ(inserted.Selected, (std::set<int>{1}));
    // With -1 for no chosen row the new rows go to the end.
    EXPECT_EQ(InsertRows(rows, -1, {Command("0", "END", "0")}).Rows.back().Number, "3");
    // Removing the pasted row numbers the rest again, which is why the result equals the table
    // before the paste.
    EXPECT_EQ(RemoveRows(inserted.Rows, {1}), rows);
}

TEST_F(ProgramEditorEditsTest, VerifyCountsTheMatchesAndNamesTheDifferences) {
    TEditorRows rows = Program();
    // Puts a result row among the commands so that the checks below can tell a table position from
    // a command number.
    rows.insert(rows.begin() + 1, {"", "Write: Ok", "", "", ""});
    std::vector<std::uint32_t> words = Words(rows);
    ASSERT_EQ(words.size(), 3U);
    const TVerifyResult same = VerifyProgram(ProgramRowsOf(rows), words, Lang);
    EXPECT_TRUE(same.Matches());
    EXPECT_EQ(same.Matching, 3U);
    EXPECT_EQ(VerifyResultText(same, Lang), "verified: 3 commands match");

    // Stands for a controller whose second command has 101 where the table has 100.
    const std::vector<std::uint32_t> changed =
        Words({Command("0", "MOVE_F", "2400"), Command("1", "SET_WAIT", "101"),
               Command("2", "END", "0")});
    const TVerifyResult differs = VerifyProgram(ProgramRowsOf(rows), changed, Lang);
    EXPECT_FALSE(differs.Matches());
    EXPECT_EQ(differs.Matching, 2U);
    ASSERT_EQ(differs.Differences.size(), 1U);
    EXPECT_EQ(differs.Differences[0].TableRow, 2) << "the table's row, past the result row";
    // The result row sits at position 1, so SET_WAIT is command 1 but table row 2. The message
    // names the command number.
    EXPECT_EQ(differs.Differences[0].Index, 1);
    EXPECT_EQ(differs.Differences[0].Table, "SET_WAIT 100");
    EXPECT_EQ(differs.Differences[0].Controller, "SET_WAIT 101");
    EXPECT_EQ(VerifyResultText(differs, Lang),
              "differs: line 1: table SET_WAIT 100, controller SET_WAIT 101");

    // Without the word of END the controller holds two commands. The missing one counts as a
    // difference, with an empty text on the controller's side.
    words.pop_back();
    const TVerifyResult shorter = VerifyProgram(ProgramRowsOf(rows), words, Lang);
    ASSERT_EQ(shorter.Differences.size(), 1U);
    EXPECT_EQ(shorter.Differences[0].Controller, "");
    EXPECT_EQ(VerifyWords(words, Words(rows)).Differences.size(), 1U);
}

TEST_F(ProgramEditorEditsTest, KeptTabsRoundTripAndADamagedFileGivesWhatCouldBeRead) {
    TKeptTabs tabs;
    tabs.Memory = 2;
    tabs.Active = 1;
    tabs.Tabs.push_back({0, false, "/tmp/a b.txt", Program()});
    TEditorRows odd = Program();
    // The file holds one row per line with tabs between the cells, so a tab, a backslash or a line
    // break inside a cell must be escaped to come back unchanged.
    odd[0].Command = "tab\there\\and\nline";
    tabs.Tabs.push_back({3, true, "", odd});
    const std::vector<std::string> lines = KeptTabsLines(tabs);
    std::string damage;
    // Parsing also sets the damage text, which is empty when every line could be read.
    EXPECT_EQ(ParseKeptTabs(lines, damage), tabs);
    EXPECT_EQ(damage, "");

    std::vector<std::string> cut = lines;
    // The last two lines are the end mark of the second tab and its last row, so that tab comes
    // back one row short.
    cut.resize(cut.size() - 2);
    const TKeptTabs partial = ParseKeptTabs(cut, damage);
    EXPECT_EQ(damage, "the last tab is cut short");
    ASSERT_EQ(partial.Tabs.size(), 2U) << "the cut tab keeps the rows it has";
    EXPECT_EQ(partial.Tabs[1].Rows.size(), odd.size() - 1);

    std::vector<std::string> broken = lines;
    // Three header lines and the line of the first tab come before the rows, so index 5 is the
    // second row of the first tab.
    broken[5] = "row\tbad";
    ParseKeptTabs(broken, damage);
    EXPECT_NE(damage, "");
    // Even without a single usable line the result is a valid value with no tabs, and the damage
    // text tells it from an empty file.
    EXPECT_EQ(ParseKeptTabs({"garbage"}, damage).Tabs.size(), 0U);
    EXPECT_NE(damage, "");
}

TEST_F(ProgramEditorEditsTest, ADamagedLineCostsOnlyItself) {
    TKeptTabs tabs;
    // The parameter is 100 x the tab + the row, so no two rows are alike and a row that lands in
    // the wrong tab would show.
    for (int number = 0; number < 3; ++number) {
        TEditorRows rows;
        for (int i = 0; i < 10; ++i)
            rows.push_back(Command(std::to_string(i), "MOVE_F", std::to_string(number * 100 + i)));
        tabs.Tabs.push_back({number, false, "", rows});
    }
    const std::vector<std::string> lines = KeptTabsLines(tabs);
    // header, memory, active; then per tab its line, 10 rows and its end.
    const std::size_t secondTab = 3 + 12;
    struct Case {
        const char* name;
        std::size_t line; // from 0
        const char* text;
        std::vector<std::size_t> rows; // per tab read back
        const char* damage;
    };
    const Case cases[] = {
        {"a row of tab 2 cut", secondTab + 4, "row\t3", {10, 9, 10}, "line 20 damaged"},
        {"a bad escape",
         secondTab + 1,
         "row\t0\tMOVE_F\t\\q\t1\tMOVE_F",
         {10, 9, 10},
         "line 17 damaged"},
        {"tab 2's line damaged", secondTab, "tab\tx\t0\t", {10, 10}, "line 16 damaged"},
        {"tab 2's end lost", secondTab + 11, "", {10, 10, 10}, "line 28 damaged"},
        {"a stray line", 2, "what", {10, 10, 10}, "line 3 damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> damaged = lines;
        damaged[c.line] = c.text;
        std::string damage;
        const TKeptTabs read = ParseKeptTabs(damaged, damage);
        EXPECT_EQ(damage, c.damage);
        std::vector<std::size_t> rows;
        for (const TKeptTab& tab : read.Tabs)
            rows.push_back(tab.Rows.size());
        EXPECT_EQ(rows, c.rows);
        ASSERT_FALSE(read.Tabs.empty());
        // The very last row must survive in each case, which shows that reading picks up again
        // after the damage.
        EXPECT_EQ(read.Tabs.back().Rows.back(), tabs.Tabs.back().Rows.back());
    }

    // Beyond the bounds: the rows past four memories' worth, the tabs past the last.
    TKeptTabs many;
    TEditorRows rows(KeptTabMostRows + 2, Command("0", "END", "0"));
    many.Tabs.push_back({0, false, "", rows});
    // Fills up to one tab more than the limit with copies of a three-row tab, which takes five
    // lines each: its opening line, three rows and its end.
    many.Tabs.resize(KeptTabsMostTabs + 1, {1, false, "", Program()});
    std::string damage;
    const TKeptTabs read = ParseKeptTabs(KeptTabsLines(many), damage);
    EXPECT_EQ(read.Tabs.size(), KeptTabsMostTabs);
    EXPECT_EQ(read.Tabs.front().Rows.size(), KeptTabMostRows);
    // The two rows too many of the first tab, the tab line of the one too many.
    const std::size_t firstRowTooMany = 4 + KeptTabMostRows + 1;
    // From the first row too many, 2 rows and the end line lead to the second tab, and each
    // further tab adds 5 lines. Only the opening line of the refused tab is reported, not its
    // rows.
    const std::size_t tabTooMany = firstRowTooMany + 2 + 1 + (KeptTabsMostTabs - 1) * 5;
    EXPECT_EQ(damage, "lines " + std::to_string(firstRowTooMany) + ", " +
                          std::to_string(firstRowTooMany + 1) + ", " + std::to_string(tabTooMany) +
                          " damaged");
}

TEST_F(ProgramEditorEditsTest, AKeptTabsFileNotReadWholeIsKeptBesideItself) {
    // The process id in the folder name keeps test runs at the same time from touching each
    // other's files.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kept-tabs-copy-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / KeptTabsFileName;
    TKeptTabs tabs;
    tabs.Tabs.push_back({0, true, "", Program()});
    tabs.Tabs.push_back({1, false, "", Program()});
    std::vector<std::string> lines = KeptTabsLines(tabs);
    // Index 4 is the first row of the first tab, so both tabs are still read and only that row is
    // lost.
    lines[4] = "row\tdamaged";
    // The result is an error, so false means that the file was written.
    ASSERT_FALSE(WriteFileAtomically(file, EncodeTextFile(lines, TFileEncoding::Utf8)));

    std::string damage;
    auto read = ReadKeptTabs(file, damage);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Tabs.size(), 2U);
    const std::string kept = "; kept as " + (folder / "editor-tabs-").string();
    ASSERT_NE(damage.find(kept), std::string::npos) << damage;
    // Skips the 10 characters of "; kept as "; the path of the copy runs from there to the end of
    // the text.
    const std::filesystem::path copy = damage.substr(damage.find(kept) + 10);
    // The copy may be another name for the same file or a file of its own, and in the second case
    // the sizes must agree.
    EXPECT_TRUE(std::filesystem::equivalent(copy, file) ||
                std::filesystem::file_size(copy) == std::filesystem::file_size(file));

    // 2 GB of holes: refused by their size at once, and kept.
    std::filesystem::resize_file(file, std::uintmax_t{2} << 30);
    const auto started = std::chrono::steady_clock::now();
    read = ReadKeptTabs(file, damage);
    // The time limit shows that the size is checked before the content is read.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->Tabs.empty());
    EXPECT_TRUE(damage.starts_with("too large (more than " + std::to_string(KeptTabsMostBytes)))
        << damage;
    EXPECT_NE(damage.find("; kept as "), std::string::npos) << damage;
    std::filesystem::remove_all(folder);
}

TEST_F(ProgramEditorEditsTest, KeptTabsAreWrittenAndReadBackFromTheirFile) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kept-tabs-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / KeptTabsFileName;
    std::string damage;
    // A missing file gives an empty optional, while a damaged one below gives a value without tabs
    // and a damage text. Callers can so tell a first start from a loss.
    EXPECT_FALSE(ReadKeptTabs(file, damage)) << "no file, nothing";
    TKeptTabs tabs;
    tabs.Tabs.push_back({0, true, "", Program()});
    ASSERT_FALSE(WriteKeptTabs(file, tabs));
    EXPECT_EQ(ReadKeptTabs(file, damage), tabs);
    {
        // The inner block closes the stream, so the bytes are in the file before it is read again.
        std::ofstream out(file, std::ios::binary);
        out << "\xff\xfe\x00garbage";
    }
    const auto damaged = ReadKeptTabs(file, damage);
    ASSERT_TRUE(damaged);
    EXPECT_TRUE(damaged->Tabs.empty());
    EXPECT_NE(damage, "");
    std::filesystem::remove_all(folder);
}

} // namespace
