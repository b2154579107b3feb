/*
 * Builds the shared table ArrayOfCMDRec from a compile-time Catalogue and answers look-ups between
 * command codes, text codes and descriptions. FillCommandsArray has to run before the look-ups
 * mean anything, and again when the language changes, because the descriptions are copied out of
 * the TLang it is given. The look-ups by text, and the one from code to text code, share a linear
 * scan in which the last match wins. GetCommandText for a code indexes the table directly instead,
 * which works only because row i holds code i; a static_assert keeps that true for Catalogue.
 */
#include "protocol/CommandCatalogue.h"

#include "base/Lang.h"

#include <algorithm>
#include <optional>

// Until FillCommandsArray has run, the rows hold the defaults: code END and empty texts.
// GetCommandText for a valid code then returns an empty string, not "unknown command".
std::array<TCMD_POWERSTEP01_Rec, CommandCatalogueSize> ArrayOfCMDRec;
int TheLongestCmdTextCode = 0;

namespace {

// A row's description: an index into the general language table, or a fixed text when the
// index is negative.
struct TCatalogueEntry {
    // The index in ArrayOfCMDRec, which differs from the index in Catalogue behind the gap:
    // Catalogue[61] describes row 62.
    std::size_t Row;
    TCOMMANDS_CMD_Type Code;
    std::string_view TextCode;
    int LangIndex;
    std::string_view FixedText;
};

// Equals CommandCount, the first row after the commands. A further command would need this row, so
// the gap and the W_MEM rows would have to move with it.
constexpr std::size_t EmptyRow = 61;

// 65 entries for 66 rows, since row 61 has none. The W_MEM entries carry code END because they
// have no command code of their own; only their text code tells them apart.
constexpr std::array<TCatalogueEntry, 65> Catalogue{{
    {0, CMD_PowerSTEP01_END, "END", 202, {}},
    {1, CMD_PowerSTEP01_GET_SPEED, "GET_SPEED", 203, {}},
    {2, CMD_PowerSTEP01_STATUS_IN_EVENT, "STATUS_IN_EVENT", 204, {}},
    {3, CMD_PowerSTEP01_SET_MODE, "SET_MODE", 205, {}},
    {4, CMD_PowerSTEP01_GET_MODE, "GET_MODE", 206, {}},
    {5, CMD_PowerSTEP01_SET_MIN_SPEED, "SET_MIN_SPEED", 207, {}},
    {6, CMD_PowerSTEP01_SET_MAX_SPEED, "SET_MAX_SPEED", 208, {}},
    {7, CMD_PowerSTEP01_SET_ACC, "SET_ACC", 209, {}},
    {8, CMD_PowerSTEP01_SET_DEC, "SET_DEC", 254, {}},
    {9, CMD_PowerSTEP01_SET_FS_SPEED, "SET_FS_SPEED", 210, {}},
    {10, CMD_PowerSTEP01_SET_MASK_EVENT, "SET_MASK_EVENT", 211, {}},
    {11, CMD_PowerSTEP01_GET_ABS_POS, "GET_ABS_POS", 212, {}},
    {12, CMD_PowerSTEP01_GET_EL_POS, "GET_EL_POS", 213, {}},
    {13, CMD_PowerSTEP01_GET_STATUS_AND_CLR, "GET_STATUS_AND_CLR", 214, {}},
    {14, CMD_PowerSTEP01_RUN_F, "RUN_F", 215, {}},
    {15, CMD_PowerSTEP01_RUN_R, "RUN_R", 255, {}},
    {16, CMD_PowerSTEP01_MOVE_F, "MOVE_F", 216, {}},
    {17, CMD_PowerSTEP01_MOVE_R, "MOVE_R", 217, {}},
    {18, CMD_PowerSTEP01_GO_TO_F, "GO_TO_F", 218, {}},
    {19, CMD_PowerSTEP01_GO_TO_R, "GO_TO_R", 219, {}},
    {20, CMD_PowerSTEP01_GO_UNTIL_F, "GO_UNTIL_F", 220, {}},
    {21, CMD_PowerSTEP01_GO_UNTIL_R, "GO_UNTIL_R", 221, {}},
    {22, CMD_PowerSTEP01_SCAN_ZERO_F, "SCAN_ZERO_F", 222, {}},
    {23, CMD_PowerSTEP01_SCAN_ZERO_R, "SCAN_ZERO_R", 223, {}},
    {24, CMD_PowerSTEP01_SCAN_LABEL_F, "SCAN_LABEL_F", 224, {}},
    {25, CMD_PowerSTEP01_SCAN_LABEL_R, "SCAN_LABEL_R", 225, {}},
    {26, CMD_PowerSTEP01_GO_ZERO, "GO_ZERO", 226, {}},
    {27, CMD_PowerSTEP01_GO_LABEL, "GO_LABEL", 227, {}},
    {28, CMD_PowerSTEP01_GO_TO, "GO_TO", 228, {}},
    {29, CMD_PowerSTEP01_RESET_POS, "RESET_POS", 229, {}},
    {30, CMD_PowerSTEP01_RESET_POWERSTEP01, "RESET_POWERSTEP01", 230, {}},
    {31, CMD_PowerSTEP01_SOFT_STOP, "SOFT_STOP", 231, {}},
    {32, CMD_PowerSTEP01_HARD_STOP, "HARD_STOP", 232, {}},
    {33, CMD_PowerSTEP01_SOFT_HI_Z, "SOFT_HI_Z", 233, {}},
    {34, CMD_PowerSTEP01_HARD_HI_Z, "HARD_HI_Z", 234, {}},
    {35, CMD_PowerSTEP01_SET_WAIT, "SET_WAIT", 235, {}},
    {36, CMD_PowerSTEP01_SET_RELE, "SET_RELE", 236, {}},
    {37, CMD_PowerSTEP01_CLR_RELE, "CLR_RELE", 237, {}},
    {38, CMD_PowerSTEP01_GET_RELE, "GET_RELE", 238, {}},
    {39, CMD_PowerSTEP01_WAIT_IN0, "WAIT_IN0", 239, {}},
    {40, CMD_PowerSTEP01_WAIT_IN1, "WAIT_IN1", 240, {}},
    {41, CMD_PowerSTEP01_GOTO_PROGRAM, "GOTO_PROGRAM", 241, {}},
    {42, CMD_PowerSTEP01_GOTO_PROGRAM_IF_IN0, "GOTO_PROGRAM_IF_IN0", 242, {}},
    {43, CMD_PowerSTEP01_GOTO_PROGRAM_IF_IN1, "GOTO_PROGRAM_IF_IN1", 243, {}},
    {44, CMD_PowerSTEP01_LOOP_PROGRAM, "LOOP_PROGRAM", 244, {}},
    {45, CMD_PowerSTEP01_CALL_PROGRAM, "CALL_PROGRAM", 245, {}},
    {46, CMD_PowerSTEP01_RETURN_PROGRAM, "RETURN_PROGRAM", 246, {}},
    {47, CMD_PowerSTEP01_START_PROGRAM_MEM0, "START_PROGRAM_MEM0", 247, {}},
    {48, CMD_PowerSTEP01_START_PROGRAM_MEM1, "START_PROGRAM_MEM1", 248, {}},
    {49, CMD_PowerSTEP01_START_PROGRAM_MEM2, "START_PROGRAM_MEM2", 249, {}},
    {50, CMD_PowerSTEP01_START_PROGRAM_MEM3, "START_PROGRAM_MEM3", 250, {}},
    {51, CMD_PowerSTEP01_STOP_PROGRAM_MEM, "STOP_PROGRAM_MEM", 251, {}},
    {52, CMD_PowerSTEP01_STEP_CLOCK, "STEP_CLOCK", 252, {}},
    {53, CMD_PowerSTEP01_STOP_USB, "STOP_USB", 253, {}},
    {54, CMD_PowerSTEP01_GET_MIN_SPEED, "GET_MIN_SPEED", 280, {}},
    {55, CMD_PowerSTEP01_GET_MAX_SPEED, "GET_MAX_SPEED", 281, {}},
    {56, CMD_PowerSTEP01_GET_STACK, "GET_STACK", -1, "GET_STACK"},
    {57, CMD_PowerSTEP01_GOTO_PROGRAM_IF_ZERO, "GOTO_PROGRAM_IF_ZERO", -1, "GOTO_PROGRAM_IF_ZERO"},
    {58, CMD_PowerSTEP01_GOTO_PROGRAM_IF_IN_ZERO, "GOTO_PROGRAM_IF_IN_ZERO", -1,
     "GOTO_PROGRAM_IF_IN_ZERO"},
    {59, CMD_PowerSTEP01_WAIT_CONTINUE, "WAIT_CONTINUE", -1, "WAIT_CONTINUE"},
    {60, CMD_PowerSTEP01_SET_WAIT_2, "SET_WAIT_2", -1, "SET_WAIT_2"},
    {62, CMD_PowerSTEP01_END, "W_MEM0", 261, {}},
    {63, CMD_PowerSTEP01_END, "W_MEM1", 262, {}},
    {64, CMD_PowerSTEP01_END, "W_MEM2", 263, {}},
    {65, CMD_PowerSTEP01_END, "W_MEM3", 264, {}},
}};

// Evaluated at compile time, so a misplaced entry stops the build instead of shifting descriptions
// at run time.
constexpr bool CatalogueIsConsistent() {
    for (std::size_t i = 0; i < Catalogue.size(); ++i) {
        const TCatalogueEntry& entry = Catalogue[i];
        // Entries 0..60 must name their own index and later ones the index plus one: entry 60
        // gives row 60, entry 61 gives row 62 and entry 64 gives row 65, the last in the table.
        if (entry.Row != (i < EmptyRow ? i : i + 1) || entry.Row >= CommandCatalogueSize)
            return false;
        // GetCommandText(cmd) uses the code as a row index, so a command row whose code differs
        // would show another command's description.
        if (entry.Row < CommandCount && entry.Code != entry.Row)
            return false;
        // Rows behind the gap must keep code 0; any other value could make the scan in
        // GetCommandTextCode(cmd) return a W_MEM text code for a real command.
        if (entry.Row > EmptyRow && entry.Code != CMD_PowerSTEP01_END)
            return false;
    }
    return true;
}
static_assert(CatalogueIsConsistent(), "one row per command, in code order, row 61 left out");

// The last row, from row 0 up, whose field matches; the scan order decides between rows that
// share a text (row 61 and unfilled rows share the empty one).
template <typename Matches> std::optional<std::size_t> LastMatchingRow(Matches matches) {
    std::optional<std::size_t> found;
    // The scan runs on after a hit so that a later row replaces an earlier one. Stopping at the
    // first match would change the result wherever rows share a value, such as two commands with
    // the same description in some language.
    for (std::size_t row = 0; row < ArrayOfCMDRec.size(); ++row)
        if (matches(ArrayOfCMDRec[row]))
            found = row;
    return found;
}

} // namespace

// Assigns the fields in place, so a repeated call overwrites the previous language and leaves row
// 61 at its defaults.
void FillCommandsArray(const TLang& lang) {
    for (const TCatalogueEntry& entry : Catalogue)
        ArrayOfCMDRec[entry.Row].Code = entry.Code;
    for (const TCatalogueEntry& entry : Catalogue)
        ArrayOfCMDRec[entry.Row].TextCode = entry.TextCode;

    // Measured after the text codes are written, and from 0 so that an earlier result has no
    // influence. With this Catalogue the result is 23, the length of GOTO_PROGRAM_IF_IN_ZERO.
    TheLongestCmdTextCode = 0;
    for (const TCMD_POWERSTEP01_Rec& row : ArrayOfCMDRec)
        TheLongestCmdTextCode =
            std::max(TheLongestCmdTextCode, static_cast<int>(row.TextCode.size()));

    // Rows 56..60 have index -1 and so show their fixed text whatever the language is.
    for (const TCatalogueEntry& entry : Catalogue)
        ArrayOfCMDRec[entry.Row].Text =
            entry.LangIndex >= 0 ? lang.GetLangAddF(entry.LangIndex) : std::string(entry.FixedText);
}

std::string GetCommandText(TCOMMANDS_CMD_Type cmd) {
    // Keeps the index inside the command rows: code 62 would otherwise return the description of
    // W_MEM0, and codes from 66 up would read past the array.
    if (cmd >= CommandCount)
        return std::string(UnknownCommandText);
    return ArrayOfCMDRec[cmd].Text;
}

// An empty TextCode matches row 61 and returns its empty description, so it does not count as
// unknown here.
std::string GetCommandText(std::string_view TextCode) {
    const auto row =
        LastMatchingRow([&](const TCMD_POWERSTEP01_Rec& rec) { return rec.TextCode == TextCode; });
    return row ? ArrayOfCMDRec[*row].Text : std::string(UnknownCommandText);
}

// END is answered before the scan, because the last row with code 0 is row 65 and the scan would
// return "W_MEM3".
std::string GetCommandTextCode(TCOMMANDS_CMD_Type cmd) {
    // Rows 61..65 carry code 0 too; code 0 is the END command of row 0.
    if (cmd == CMD_PowerSTEP01_END)
        return ArrayOfCMDRec[0].TextCode;
    const auto row =
        LastMatchingRow([&](const TCMD_POWERSTEP01_Rec& rec) { return rec.Code == cmd; });
    return row ? ArrayOfCMDRec[*row].TextCode : std::string(UnknownCommandText);
}

// Depends on the language last filled in: a description kept from before a change of language may
// no longer be found.
std::string GetCommandTextCode(std::string_view Text) {
    const auto row =
        LastMatchingRow([&](const TCMD_POWERSTEP01_Rec& rec) { return rec.Text == Text; });
    return row ? ArrayOfCMDRec[*row].TextCode : std::string(UnknownCommandText);
}

// The W_MEM text codes also give CMD_PowerSTEP01_END, so a result of 0 can mean END, a
// program-write entry or an unknown text.
TCOMMANDS_CMD_Type GetCommandCode(std::string_view TextCode) {
    const auto row =
        LastMatchingRow([&](const TCMD_POWERSTEP01_Rec& rec) { return rec.TextCode == TextCode; });
    return row ? ArrayOfCMDRec[*row].Code : CMD_PowerSTEP01_END;
}
