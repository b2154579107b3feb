#pragma once

#include "protocol/CommandCodes.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

class TLang;

// One catalogue row: a command's code, its text code ("GET_SPEED") and its description in
// the current language ("Get speed").
struct TCMD_POWERSTEP01_Rec {
    TCOMMANDS_CMD_Type Code = CMD_PowerSTEP01_END;
    std::string TextCode;
    std::string Text;
};

// Rows 0..60 hold the commands (row i has code i), row 61 stays empty, rows 62..65 are the
// program-write entries W_MEM0..W_MEM3 with code 0.
inline constexpr std::size_t CommandCatalogueSize = 66;

inline constexpr std::string_view UnknownCommandText = "unknown command";

// Filled on the UI thread at start-up and after every change of language; read there too.
extern std::array<TCMD_POWERSTEP01_Rec, CommandCatalogueSize> ArrayOfCMDRec;

// The longest text code in characters; text codes are padded to it in program texts.
extern int TheLongestCmdTextCode;

// Writes codes and text codes, and the descriptions from `lang`'s general table. Row 61 is
// never written.
void FillCommandsArray(const TLang& lang);

// Every look-up compares whole texts, case-sensitively, over all rows from row 0 up; the last
// matching row wins. Nothing found gives "unknown command".
std::string GetCommandText(TCOMMANDS_CMD_Type cmd);
std::string GetCommandText(std::string_view TextCode);
std::string GetCommandTextCode(TCOMMANDS_CMD_Type cmd);
std::string GetCommandTextCode(std::string_view Text);

// A plain integer would silently pick the text overload (0 is a null pointer): convert it to
// TCOMMANDS_CMD_Type first.
std::string GetCommandText(int) = delete;
std::string GetCommandTextCode(int) = delete;

// The code for a text code. Callers check the text code first (GetCommandText(TextCode) is not
// "unknown command"); an unknown one gives CMD_PowerSTEP01_END.
TCOMMANDS_CMD_Type GetCommandCode(std::string_view TextCode);
