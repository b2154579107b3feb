/*
 * Turns refusal reasons into std::error_code values, so they travel through the same return type
 * as system errors. make_error_code pairs the enumerator's number with one category object, whose
 * message() maps that number back to text.
 */
#include "base/FileRefusal.h"

#include <string>

namespace {

class TFileRefusalCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "file refusal"; }
    std::string message(int value) const override {
        switch (static_cast<TFileRefusal>(value)) {
        case TFileRefusal::Folder:
            return "a folder, not a file";
        case TFileRefusal::Fifo:
            return "a FIFO, not a regular file";
        case TFileRefusal::Socket:
            return "a socket, not a regular file";
        case TFileRefusal::Device:
            return "a device, not a regular file";
        case TFileRefusal::PlantedLink:
            return "a link of another user in a folder others may write to, not followed";
        case TFileRefusal::ReadOnly:
            return "the file is read-only";
        case TFileRefusal::OtherOwner:
            return "the file belongs to another user";
        }
        // Reached for a number that names no enumerator, such as 0.
        return "refused";
    }
};

} // namespace

const std::error_category& FileRefusalCategory() {
    // Categories compare by address, so a second instance would make equal refusals unequal.
    static const TFileRefusalCategory category;
    return category;
}

std::error_code make_error_code(TFileRefusal refusal) {
    return {static_cast<int>(refusal), FileRefusalCategory()};
}

// The category test keeps plain success, or a system error with the same number, from counting as
// a refusal.
bool RefusedBySave(const std::error_code& error) {
    return error.category() == FileRefusalCategory() && error != TFileRefusal::ReadOnly &&
           error != TFileRefusal::OtherOwner;
}
