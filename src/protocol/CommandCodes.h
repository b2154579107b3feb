/*
 * Defines the numeric command codes and a test for commands that can alter the motion state. The
 * values do more than identify a command: they index the description and data-range tables, and
 * their order carries the ranges tested in ChangesMotion. Renumbering a code therefore affects all
 * of these at once.
 */
#pragma once

#include <cstdint>

// The controller's command codes; the code sent in a command word is the value.
enum TCOMMANDS_CMD_Type : std::uint8_t {
    // Also the default code of a catalogue row and the code of the W_MEM rows, so 0 alone does not
    // prove that a command was found.
    CMD_PowerSTEP01_END = 0,
    CMD_PowerSTEP01_GET_SPEED = 1,
    CMD_PowerSTEP01_STATUS_IN_EVENT = 2,
    CMD_PowerSTEP01_SET_MODE = 3,
    CMD_PowerSTEP01_GET_MODE = 4,
    CMD_PowerSTEP01_SET_MIN_SPEED = 5,
    CMD_PowerSTEP01_SET_MAX_SPEED = 6,
    CMD_PowerSTEP01_SET_ACC = 7,
    CMD_PowerSTEP01_SET_DEC = 8,
    CMD_PowerSTEP01_SET_FS_SPEED = 9,
    CMD_PowerSTEP01_SET_MASK_EVENT = 10,
    CMD_PowerSTEP01_GET_ABS_POS = 11,
    CMD_PowerSTEP01_GET_EL_POS = 12,
    CMD_PowerSTEP01_GET_STATUS_AND_CLR = 13,
    CMD_PowerSTEP01_RUN_F = 14,
    CMD_PowerSTEP01_RUN_R = 15,
    CMD_PowerSTEP01_MOVE_F = 16,
    CMD_PowerSTEP01_MOVE_R = 17,
    CMD_PowerSTEP01_GO_TO_F = 18,
    CMD_PowerSTEP01_GO_TO_R = 19,
    CMD_PowerSTEP01_GO_UNTIL_F = 20,
    CMD_PowerSTEP01_GO_UNTIL_R = 21,
    CMD_PowerSTEP01_SCAN_ZERO_F = 22,
    CMD_PowerSTEP01_SCAN_ZERO_R = 23,
    CMD_PowerSTEP01_SCAN_LABEL_F = 24,
    CMD_PowerSTEP01_SCAN_LABEL_R = 25,
    CMD_PowerSTEP01_GO_ZERO = 26,
    CMD_PowerSTEP01_GO_LABEL = 27,
    CMD_PowerSTEP01_GO_TO = 28,
    CMD_PowerSTEP01_RESET_POS = 29,
    CMD_PowerSTEP01_RESET_POWERSTEP01 = 30,
    CMD_PowerSTEP01_SOFT_STOP = 31,
    CMD_PowerSTEP01_HARD_STOP = 32,
    CMD_PowerSTEP01_SOFT_HI_Z = 33,
    CMD_PowerSTEP01_HARD_HI_Z = 34,
    CMD_PowerSTEP01_SET_WAIT = 35,
    CMD_PowerSTEP01_SET_RELE = 36,
    CMD_PowerSTEP01_CLR_RELE = 37,
    CMD_PowerSTEP01_GET_RELE = 38,
    CMD_PowerSTEP01_WAIT_IN0 = 39,
    CMD_PowerSTEP01_WAIT_IN1 = 40,
    CMD_PowerSTEP01_GOTO_PROGRAM = 41,
    CMD_PowerSTEP01_GOTO_PROGRAM_IF_IN0 = 42,
    CMD_PowerSTEP01_GOTO_PROGRAM_IF_IN1 = 43,
    CMD_PowerSTEP01_LOOP_PROGRAM = 44,
    CMD_PowerSTEP01_CALL_PROGRAM = 45,
    CMD_PowerSTEP01_RETURN_PROGRAM = 46,
    CMD_PowerSTEP01_START_PROGRAM_MEM0 = 47,
    CMD_PowerSTEP01_START_PROGRAM_MEM1 = 48,
    CMD_PowerSTEP01_START_PROGRAM_MEM2 = 49,
    CMD_PowerSTEP01_START_PROGRAM_MEM3 = 50,
    CMD_PowerSTEP01_STOP_PROGRAM_MEM = 51,
    CMD_PowerSTEP01_STEP_CLOCK = 52,
    CMD_PowerSTEP01_STOP_USB = 53,
    CMD_PowerSTEP01_GET_MIN_SPEED = 54,
    CMD_PowerSTEP01_GET_MAX_SPEED = 55,
    CMD_PowerSTEP01_GET_STACK = 56,
    CMD_PowerSTEP01_GOTO_PROGRAM_IF_ZERO = 57,
    CMD_PowerSTEP01_GOTO_PROGRAM_IF_IN_ZERO = 58,
    CMD_PowerSTEP01_WAIT_CONTINUE = 59,
    CMD_PowerSTEP01_SET_WAIT_2 = 60,
};

// One more than the highest code, 60. It sizes the range table and bounds the look-ups by code, so
// it has to grow with the enum; the 6-bit command field of a word ends at 63.
inline constexpr int CommandCount = 61;

// Commands after whose answer the motion, the position or the driver's state
// may differ from the last poll's: the moves, the stops, the resets and the
// programs' start and stop.
constexpr bool ChangesMotion(std::uint8_t command) {
    // Covers codes 14..34 and 47..53, both ends included. The waits, relay commands and program
    // jumps in 35..46 give false, as do 54..60 and unknown codes. A new command that moves the
    // motor would need its own term here unless its code fell inside a range.
    return (command >= CMD_PowerSTEP01_RUN_F && command <= CMD_PowerSTEP01_HARD_HI_Z) ||
           (command >= CMD_PowerSTEP01_START_PROGRAM_MEM0 && command <= CMD_PowerSTEP01_STOP_USB);
}
