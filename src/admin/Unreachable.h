#pragma once

#include "link/WatchedController.h"

#include <optional>
#include <string>

// Why a request of an administration window cannot go to its chosen
// controller, in the operator's words: none chosen, its row gone to another
// controller, or not connected (with its name). Nothing when it can go.
std::optional<std::string> UnreachableText(const TWatchedController& controller);
