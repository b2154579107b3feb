#pragma once

#include "CtlOptions.h"
#include "CtlTerminal.h"

#include "protocol/CommandCodes.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The command of an xqj-ctl command line, checked before anything is sent.

enum class TCtlCommandKind : std::uint8_t {
    Status,
    Watch,
    Send,
    WriteProgram,
    ReadProgram,
    VerifyProgram,
    LanGet,
    LanSet,
    PasswordSet,
    Reset
};

struct TCtlCommand {
    TCtlCommandKind Kind = TCtlCommandKind::Status;
    std::string Name;
    int Seconds = 0;
    TCOMMANDS_CMD_Type Code = CMD_PowerSTEP01_END;
    std::string TextCode;
    std::uint32_t Data = 0; // the word's data field (CommandDataField)
    std::uint8_t Memory = 0;
    std::string File;
    bool Force = false;               // read-program: replace whatever stands at File
    std::vector<std::uint32_t> Words; // write-program, verify-program
    std::map<std::string, std::string> Lan;
    std::string NewPassword;
};

// A usage failure: exit status and reason.
struct TCtlUsageError {
    int Exit = CtlExitUsage;
    std::string Reason;
};

// Checks the command words (the first is the command's name) into `command`;
// the usage failure when they do not make a command. Reads the program file
// of write-program and asks for a new password the line does not give.
std::optional<TCtlUsageError> ParseCtlCommand(const std::vector<std::string>& words,
                                              TCtlCommand& command,
                                              const TCtlEnvironment& environment);

// The words of a program file, checked line by line and then all or nothing
// as the editor checks its rows; the failure names the file and its lines.
std::optional<TCtlUsageError> ReadProgramFileWords(const std::string& file,
                                                   std::vector<std::uint32_t>& words);

// Why read-program must not save over its FILE, empty when it may: what the
// save refuses (no regular file, a link another user planted) stays whatever
// is asked; a read-only file or one of another user's stays unless --force.
std::string ReadBackRefusal(const TCtlCommand& command);
