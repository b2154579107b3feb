#pragma once

#include <functional>
#include <optional>
#include <string>

// What xqj-ctl takes from its surroundings, so tests can stand in for them.
struct TCtlEnvironment {
    // An environment variable, nothing when unset.
    std::function<std::optional<std::string>(const std::string& name)> GetEnv;
    // Asks for a secret without echo; nothing when there is no terminal.
    std::function<std::optional<std::string>(const std::string& prompt)> PromptSecret;
};

// The process's own environment and terminal (standard input, without echo).
TCtlEnvironment ProcessEnvironment();
