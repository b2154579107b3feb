#pragma once

#include <system_error>
#include <type_traits>

// Why a file was refused, as an error of FileRefusalCategory(); its message
// says what stands there, for the line "<file>: <message>".
enum class TFileRefusal {
    Folder = 1,  // a folder, not a file
    Fifo,        // a FIFO
    Socket,      // a socket
    Device,      // a device
    PlantedLink, // a link another user owns, in a folder others may write to
    // Refused only before a save is tried, by a caller that asks first
    // (ReplaceRefusal); the save itself goes on.
    ReadOnly,   // no write permission for the caller, or none at all
    OtherOwner, // the new file would belong to the caller, not to the file's owner
};
const std::error_category& FileRefusalCategory();
std::error_code make_error_code(TFileRefusal refusal);
template <> struct std::is_error_code_enum<TFileRefusal> : std::true_type {};

// The refusals a save makes itself, whatever its caller asked.
bool RefusedBySave(const std::error_code& error);
