#include "CtlOutput.h"

void TCtlOutput::Text(const std::string& line) {
    if (FJson)
        return;
    std::lock_guard guard(FLock);
    FOut << line << '\n' << std::flush;
}

void TCtlOutput::Result(const TCtlJson& object) {
    if (!FJson)
        return;
    std::lock_guard guard(FLock);
    FOut << object.Text() << '\n' << std::flush;
}

void TCtlOutput::Note(const std::string& line) {
    std::lock_guard guard(FLock);
    FErr << line << '\n' << std::flush;
}

int TCtlOutput::Fail(int exitCode, const std::string& command, const std::string& reason) {
    std::lock_guard guard(FLock);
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
