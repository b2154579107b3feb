#include "CtlRun.h"

#include "CtlCommand.h"
#include "CtlCommandRunner.h"
#include "CtlOptions.h"
#include "CtlOutput.h"
#include "CtlSession.h"

#include "link/PasswordBlock.h"

#include <ostream>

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

    TCtlSession session(*options, output);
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

    if (const int failed = session.Connect(*password, command.Name))
        return failed;
    return TCtlCommandRunner(session, output, command, options->TimeoutMs).Run();
}
