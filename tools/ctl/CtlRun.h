#pragma once

#include "CtlTerminal.h"

#include <iosfwd>
#include <string>
#include <vector>

// Runs one xqj-ctl command line: connects, authorises, carries out the command
// over the station's links and disconnects. Results go to `out`, log lines and
// the reason of a failure to `err`. Returns the exit status (CtlOptions.h).
// Sets up and tears down the station's shared objects, so only one may run at
// a time in a process.
int RunCtl(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           const TCtlEnvironment& environment);
