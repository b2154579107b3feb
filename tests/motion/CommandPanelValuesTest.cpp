/*
 * Checks how a panel's field values become key and value pairs for one window, and how lines of
 * the form <key>=value are read back. The window picks the key prefix, DC_ or LP_. Reading changes
 * a values object in place, so a line that is not taken leaves the field as it was.
 */
#include "motion/CommandPanelValues.h"

#include <gtest/gtest.h>

namespace {

TEST(CommandPanelValuesTest, DirectControlWritesFifteenKeysInOrder) {
    TCommandPanelValues values;
    values.EditMoveSteps = "12";
    // A radio pair is stored as a number: false becomes 1, as DC_Move_Inc_Abs, DC_Direction and
    // DC_PhasePower show below.
    values.RBtnInc = false;
    values.RBtnForward = false;
    values.rBtnPhasesEnergized = false;
    const auto saved = SavedPanelParameters(TPanelWindow::DirectControl, values);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"DC_MinSpeed", "100"},     {"DC_MaxSpeed", "15600"}, {"DC_FullSpeed", "15600"},
        {"DC_Accel", "59000"},      {"DC_Decel", "59000"},    {"DC_PermMSpeed", "10000"},
        {"DC_Move", "12"},          {"DC_Move_Inc_Abs", "1"}, {"DC_ShortestWay", "4194303"},
        {"DC_Pause", "4194303"},    {"DC_Direction", "1"},    {"DC_SearchSpeed", "15600"},
        {"DC_MoveTillSignal", "1"}, {"DC_WaitSignal", "0"},   {"DC_PhasePower", "1"},
    };
    EXPECT_EQ(saved, expected);
    EXPECT_EQ(SavedPanelParameters(TPanelWindow::ProgramEditor, values).size(), 21U);
}

TEST(CommandPanelValuesTest, ReadingTakesNumbersAndKnownRadioValuesOnly) {
    const std::vector<std::string> lines = {
        "<LP_Accel>=1",      "Program Settings:",   "<LP_Decel>=123",    "<LP_Move>=-5",
        "<LP_Direction>=1",  "<LP_Move_Inc_Abs>=2", "<LP_PhasePower>=0", "<LP_IfSignalCond>=1",
        "<LP_CycleTimes>=7", "<DC_MinSpeed>=9"};
    TCommandPanelValues values;
    // Starts as false so that the 0 of LP_PhasePower has to turn it to true.
    values.rBtnPhasesEnergized = false;
    ReadSavedPanelParameters(TPanelWindow::ProgramEditor, lines, values);
    TCommandPanelValues expected;
    expected.EditDecel = "123";
    expected.RBtnForward = false;
    expected.rBtnPhasesEnergized = true;
    expected.ChbxGoToCommandInput = true;
    expected.EditLoopTimesNum = "7";
    EXPECT_EQ(values, expected) << "line 1, other windows' keys and non-numbers are not taken";

    TCommandPanelValues dc;
    ReadSavedPanelParameters(TPanelWindow::DirectControl,
                             {"h", "<DC_MinSpeed>=9", "<LP_MinSpeed>=8", "<DC_Move_Inc_Abs>=1"},
                             dc);
    EXPECT_EQ(dc.EditSpeedLimitMin, "9");
    EXPECT_FALSE(dc.RBtnInc);
}

TEST(CommandPanelValuesTest, WhatIsWrittenReadsBack) {
    TCommandPanelValues values;
    values.EditExtProgNum = "3";
    values.RBtnInc = false;
    values.ChbxGoToCommandInput = true;
    std::vector<std::string> lines{"Program Settings:"};
    for (const auto& [key, value] : SavedPanelParameters(TPanelWindow::ProgramEditor, values))
        lines.push_back("<" + key + ">=" + value);
    TCommandPanelValues back;
    ReadSavedPanelParameters(TPanelWindow::ProgramEditor, lines, back);
    EXPECT_EQ(back, values);
}

} // namespace
