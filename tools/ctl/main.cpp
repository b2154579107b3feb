// xqj-ctl: the station's links from the command line.

#include "CtlRun.h"

#include <csignal>
#include <iostream>

int main(int argc, char** argv) {
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN);
#endif
    const std::vector<std::string> args(argv + 1, argv + argc);
    return RunCtl(args, std::cout, std::cerr, ProcessEnvironment());
}
