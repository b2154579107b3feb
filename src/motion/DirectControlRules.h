#pragma once

#include "link/LinkManager.h"
#include "link/LinkRequest.h"
#include "motion/PanelCommands.h"
#include "protocol/CommandCodes.h"
#include "protocol/CommandData.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

class TLang;

// The rules of the direct control window and of its command rows, without
// the window.

// Cells 1 to 4 of a command row (Command, Scaled, Param., Code) and the data sent.
struct TCommandRowCells {
    std::string Command;
    std::string Scaled;
    std::string Param;
    std::string Code;
    std::uint32_t CMD_Param = 0;

    bool operator==(const TCommandRowCells&) const = default;
};

// The row of a composed command for a controller of `scale`, or why its
// parameter is refused (ConvertCommandParameter): nothing is sent or added then.
std::variant<TCommandRowCells, TDataFault>
CommandRowCells(const TComposedCommand& command, std::int32_t scale, char decimalSeparator);

// The operator's message for a refused parameter: the field's label (the
// command's text when it was not typed into a field), what was typed, what is
// wrong and what is allowed, and for a scaled field the scale it was taken by.
std::string CommandDataMessage(const TComposedCommand& command, TDataFault fault,
                               std::int32_t scale, const TLang& lang);

// Commands the window sends without a row: the polls an operator never asked for.
bool IsLoggedCommand(TCOMMANDS_CMD_Type command);

// The Result cell for the answer's result code.
std::string ResultCellText(std::uint8_t code);
// What a row says of a request that ended without a result code: {361}
// "not connected" when it was never sent, the answer's fault when one came
// that could not be used, else {362} "no answer".
std::string UnansweredText(const TRequestOutcome& outcome, const TLang& lang);
// The Result cell of a command row for its request's outcome; a start of a program
// the controller refused says why it may have been refused.
std::string OutcomeCellText(const TRequestOutcome& outcome, const TLang& lang);

// START_PROGRAM_MEM0..3 for the memory item 0..3; nothing for no item.
std::optional<TCOMMANDS_CMD_Type> StartProgramCommand(int memoryItem);

// The controller combo's item: the alias, or {257} "Disconnected " + " " + alias.
std::string ControllerItemText(const Tcontroller& row, const std::string& disconnectedText);

// LblController: parameters, ";  ", {256} "Scale", ": ", scale.
std::string ControllerLabelText(const Tcontroller& row, const std::string& scaleText);
