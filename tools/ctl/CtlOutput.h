#pragma once

#include "CtlJson.h"

#include <mutex>
#include <ostream>
#include <string>

// Where xqj-ctl writes: results on standard output (text, or one JSON object
// per result with --json), notes and failures on standard error. Safe to use
// from the link threads.
class TCtlOutput {
public:
    TCtlOutput(std::ostream& out, std::ostream& err, bool json)
        : FOut(out), FErr(err), FJson(json) {}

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

private:
    std::mutex FLock;
    std::ostream& FOut;
    std::ostream& FErr;
    const bool FJson;
};
