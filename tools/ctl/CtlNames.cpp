/*
 * Turns the controller's result codes, status bits and link state into the text that xqj-ctl
 * prints. StateFields makes one ordered list of key and text pairs, and AddStateFields turns such
 * pairs into typed JSON members, asking IsNumberField which of them go out as bare numbers. The
 * keys and the relay's "on" tie these three functions together, so a change to one has to be
 * carried into the others.
 */
#include "CtlNames.h"

#include "motion/CurrentSpeedText.h"
#include "protocol/LanCommand.h"
#include "protocol/PowerStepStatus.h"

namespace {

// The code is the index, so the order of the names is their meaning, and the bound 4 has to follow
// the table's length: 3 gives "constant speed", 4 and above "unknown".
std::string MotionName(std::uint8_t motStatus) {
    static const char* const names[] = {"stopped", "acceleration", "deceleration",
                                        "constant speed"};
    return motStatus < 4 ? names[motStatus] : "unknown";
}

} // namespace

// The table is indexed by the code itself, so a name inserted in the middle would shift all that
// follow it. It covers 0 to 23; 24 comes out as "code 24".
std::string ResultName(std::uint8_t code) {
    static const char* const names[] = {"OK",
                                        "OK_ACCESS",
                                        "ERROR_ACCESS",
                                        "ERROR_ACCESS_TIMEOUT",
                                        "ERROR_XOR",
                                        "ERROR_NO_COMMAND",
                                        "ERROR_LEN",
                                        "ERROR_RANGE",
                                        "ERROR_WRITE",
                                        "ERROR_READ",
                                        "ERROR_PROGRAMS",
                                        "ERROR_WRITE_SETUP",
                                        "NO_NEXT",
                                        "END_PROGRAMS",
                                        "COMMAND_GET_STATUS_IN_EVENT",
                                        "COMMAND_GET_MODE",
                                        "COMMAND_GET_ABS_POS",
                                        "COMMAND_GET_EL_POS",
                                        "COMMAND_GET_SPEED",
                                        "COMMAND_GET_MIN_SPEED",
                                        "COMMAND_GET_MAX_SPEED",
                                        "COMMAND_GET_STACK",
                                        "STATUS_RELE_SET",
                                        "STATUS_RELE_CLR"};
    if (code < std::size(names))
        return names[code];
    return "code " + std::to_string(code);
}

// The range test relies on the value-carrying answers being numbered without a gap between its two
// end constants.
bool IsHopedForResult(std::uint8_t code) {
    return code == OK || (code >= COMMAND_GET_STATUS_IN_EVENT && code <= STATUS_RELE_CLR);
}

// Takes one hex digit per step, highest first, so the width is fixed: Hex(0x2C, 4) gives "0x002C",
// while Hex(0x1234, 2) drops the upper digits and gives "0x34".
std::string Hex(unsigned value, int digits) {
    static const char* const hex = "0123456789ABCDEF";
    std::string text = "0x";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        text += hex[(value >> shift) & 0xF];
    return text;
}

// Bit 7 comes first and leading zeros stay, so 5 gives "00000101".
std::string Bits(std::uint8_t value) {
    std::string text;
    for (int bit = 7; bit >= 0; --bit)
        text += (value >> bit) & 1 ? '1' : '0';
    return text;
}

// The status word is decoded once and its parts spread over several fields.
std::vector<std::pair<std::string, std::string>> StateFields(const TLinkState& state) {
    const TpowerSTEP_STATUS_Byte driver = GETPowerStep_STATUS(state.Status);
    return {
        {"status_word", Hex(state.Status, 4)},
        {"hiz", std::to_string(driver.HIZ)},
        {"busy", std::to_string(driver.BUSY)},
        {"sw_f", std::to_string(driver.SW_F)},
        {"sw_evn", std::to_string(driver.SW_EVN)},
        {"dir", driver.DIR ? "forward" : "backward"},
        {"motion", MotionName(driver.MOT_STATUS)},
        {"cmd_error", std::to_string(driver.CMD_ERROR)},
        {"inputs_state", Bits(state.StateInputs)},
        {"inputs_mask", Bits(state.MaskInputs)},
        {"inputs_wait", Bits(state.WaitInputs)},
        {"speed", std::to_string(state.CurrentSpeed)},
        {"min_speed", std::to_string(state.CurrentMinSpeed)},
        {"speed_text", CurrentSpeedText(state.CurrentSpeed, state.CurrentMinSpeed, state.Status)},
        {"abs_position", std::to_string(state.AbsolutPosition)},
        {"el_position_steps", std::to_string(state.ElPositionSteps)},
        {"el_position_microsteps", std::to_string(state.ElPositionMicrosteps)},
        {"relay", state.Relay ? "on" : "off"},
    };
}

// A numeric field whose key is absent here would still be printed, but as a quoted JSON string.
bool IsNumberField(const std::string& key) {
    static const char* const numbers[] = {"hiz",
                                          "busy",
                                          "sw_f",
                                          "sw_evn",
                                          "cmd_error",
                                          "speed",
                                          "min_speed",
                                          "abs_position",
                                          "el_position_steps",
                                          "el_position_microsteps"};
    for (const char* name : numbers)
        if (key == name)
            return true;
    return false;
}

// Number texts go in unquoted, which holds because StateFields makes them with std::to_string.
void AddStateFields(TCtlJson& json,
                    const std::vector<std::pair<std::string, std::string>>& fields) {
    for (const auto& [key, value] : fields) {
        if (IsNumberField(key))
            json.Raw(key, value);
        else if (key == "relay")
            json.Bool(key, value == "on");
        else
            json.Str(key, value);
    }
}
