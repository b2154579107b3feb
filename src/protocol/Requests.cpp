/*
 * Builds the request frames, each by way of MakeFrame, which fills the header around a block of
 * data. Command words and programs are stored low byte first through AppendWord, and passwords go
 * through PasswordBlock; ReadWord is the reverse of AppendWord, used on replies. Nothing is kept
 * between calls apart from each thread's random generator.
 */
#include "protocol/Requests.h"

#include "protocol/CommandCodes.h"
#include "protocol/CommandWord.h"
#include "protocol/PasswordBlock.h"

#include <random>

namespace {

TLanCommand MakeFrame(std::uint8_t ver, std::uint8_t type, std::uint8_t id,
                      std::vector<std::uint8_t> data) {
    TLanCommand frame;
    frame.Ver = ver;
    frame.CMD_Type = type;
    frame.CMD_Identification = id;
    // The size is taken before the move below, which gives the contents of data away.
    frame.Length_Data = static_cast<std::uint16_t>(data.size());
    frame.Data = std::move(data);
    return frame;
}

std::vector<std::uint8_t> WordData(std::uint32_t word) {
    std::vector<std::uint8_t> data;
    AppendWord(data, word);
    return data;
}

std::vector<std::uint8_t> PasswordData(std::string_view password) {
    // Throws unless the password is exactly 16 hexadecimal digits, so a shorter or longer one must
    // be normalised first.
    const TPasswordBlock block = PasswordBlock(password);
    return {block.begin(), block.end()};
}

} // namespace

void AppendWord(std::vector<std::uint8_t>& data, std::uint32_t word) {
    // 0x12345678 is appended as 78 56 34 12.
    for (int shift = 0; shift < 32; shift += 8)
        data.push_back(static_cast<std::uint8_t>(word >> shift));
}

std::uint32_t ReadWord(std::span<const std::uint8_t, 4> bytes) {
    // The top byte is widened to unsigned first: as a plain int, 0x80 or more shifted by 24 would
    // reach the sign bit.
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (std::uint32_t{bytes[3]} << 24);
}

std::uint8_t RandomIdentification() {
    // One generator per thread, seeded once, so threads can draw numbers without a lock.
    thread_local std::mt19937 generator{std::random_device{}()};
    // 255 is never drawn; the same number can come twice in a row.
    return static_cast<std::uint8_t>(std::uniform_int_distribution<int>(0, 254)(generator));
}

TLanCommand BuildAuthorizeRequest(std::string_view password, std::uint8_t id) {
    // Uses the constant CSVersion, since the link's own version is set from the reply that grants
    // access.
    return MakeFrame(CSVersion, CODE_CMD_REQUEST, id, PasswordData(password));
}

TLanCommand BuildCommandRequest(std::uint8_t ver, std::uint8_t id, std::uint8_t code,
                                std::uint32_t argument) {
    return MakeFrame(ver, CODE_CMD_POWERSTEP01, id, WordData(ComposeCommandWord(code, argument)));
}

TLanCommand BuildStatusPollRequest(std::uint8_t ver, std::uint8_t id, std::uint8_t code,
                                   std::uint32_t argument) {
    return MakeFrame(ver, CODE_CMD_POWERSTEP01, id, WordData(ComposeCommandWord(code, argument)));
}

TLanCommand BuildResetRequest(std::uint8_t ver, std::uint8_t id) {
    return BuildCommandRequest(ver, id, CMD_PowerSTEP01_RESET_POWERSTEP01, 0);
}

// A whole memory fits one frame, whose data length is 16 bits.
static_assert(ProgramMaxWords * 4 <= 0xFFFF);

TLanCommand BuildWriteProgramRequest(std::uint8_t ver, std::uint8_t id, std::uint8_t memory,
                                     std::span<const std::uint32_t> words) {
    std::vector<std::uint8_t> data;
    data.reserve(words.size() * 4);
    for (std::uint32_t word : words)
        AppendWord(data, word);
    // The memory number is added to the type for memory 0, so memory 2 gives the type two above
    // it. The write types must therefore stay consecutive.
    return MakeFrame(ver, static_cast<std::uint8_t>(CODE_CMD_POWERSTEP01_W_MEM0 + memory), id,
                     std::move(data));
}

TLanCommand BuildReadProgramRequest(std::uint8_t ver, std::uint8_t id, std::uint8_t memory) {
    return MakeFrame(ver, static_cast<std::uint8_t>(CODE_CMD_POWERSTEP01_R_MEM0 + memory), id, {});
}

TLanCommand BuildSetLanRequest(std::uint8_t ver, std::uint8_t id, const TLanArray& block) {
    return MakeFrame(ver, CODE_CMD_CONFIG_SET, id, {block.begin(), block.end()});
}

TLanCommand BuildGetLanRequest(std::uint8_t ver, std::uint8_t id) {
    return MakeFrame(ver, CODE_CMD_CONFIG_GET, id, {});
}

TLanCommand BuildSetPasswordRequest(std::uint8_t ver, std::uint8_t id,
                                    std::string_view newPassword) {
    return MakeFrame(ver, CODE_CMD_PASSWORD_SET, id, PasswordData(newPassword));
}
