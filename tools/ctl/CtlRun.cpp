#include "CtlRun.h"

#include "CtlCommand.h"
#include "CtlCommandRunner.h"
#include "CtlOptions.h"
#include "CtlOutput.h"
#include "CtlSession.h"

#include "protocol/PasswordBlock.h"

#include <algorithm>
#include <memory>
#include <ostream>

namespace {

// Connects and runs the command on one controller; the exit status.
int RunOnOne(const TCtlOptions& options, const TCtlCommand& command, const std::string& password,
             TCtlOutput& output) {
    TCtlSession session(options, output);
    if (const int failed = session.Connect(password, command.Name))
        return failed;
    return TCtlCommandRunner(session, output, command, options.TimeoutMs).Run();
}

// The same command on each target in turn, past any failure: one result line
// per controller, and the highest exit status of them all. Each target is
// judged by its own run: its exit status, and its result line or the reason
// it failed as the run gave them.
int RunOnEach(const TCtlOptions& options, const TCtlCommand& command, const std::string& password,
              TCtlOutput& output) {
    int worst = CtlExitOk;
    for (const TCtlTarget& target : options.Targets) {
        TCtlOptions one = options;
        one.Transport = target.Transport;
        one.Lan = target.Lan;
        one.ComNumber = target.ComNumber;
        one.Targets = {target};
        one.Json = false;
        TCtlTargetReport report;
        int exit = CtlExitOk;
        {
            TCtlOutput targetOutput(output, report);
            exit = RunOnOne(one, command, password, targetOutput);
        }

        const std::string name = CtlTargetName(target);
        TCtlJson json;
        json.Str("command", command.Name).Str("target", name).Bool("ok", exit == CtlExitOk);
        json.Int("exit", exit);
        if (exit == CtlExitOk) {
            output.Text(name + ": " + report.Done);
        } else {
            output.Text(name + ": failed: " + report.Reason);
            output.Note("xqj-ctl: " + name + ": " + report.Reason);
            json.Str("error", report.Reason);
        }
        output.Result(json);
        worst = std::max(worst, exit);
    }
    return worst;
}

} // namespace

int RunCtl(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           const TCtlEnvironment& environment) {
    std::string error;
    const auto options = ParseCtlOptions(args, error);
    bool json = false;
    for (const std::string& arg : args)
        json = json || arg == "--json";
    TCtlOutput output(out, err, options ? options->Json : json);
    if (!options)
        return output.Fail(CtlExitUsage, "", error);
    if (options->Help) {
        out << CtlHelpText();
        return CtlExitOk;
    }

    // The session's runtime fills the command catalogue that parsing needs.
    auto session = std::make_unique<TCtlSession>(*options, output);
    TCtlCommand command;
    if (const auto failure = ParseCtlCommand(options->Command, command, environment))
        return output.Fail(failure->Exit, command.Name, failure->Reason);

    std::optional<std::string> password = options->Password;
    if (!password)
        password = environment.GetEnv("XQJ_PASSWORD");
    if (!password)
        password = environment.PromptSecret("Controller password: ");
    if (!password)
        return output.Fail(CtlExitUsage, command.Name,
                           "no password: give --password, set XQJ_PASSWORD or run from a terminal");
    if (!IsHexPassword(*password))
        return output.Fail(CtlExitUsage, command.Name,
                           "the password must be 16 hexadecimal digits");

    if (options->Targets.size() > 1) {
        session.reset(); // each target has a session of its own
        return RunOnEach(*options, command, *password, output);
    }
    if (const int failed = session->Connect(*password, command.Name))
        return failed;
    return TCtlCommandRunner(*session, output, command, options->TimeoutMs).Run();
}
