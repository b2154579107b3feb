/*
 * Checks the state behind one editor tab: its rows, the undo history, the marks left by a verify
 * and whether there is anything to save. Change is the way in that records a named step;
 * AppendResult and Put alter the rows without one. The second test checks that ShownCell words a
 * command when it is shown, not when the row was made.
 */
#include "motion/ProgramTab.h"

#include "base/Lang.h"
#include "protocol/CommandCatalogue.h"

#include <gtest/gtest.h>

namespace {

class ProgramTabTest : public ::testing::Test {
protected:
    void SetUp() override { Language("EN"); }
    // Lang is global and one test switches it to another language, so English is put back for
    // whatever runs next in the same program.
    void TearDown() override { Language("EN"); }

    static void Language(const char* name) {
        ASSERT_TRUE(Lang.LoadLangFromRes(name));
        FillCommandsArray(Lang);
    }

    // The command text is stored in the language current at the call. Scaled and Param get the
    // same value, as in a row without a scale factor.
    static TEditorRow Command(const std::string& number, const std::string& code,
                              const std::string& param) {
        return {number, GetCommandText(code), param, param, code};
    }
};

TEST_F(ProgramTabTest, AChangeIsANamedStepThatDropsTheVerifyMarksAndCountsTheRows) {
    TProgramTab tab;
    EXPECT_FALSE(tab.History().CanUndo());
    // The row counter counts numbered rows, so it is 1 here: "0" counts and "del" does not.
    tab.Change({Command("0", "MOVE_F", "5"), Command("del", "END", "0")}, "Add");
    EXPECT_EQ(tab.RowCounter(), 1) << "a del row is no command row";
    EXPECT_EQ(tab.History().UndoName(), "Add");
    EXPECT_TRUE(tab.Unsaved());
    tab.MarkVerified(0, "table MOVE_F 5, controller MOVE_F 6");
    tab.AppendResult({"", "differs", "", "", ""});
    EXPECT_EQ(tab.VerifyMarks().size(), 1U) << "a result row keeps them";
    EXPECT_EQ(tab.RowCounter(), 1);
    // Passing the tab its own rows leaves everything as it was, so the marks stay and "Add" is
    // still the step to undo.
    tab.Change(tab.Rows(), "Toggle");
    EXPECT_EQ(tab.VerifyMarks().size(), 1U) << "no change, no step";
    EXPECT_EQ(tab.History().UndoName(), "Add");
    tab.Change({Command("0", "END", "0")}, "Clear");
    EXPECT_TRUE(tab.VerifyMarks().empty());

    // The result row was no step of its own, yet undo brings it back, because the step restores
    // the rows as they stood just before "Clear".
    ASSERT_TRUE(tab.Undo());
    EXPECT_EQ(tab.Rows().size(), 3U) << "back to the rows with the result row";
    EXPECT_EQ(tab.History().RedoName(), "Clear");
    ASSERT_TRUE(tab.Redo());
    EXPECT_EQ(tab.Rows(), (TEditorRows{Command("0", "END", "0")}));
    tab.MarkSaved();
    EXPECT_FALSE(tab.Unsaved());
    tab.Put({});
    EXPECT_TRUE(tab.Unsaved()) << "rows put without a step are still changes to save";
    EXPECT_EQ(tab.History().UndoName(), "Clear");
}

TEST_F(ProgramTabTest, ACommandRowShowsItsCommandInTheLanguageChosenWhenShown) {
    const TEditorRow move = Command("0", "MOVE_F", "5");
    // The result row carries a code as well, so having a code must not be enough to get column 1
    // worded anew.
    const TEditorRow result{"", "W_MEM0: Ok", "", "", "W_MEM0"};
    const std::string english = ShownCell(move, 1);
    Language("ESP");
    EXPECT_NE(ShownCell(move, 1), english);
    EXPECT_EQ(ShownCell(move, 1), GetCommandText("MOVE_F"));
    EXPECT_EQ(ShownCell(result, 1), "W_MEM0: Ok") << "a result row as it was made";
    EXPECT_EQ(ShownCell(move, 0), move.Number);
    EXPECT_EQ(ShownCell(move, 2), move.Scaled);
    EXPECT_EQ(ShownCell(move, 3), move.Param);
    EXPECT_EQ(ShownCell(move, 4), move.Code);
}

} // namespace
