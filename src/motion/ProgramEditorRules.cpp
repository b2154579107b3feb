/*
 * Turns the cells of the program table into what the other parts work with, and requests' outcomes
 * into text for the operator. Toggling and renumbering keep the number cells in order; the command
 * rows, picked by IsCommandRow, then go on to word building or the preview, and words read back
 * become rows again. Result rows are built in two halves, an operation name and an answer, which
 * ResultRow joins. The functions keep no state, so the caller holds the rows and counters between
 * calls.
 */
#include "motion/ProgramEditorRules.h"

#include "base/BitsAndDigits.h"
#include "base/Lang.h"
#include "base/TextNumbers.h"
#include "protocol/CommandCatalogue.h"
#include "protocol/LanCommand.h"

std::string ToggledNumberCell(const std::string& cell) {
    if (cell == DeletedMark)
        return "0";
    // An empty cell must stay empty: were it marked "del", the next click would make it "0" and so
    // a command row.
    if (cell.empty())
        return cell;
    return std::string(DeletedMark);
}

// Run this after ToggledNumberCell, whose "0" is a placeholder that may repeat another row's
// number. The cells "0", "del", "", "0" become "0", "del", "", "1", and 2 is returned.
int RenumberCommandRows(std::vector<std::string>& numberCells) {
    int counter = 0;
    for (std::string& cell : numberCells)
        if (!cell.empty() && cell != DeletedMark)
            cell = std::to_string(counter++);
    return counter;
}

// The size test keeps std::stoi in range: nine characters give at most 999999999, which fits a
// 32-bit int, while a longer number could overflow and throw.
std::vector<TProgramCommandRow> ProgramCommandRows(const std::vector<TProgramRow>& rows) {
    std::vector<TProgramCommandRow> commands;
    for (const TProgramRow& row : rows) {
        if (!IsCommandRow(row))
            continue;
        // The editor writes the numbers itself; anything else counts as -1.
        const int number =
            StringContainInteger(row.Number) && row.Number.size() < 10 ? std::stoi(row.Number) : -1;
        commands.push_back({number, row.TextCode, row.Param});
    }
    return commands;
}

std::variant<TCommandRowCells, TDataFault> EditorCommandRowCells(const TComposedCommand& command,
                                                                 std::optional<std::int32_t> scale,
                                                                 char decimalSeparator) {
    // The field stays one in the operator's units, taken by the scale 1.
    return CommandRowCells(command, scale.value_or(1), decimalSeparator);
}

// The counter is a copy, so the caller has to advance its own by words.size() before it appends
// more rows.
std::vector<TReadBackRow> ReadBackRows(const std::vector<std::uint32_t>& words, int counter) {
    std::vector<TReadBackRow> rows;
    for (const std::uint32_t word : words) {
        // The lowest byte goes first: 0x04030201 is decoded from the bytes 1, 2, 3, 4. WordText in
        // ProgramVerify.cpp splits words the same way, and the two must agree.
        const TReadCommandRow read = DecodeReadCommand(
            {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
             static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 24)});
        rows.push_back(
            {std::to_string(counter++), {read.Text, "", read.Param, read.TextCode, read.Data}});
    }
    return rows;
}

namespace {

// An empty result means that the operation has no name here, which EditorResultRow uses to leave
// the row out. The command is looked at for the frame type CODE_CMD_POWERSTEP01; for a memory
// write the type alone tells the operation.
std::string OperationText(std::uint8_t LastSendCMD, std::uint8_t command, const TLang& lang) {
    if (LastSendCMD == CODE_CMD_POWERSTEP01) {
        switch (command) {
        case CMD_PowerSTEP01_GET_STATUS_AND_CLR:
            return "GET_STATUS_AND_CLR";
        case CMD_PowerSTEP01_HARD_HI_Z:
            return lang.GetLangAddF(TextDeenergizeMotor);
        case CMD_PowerSTEP01_START_PROGRAM_MEM0:
        case CMD_PowerSTEP01_START_PROGRAM_MEM1:
        case CMD_PowerSTEP01_START_PROGRAM_MEM2:
        case CMD_PowerSTEP01_START_PROGRAM_MEM3:
            // The subtraction needs the four start codes to be consecutive and in the order of
            // TextStartProgram: the code two above MEM0 takes entry 2.
            return lang.GetLangAddF(TextStartProgram[command - CMD_PowerSTEP01_START_PROGRAM_MEM0]);
        case CMD_PowerSTEP01_STOP_PROGRAM_MEM:
            return lang.GetLangAddF(TextStopProgram);
        default:
            return {};
        }
    }
    // The four write types are taken as a run from MEM0, both ends included, so the index stays
    // within 0 to 3.
    if (LastSendCMD >= CODE_CMD_POWERSTEP01_W_MEM0 &&
        LastSendCMD <= CODE_CMD_POWERSTEP01_W_MEM0 + 3)
        return lang.GetLangAddF(TextWriteProgram[LastSendCMD - CODE_CMD_POWERSTEP01_W_MEM0]);
    return {};
}

std::string AnswerText(std::uint8_t er_or_C) {
    switch (er_or_C) {
    case OK:
    case END_PROGRAMS:
        return "Ok";
    case ERROR_NO_COMMAND:
        return "Error _NO_COMMAND";
    case ERROR_RANGE:
        return "Error _RANGE";
    case ERROR_PROGRAMS:
        return "Error _PROGRAMS";
    case NO_NEXT:
        return "Error _NEXT";
    // A code not listed gives no text, and the row then ends after its ": ".
    default:
        return {};
    }
}

// Code is the operation's text code when the catalogue has one.
TResultRowCells ResultRow(const std::string& operation, const std::string& answer) {
    // The lookup goes by the operation's shown text, so a text that differs from the catalogue's
    // leaves the Code cell empty.
    std::string code = GetCommandTextCode(std::string_view(operation));
    if (code == "unknown command")
        code.clear();
    return {operation + ": " + answer, code};
}

} // namespace

TResultRowCells ProgramResultRowCells(std::uint8_t er_or_C, std::uint8_t LastSendCMD,
                                      std::uint8_t LastSendPowerstepCommand, const TLang& lang) {
    return ResultRow(OperationText(LastSendCMD, LastSendPowerstepCommand, lang),
                     AnswerText(er_or_C));
}

// The order of the tests matters: a request that ended without a code gets its row whatever
// ShowsResult says, and past that test outcome.Code can be dereferenced.
std::optional<TResultRowCells> EditorResultRow(const TRequestOutcome& outcome, const TLang& lang) {
    const std::string operation = OperationText(outcome.RequestType, outcome.Command, lang);
    if (operation.empty())
        return std::nullopt;
    if (!outcome.Code)
        return ResultRow(operation, UnansweredText(outcome, lang));
    if (!outcome.ShowsResult)
        return std::nullopt;
    return ProgramResultRowCells(*outcome.Code, outcome.RequestType, outcome.Command, lang);
}

std::string SkippedLinesMessage(const std::vector<TSkippedProgramLine>& skipped,
                                const TLang& lang) {
    if (skipped.empty())
        return {};
    std::string message =
        lang.GetLangAddF(TextLinesSkipped) + ": " + std::to_string(skipped.size());
    // The count above covers all skipped lines, while the list stops at SkippedLinesShown. With 7
    // skipped the message says 7, lists 5 and ends in "..."; with exactly 5 there are no dots.
    for (std::size_t i = 0; i < skipped.size() && i < SkippedLinesShown; ++i) {
        const TSkippedProgramLine& line = skipped[i];
        message += "\n" + lang.GetLangAddF(TextLine) + " " + std::to_string(line.Line) + " (" +
                   SkippedLineReason(line, lang) + "): " + line.Text;
    }
    if (skipped.size() > SkippedLinesShown)
        message += "\n...";
    return message;
}

std::string ProgramTooLongMessage(std::size_t commands, std::size_t most, const TLang& lang) {
    return std::to_string(commands) + ": " + lang.GetLangAddF(TextProgramTooLong) + ": " +
           std::to_string(most);
}

// Both vectors grow together, so entry k of TableRows belongs to entry k of Rows. For number cells
// "0", "del", "1" TableRows is 0, 2, and a stop at preview row 1 marks table row 2.
TPreviewTableRows PreviewRowsOfTable(const std::vector<TProgramRow>& rows) {
    TPreviewTableRows preview;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!IsCommandRow(rows[i]))
            continue;
        preview.Rows.push_back({rows[i].TextCode, rows[i].Param});
        preview.TableRows.push_back(static_cast<int>(i));
    }
    return preview;
}

std::string TargetName(const std::string& alias, int row) {
    return alias.empty() ? "#" + std::to_string(row) : alias;
}

std::string TargetResultText(const std::string& alias, int row, const std::string& answer) {
    return TargetName(alias, row) + ": " + answer;
}

TResultRowCells TargetResultRow(const std::string& alias, int row, const TRequestOutcome& outcome,
                                const TLang& lang) {
    // OK merely stands in for a missing code so that the Code cell can still be worked out; the
    // Command text made with it is dropped below in favour of UnansweredText.
    const TResultRowCells write = ProgramResultRowCells(outcome.Code.value_or(OK),
                                                        outcome.RequestType, outcome.Command, lang);
    return {TargetResultText(alias, row,
                             outcome.Code ? write.Command : UnansweredText(outcome, lang)),
            write.Code};
}
