/*
 * Holds the text and decision rules of a panel that sends commands to a controller, as functions
 * without state of their own. A composed command is converted and becomes the cells of its row, or
 * a fault that CommandDataMessage puts into words for the operator. Once a request has ended,
 * OutcomeCellText gives the result cell, passing unanswered requests to UnansweredText and
 * answered ones to ResultCellText.
 */
#include "motion/DirectControlRules.h"

#include "base/Lang.h"
#include "base/TextNumbers.h"
#include "model/ParameterConversion.h"
#include "protocol/CommandCatalogue.h"
#include "protocol/LanCommand.h"

std::variant<TCommandRowCells, TDataFault>
CommandRowCells(const TComposedCommand& command, std::int32_t scale, char decimalSeparator) {
    const auto converted = ConvertCommandParameter(command.Command_Code, command.CMD_Text_Param,
                                                   command.NeedScale, scale, decimalSeparator);
    if (const TDataFault* fault = std::get_if<TDataFault>(&converted))
        return *fault;
    const TCommandParameter& parameter = std::get<TCommandParameter>(converted);
    // Value is shown with its sign, while CMD_Param carries the field as sent, so for a negative
    // position the two are different numbers.
    return TCommandRowCells{GetCommandText(command.Command_Code),
                            ExtCmdParam(command.Command_Code, parameter.CMD_Param,
                                        parameter.CMD_Scaled_Param, decimalSeparator),
                            std::to_string(parameter.Value),
                            GetCommandTextCode(command.Command_Code), parameter.CMD_Param};
}

std::string CommandDataMessage(const TComposedCommand& command, TDataFault fault,
                               std::int32_t scale, const TLang& lang) {
    // A negative FieldText means the command has no field label, so the command's own text names
    // it.
    const std::string field = command.FieldText >= 0 ? lang.GetLangAddF(command.FieldText)
                                                     : GetCommandText(command.Command_Code);
    std::string message = field + ": " + command.CMD_Text_Param + ": " +
                          DataFaultText(command.Command_Code, fault, lang);
    // The range applies to the scaled number, so the scale is added when it makes that differ from
    // the entry; a scale of 1 does not.
    if (command.NeedScale && scale != 1)
        message += " (" + lang.GetLangAddF(TextDataScaled) + " " + std::to_string(scale) + ")";
    return message;
}

bool IsLoggedCommand(TCOMMANDS_CMD_Type command) {
    return command != CMD_PowerSTEP01_STATUS_IN_EVENT && command != CMD_PowerSTEP01_GET_RELE &&
           command != CMD_PowerSTEP01_GET_EL_POS && command != CMD_PowerSTEP01_GET_ABS_POS;
}

std::string ResultCellText(std::uint8_t code) {
    switch (code) {
    case OK:
        return "Ok";
    case ERROR_NO_COMMAND:
    case ERROR_RANGE:
    case ERROR_PROGRAMS:
    case NO_NEXT:
        return "Error";
    case END_PROGRAMS:
        return "end prog";
    case COMMAND_GET_STATUS_IN_EVENT:
        return "IN_EVENT";
    case COMMAND_GET_MODE:
        return "GET_MODE";
    case COMMAND_GET_ABS_POS:
        return "ABS_POS";
    case COMMAND_GET_EL_POS:
        return "EL_POS";
    case COMMAND_GET_SPEED:
        return "GET_SPEED";
    case STATUS_RELE_SET:
        return "RELE_SET";
    case STATUS_RELE_CLR:
        return "RELE_CLR";
    default:
        // Differs from "Error" in case only, so a code not listed here can still be told from a
        // listed failure.
        return "error";
    }
}

std::string UnansweredText(const TRequestOutcome& outcome, const TLang& lang) {
    switch (outcome.End) {
    case TRequestEnd::NotSent:
        return lang.GetLangAddF(TextNotConnected);
    case TRequestEnd::Unusable:
        return lang.GetLangAddF(TextUnusableAnswer) + ": " + outcome.Reason;
    // Any other end, including one added to the enum later, reads as no answer.
    default:
        return lang.GetLangAddF(TextNoAnswer);
    }
}

std::string OutcomeCellText(const TRequestOutcome& outcome, const TLang& lang) {
    if (!outcome.Code)
        return UnansweredText(outcome, lang);
    // A bare "Error" would leave the operator guessing why the program did not start.
    const bool start = outcome.Command >= CMD_PowerSTEP01_START_PROGRAM_MEM0 &&
                       outcome.Command <= CMD_PowerSTEP01_START_PROGRAM_MEM3;
    // The start test relies on the four start codes being consecutive; ERROR_PROGRAMS after
    // another command still reads "Error".
    if (start && *outcome.Code == ERROR_PROGRAMS)
        return lang.GetLangAddF(TextStartProgramRefused);
    return ResultCellText(*outcome.Code);
}

// An item outside 0 to 3, such as -1, yields no command to send.
std::optional<TCOMMANDS_CMD_Type> StartProgramCommand(int memoryItem) {
    switch (memoryItem) {
    case 0:
        return CMD_PowerSTEP01_START_PROGRAM_MEM0;
    case 1:
        return CMD_PowerSTEP01_START_PROGRAM_MEM1;
    case 2:
        return CMD_PowerSTEP01_START_PROGRAM_MEM2;
    case 3:
        return CMD_PowerSTEP01_START_PROGRAM_MEM3;
    default:
        return std::nullopt;
    }
}

std::string ControllerItemText(const Tcontroller& row, const std::string& disconnectedText) {
    if (row.ConType == ConTypeDisconnected)
        return disconnectedText + " " + row.alias;
    return row.alias;
}

std::string ControllerLabelText(const Tcontroller& row, const std::string& scaleText) {
    return row.parameters + ";  " + scaleText + ": " + std::to_string(row.scale);
}
