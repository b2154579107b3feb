#pragma once

#include "CtlJson.h"

#include <mutex>
#include <ostream>
#include <string>
#include <string_view>

// Text from a file or a controller made safe for a terminal: every control
// character but the line break, and every byte that is no UTF-8, is shown as
// an escape ("\x1B", "\u009B") instead of acting on the terminal.
std::string TerminalText(std::string_view text);

// What one target of several came to, kept as values instead of printed:
// the command's result line when it succeeded, the reason when it failed.
struct TCtlTargetReport {
    std::string Done;
    std::string Reason;
};

// Where xqj-ctl writes: results on standard output (text, or one JSON object
// per result with --json), notes and failures on standard error, each through
// TerminalText. Safe to use from the link threads.
class TCtlOutput {
public:
    TCtlOutput(std::ostream& out, std::ostream& err, bool json)
        : FOut(out), FErr(err), FJson(json) {}
    // For one target of several: its result line and the reason of its
    // failure go into `report` (the caller prints the target's one line);
    // notes, the log among them, go to `parent` as they come.
    TCtlOutput(TCtlOutput& parent, TCtlTargetReport& report)
        : FOut(parent.FOut), FErr(parent.FErr), FJson(false), FParent(&parent), FReport(&report) {}

    bool Json() const { return FJson; }

    // A line of text output; nothing with --json.
    void Text(const std::string& line);
    // A result object; only with --json.
    void Result(const TCtlJson& object);
    // A line on standard error.
    void Note(const std::string& line);
    // A failure: one line on standard error, and a result object with --json.
    // Gives exitCode back.
    int Fail(int exitCode, const std::string& command, const std::string& reason);
    // A failure at one controller: the reason after the controller's name,
    // but for one target of several, whose own line names it already.
    int FailAt(int exitCode, const std::string& command, const std::string& where,
               const std::string& reason);

private:
    std::mutex FLock;
    std::ostream& FOut;
    std::ostream& FErr;
    const bool FJson;
    TCtlOutput* const FParent = nullptr;
    TCtlTargetReport* const FReport = nullptr;
};
