#include "CtlOutput.h"

void TCtlOutput::Text(const std::string& line) {
    if (FJson)
        return;
    std::lock_guard guard(FLock);
    if (FReport) {
        FReport->Done = line;
        return;
    }
    FOut << line << '\n' << std::flush;
}

void TCtlOutput::Result(const TCtlJson& object) {
    if (!FJson)
        return;
    std::lock_guard guard(FLock);
    FOut << object.Text() << '\n' << std::flush;
}

void TCtlOutput::Note(const std::string& line) {
    if (FParent) {
        FParent->Note(line);
        return;
    }
    std::lock_guard guard(FLock);
    FErr << line << '\n' << std::flush;
}

int TCtlOutput::Fail(int exitCode, const std::string& command, const std::string& reason) {
    std::lock_guard guard(FLock);
    if (FReport) {
        // The first failure is the target's: whatever follows is its consequence.
        if (FReport->Reason.empty())
            FReport->Reason = reason;
        return exitCode;
    }
    FErr << "xqj-ctl: " << reason << '\n' << std::flush;
    if (FJson)
        FOut << TCtlJson()
                    .Str("command", command)
                    .Bool("ok", false)
                    .Int("exit", exitCode)
                    .Str("error", reason)
                    .Text()
             << '\n'
             << std::flush;
    return exitCode;
}

int TCtlOutput::FailAt(int exitCode, const std::string& command, const std::string& where,
                       const std::string& reason) {
    return Fail(exitCode, command, FReport ? reason : where + ": " + reason);
}
