#pragma once

#include <functional>
#include <optional>
#include <sys/types.h>

// The unprivileged user a test acts as when it needs a second one: only the
// super-user can become it, so such a test skips otherwise.
inline constexpr uid_t OtherUserId = 65534;

// Runs `body` in a child process that has given up root for OtherUserId and
// gives the child's exit status (body's answer, 0-99); nothing when the child
// could not become that user or did not end within 30 s.
std::optional<int> RunAsOtherUser(const std::function<int()>& body);
