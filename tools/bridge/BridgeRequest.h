#pragma once

#include "link/LinkRequest.h"
#include "protocol/CommandCodes.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A request that came on a controller's cmd topic, checked before anything
// reaches the controller, and the result message that answers it.

enum class TBridgeAction : std::uint8_t {
    Send,
    WriteProgram,
    ReadProgram,
    Start,
    Stop,
    StatusAndClear,
};

struct TBridgeRequest {
    // The caller's id as it came (a text or a whole number); null when the
    // payload had none that could be read.
    nlohmann::json Id;
    TBridgeAction Action = TBridgeAction::Send;
    TCOMMANDS_CMD_Type Code = CMD_PowerSTEP01_END;
    std::uint32_t Data = 0; // the word's data field
    std::uint8_t Memory = 0;
    std::vector<std::uint32_t> Words; // write_program
    // Empty when the request may go to the controller.
    std::string Invalid;
};

// The largest payload read at all: a program of every row fits many times.
inline constexpr std::size_t MaxRequestBytes = 64 * 1024;
// The longest reason a result gives; a longer one is cut.
inline constexpr std::size_t MaxReasonBytes = 512;

TBridgeRequest ParseBridgeRequest(const std::string& payload);

// The result messages. Each carries the request's id and one outcome.
std::string InvalidResult(const nlohmann::json& id, const std::string& reason);
std::string DisabledResult(const nlohmann::json& id);
std::string RetainedResult(const nlohmann::json& id);
std::string NotConnectedResult(const nlohmann::json& id);
std::string OutcomeResult(const TBridgeRequest& request, const TRequestOutcome& outcome);
