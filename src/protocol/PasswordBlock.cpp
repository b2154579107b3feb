/*
 * Turns a 16-digit hexadecimal password into the eight bytes a frame carries. The text is first
 * brought to 16 characters by NormalizePassword. PasswordBlock then reads it in pairs through
 * HexValue and throws on a wrong length or at the first pair that is not hexadecimal.
 */
#include "protocol/PasswordBlock.h"

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string NormalizePassword(std::string_view password) {
    if (password.size() >= PasswordLength)
        return std::string(password.substr(0, PasswordLength));
    return std::string(PasswordLength - password.size(), '0') + std::string(password);
}

TPasswordBlock PasswordBlock(std::string_view password) {
    if (password.size() != PasswordLength)
        throw EPasswordConversionError();
    TPasswordBlock block{};
    // The last pair fills byte 0, so "0123456789ABCDEF" gives EF CD AB 89 67 45 23 01.
    for (std::size_t i = 0; i < PasswordBlockSize; ++i) {
        // 1-based positions 15 - 2i and 16 - 2i.
        const int high = HexValue(password[14 - 2 * i]);
        const int low = HexValue(password[15 - 2 * i]);
        if (high < 0 || low < 0)
            throw EPasswordConversionError();
        block[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return block;
}

bool IsHexPassword(std::string_view text) {
    return text.size() == PasswordLength &&
           text.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}
