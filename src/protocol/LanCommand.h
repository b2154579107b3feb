#pragma once

#include <array>
#include <cstdint>
#include <vector>

// One protocol frame: a 6-byte header and a data block. On the wire the header
// is Xor_Sum, Ver, CMD_Type, CMD_Identification, Length_Data (little-endian),
// followed by Data. Length_Data always equals Data.size().

inline constexpr std::size_t HeadLength = 6;
inline constexpr std::uint8_t CSVersion = 1;

// Identification the Ethernet link always puts on its authorisation request.
inline constexpr std::uint8_t EthernetAuthorizeIdentification = 124;

enum TCMD_TYPE : std::uint8_t {
    CODE_CMD_REQUEST = 0,
    CODE_CMD_RESPONSE = 1,
    CODE_CMD_POWERSTEP01 = 2,
    CODE_CMD_POWERSTEP01_W_MEM0 = 3,
    CODE_CMD_POWERSTEP01_W_MEM1 = 4,
    CODE_CMD_POWERSTEP01_W_MEM2 = 5,
    CODE_CMD_POWERSTEP01_W_MEM3 = 6,
    CODE_CMD_POWERSTEP01_R_MEM0 = 7,
    CODE_CMD_POWERSTEP01_R_MEM1 = 8,
    CODE_CMD_POWERSTEP01_R_MEM2 = 9,
    CODE_CMD_POWERSTEP01_R_MEM3 = 10,
    CODE_CMD_CONFIG_SET = 11,
    CODE_CMD_CONFIG_GET = 12,
    CODE_CMD_PASSWORD_SET = 13,
    CODE_CMD_ERROR_GET = 14,
};

// Result code of a reply.
enum TERROR_OR_COMMAND : std::uint8_t {
    OK = 0,
    OK_ACCESS = 1,
    ERROR_ACCESS = 2,
    ERROR_ACCESS_TIMEOUT = 3,
    ERROR_XOR = 4,
    ERROR_NO_COMMAND = 5,
    ERROR_LEN = 6,
    ERROR_RANGE = 7,
    ERROR_WRITE = 8,
    ERROR_READ = 9,
    ERROR_PROGRAMS = 10,
    ERROR_WRITE_SETUP = 11,
    NO_NEXT = 12,
    END_PROGRAMS = 13,
    COMMAND_GET_STATUS_IN_EVENT = 14,
    COMMAND_GET_MODE = 15,
    COMMAND_GET_ABS_POS = 16,
    COMMAND_GET_EL_POS = 17,
    COMMAND_GET_SPEED = 18,
    COMMAND_GET_MIN_SPEED = 19,
    COMMAND_GET_MAX_SPEED = 20,
    COMMAND_GET_STACK = 21,
    STATUS_RELE_SET = 22,
    STATUS_RELE_CLR = 23,
};

struct TLanCommand {
    std::uint8_t Xor_Sum = 0;
    std::uint8_t Ver = 0;
    std::uint8_t CMD_Type = 0;
    std::uint8_t CMD_Identification = 0;
    std::uint16_t Length_Data = 0;
    std::vector<std::uint8_t> Data;

    bool operator==(const TLanCommand&) const = default;
};
