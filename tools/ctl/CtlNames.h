#pragma once

#include "CtlJson.h"
#include "link/LinkNotices.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The names and texts xqj-ctl prints for codes, bits and states.

std::string ResultName(std::uint8_t code);

// OK, or one of the answers that carry a value (a GET command's reply).
bool IsHopedForResult(std::uint8_t code);

std::string Hex(unsigned value, int digits);

std::string Bits(std::uint8_t value);

// The fields of the state after a poll cycle, in the order they are printed,
// as text and as JSON.
std::vector<std::pair<std::string, std::string>> StateFields(const TLinkState& state);

// Fields whose value is a number in JSON.
bool IsNumberField(const std::string& key);

void AddStateFields(TCtlJson& json, const std::vector<std::pair<std::string, std::string>>& fields);
