#pragma once

#include "base/LanParameters.h"
#include "protocol/CommandData.h"
#include "protocol/LanCommand.h"

#include <cstdint>
#include <span>
#include <string_view>

// Builders of every request the station sends. Each returns the frame with
// Xor_Sum 0; XorAndPackToBuffer adds the checksum when the frame is sent.
// `ver` is the link's ProtocolVersion and `id` a fresh identification.

// A fresh request identification in 0..254.
std::uint8_t RandomIdentification();

// Throws EPasswordConversionError for a non-hexadecimal password.
TLanCommand BuildAuthorizeRequest(std::string_view password, std::uint8_t id);
TLanCommand BuildCommandRequest(std::uint8_t ver, std::uint8_t id, std::uint8_t code,
                                std::uint32_t argument);
TLanCommand BuildStatusPollRequest(std::uint8_t ver, std::uint8_t id, std::uint8_t code,
                                   std::uint32_t argument);
TLanCommand BuildResetRequest(std::uint8_t ver, std::uint8_t id);
// memory 0..3; the words in program order, at most ProgramMaxWords of them.
TLanCommand BuildWriteProgramRequest(std::uint8_t ver, std::uint8_t id, std::uint8_t memory,
                                     std::span<const std::uint32_t> words);
TLanCommand BuildReadProgramRequest(std::uint8_t ver, std::uint8_t id, std::uint8_t memory);
TLanCommand BuildSetLanRequest(std::uint8_t ver, std::uint8_t id, const TLanArray& block);
TLanCommand BuildGetLanRequest(std::uint8_t ver, std::uint8_t id);
// Throws EPasswordConversionError for a non-hexadecimal password.
TLanCommand BuildSetPasswordRequest(std::uint8_t ver, std::uint8_t id,
                                    std::string_view newPassword);

// Appends a 32-bit value least significant byte first.
void AppendWord(std::vector<std::uint8_t>& data, std::uint32_t word);
// Reads a 32-bit value stored least significant byte first.
std::uint32_t ReadWord(std::span<const std::uint8_t, 4> bytes);
