/*
 * Reads or replaces one bit of a byte and tests a text for decimal digits, keeping no state.
 */
#include "base/BitsAndDigits.h"

bool GetBitValue(std::uint8_t InByte, std::uint8_t bitN) {
    return bitN < 8 && ((InByte >> bitN) & 1U) != 0;
}

std::uint8_t SetBitValue(std::uint8_t InByte, std::uint8_t bitN, std::uint8_t val) {
    unsigned result = 0;
    // Rebuilds the byte from bit 7 down: InByte 5 with bitN 1 and val 1 gives 7. A bitN above 7
    // matches no position, so the byte comes back unchanged.
    for (int bit = 7; bit >= 0; --bit) {
        const unsigned taken = bit == bitN ? (val & 1U) : ((InByte >> bit) & 1U);
        result = result * 2 + taken;
    }
    return static_cast<std::uint8_t>(result);
}

bool StringContainInteger(std::string_view str) {
    if (str.empty())
        return false;
    for (const char c : str)
        if (c < '0' || c > '9')
            return false;
    return true;
}
