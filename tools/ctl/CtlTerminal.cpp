/*
 * Supplies the real environment variables and a password prompt that reads standard input with the
 * echo off, in one variant for Windows and one for POSIX terminals. Both write the prompt to
 * standard error, away from the results.
 */
#include "CtlTerminal.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#ifdef _WIN32
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32

std::optional<std::string> ReadSecret(const std::string& prompt) {
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    DWORD saved = 0;
    if (!::GetConsoleMode(input, &saved))
        return std::nullopt; // not a console
    std::cerr << prompt << std::flush;
    if (!::SetConsoleMode(input, saved & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)))
        return std::nullopt;
    std::string line;
    const bool read = static_cast<bool>(std::getline(std::cin, line));
    ::SetConsoleMode(input, saved);
    std::cerr << '\n'; // the Enter that was not echoed
    if (!read)
        return std::nullopt;
    // Drops a carriage return left at the end of the line, which would otherwise count as part of
    // the secret.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

#else

std::optional<std::string> ReadSecret(const std::string& prompt) {
    if (!::isatty(STDIN_FILENO))
        return std::nullopt;
    termios saved{};
    if (::tcgetattr(STDIN_FILENO, &saved) != 0)
        return std::nullopt;
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // Still echoes the line break, so later output starts on a new line.
    quiet.c_lflag |= ECHONL;
    std::cerr << prompt << std::flush;
    // TCSAFLUSH also discards what was typed before the echo went off.
    if (::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) != 0)
        return std::nullopt;
    std::string line;
    const bool read = static_cast<bool>(std::getline(std::cin, line));
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    // Checked only after the terminal is restored, so end of input does not leave the echo off. An
    // empty line is still an answer, not nothing.
    if (!read)
        return std::nullopt;
    return line;
}

#endif

} // namespace

TCtlEnvironment ProcessEnvironment() {
    TCtlEnvironment environment;
    environment.GetEnv = [](const std::string& name) -> std::optional<std::string> {
        const char* value = std::getenv(name.c_str());
        // A variable set to an empty text counts as set, so RunCtl does not prompt then.
        if (!value)
            return std::nullopt;
        return std::string(value);
    };
    environment.PromptSecret = ReadSecret;
    return environment;
}
