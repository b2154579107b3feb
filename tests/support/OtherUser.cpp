/*
 * Forks a child that drops to the unprivileged user, runs the body and hands its answer back as
 * the exit status, while the parent polls for a bounded time.
 */
#include "support/OtherUser.h"

#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

std::optional<int> RunAsOtherUser(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0) {
        // The group goes first, since after setuid the process no longer has the right to change
        // it.
        if (::setgid(OtherUserId) != 0 || ::setuid(OtherUserId) != 0)
            ::_exit(100);
        ::_exit(body());
    }
    int status = 0;
    pid_t ended = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (ended == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return std::nullopt;
    }
    // Status 100 is reserved for a failed switch of user, so a body that returned 100 would also
    // yield nothing.
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 100)
        return std::nullopt;
    return WEXITSTATUS(status);
}
