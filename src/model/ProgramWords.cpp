/*
 * Translates program rows between table cells and 32-bit command words. AddCmdToArray looks the
 * text code up in the catalogue, parses the data under that command's rule and appends the
 * composed word; ProgramRowsToWords applies it to a whole table, and DecodeReadCommand goes the
 * other way from four bytes. The catalogue index is itself the command code, so the order of its
 * rows matters.
 */
#include "model/ProgramWords.h"

#include "base/Lang.h"
#include "base/TextNumbers.h"
#include "protocol/CommandCatalogue.h"
#include "protocol/CommandData.h"
#include "protocol/CommandWord.h"

std::optional<std::string> AddCmdToArray(std::string_view CMDCode, std::string_view CMDData,
                                         std::uint8_t action, std::uint8_t rezerv, int TNum,
                                         std::vector<std::uint32_t>& words, const TLang& lang) {
    // The last catalogue row with the text code; the program-write rows and
    // an unknown code are no command of the controller.
    std::size_t command = ArrayOfCMDRec.size();
    for (std::size_t row = 0; row < ArrayOfCMDRec.size(); ++row)
        if (ArrayOfCMDRec[row].TextCode == CMDCode)
            command = row;
    // One test covers both cases: an unmatched text leaves the index at the table's size, past the
    // last command.
    if (command >= CommandCount)
        return std::to_string(TNum) + ": " + lang.GetLangAddF(TextWrongCommand) + ": " +
               std::string(CMDCode);
    const auto code = static_cast<std::uint8_t>(command);

    const TDataText data = ParseCommandData(code, CMDData);
    if (data.Fault)
        return std::to_string(TNum) + ": " + lang.GetLangAddF(TextWrongCommandData) + ": " +
               std::string(CMDCode) + " " + lang.GetLangAddF(TextData) + ": " +
               std::string(CMDData) + ": " + DataFaultText(code, *data.Fault, lang);

    words.push_back(ComposeCommandWord(code, CommandDataField(data.Value), action, rezerv));
    return std::nullopt;
}

TProgramWords ProgramRowsToWords(const std::vector<TProgramCommandRow>& rows, const TLang& lang) {
    TProgramWords program;
    for (const TProgramCommandRow& row : rows)
        if (auto message =
                AddCmdToArray(row.TextCode, row.Param, 0, 0, row.Number, program.Words, lang))
            program.Messages.push_back(std::move(*message));
    if (!program.Messages.empty())
        program.Words.clear();
    return program;
}

TReadCommandRow DecodeReadCommand(const std::array<std::uint8_t, 4>& R) {
    // The casts keep the shifts unsigned; a top byte of 0x80 or more shifted left by 24 as int
    // would reach the sign bit. Bytes 1, 2, 0, 0 give 513.
    const std::uint32_t word = R[0] | (static_cast<std::uint32_t>(R[1]) << 8) |
                               (static_cast<std::uint32_t>(R[2]) << 16) |
                               (static_cast<std::uint32_t>(R[3]) << 24);
    TReadCommandRow row;
    row.Command = static_cast<std::uint8_t>((word >> SH_ZOLT_CMD_Command) & 0x3F);
    // No mask follows, so the data is the whole upper part of the word.
    row.Data = word >> SH_ZOLT_CMD_Data;
    row.Text = ArrayOfCMDRec[row.Command].Text;
    row.Param = std::to_string(CommandDataValue(row.Command, row.Data));
    row.TextCode = ArrayOfCMDRec[row.Command].TextCode;
    return row;
}
