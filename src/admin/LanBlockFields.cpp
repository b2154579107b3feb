#include "admin/LanBlockFields.h"

TLanArray BuildLanArray(TLanFieldTexts& fields, std::uint16_t globalPort) {
    TLan_Parameters lan;
    lan.port = globalPort;
    GetLanParameters(fields, lan);
    lan.dns = {0, 0, 0, 0};
    lan.dhcp = 1;
    return ToLanArray(lan);
}

TLanFieldTexts LanArrayTexts(const TLanArray& block) {
    return LanFieldTexts(FromLanArray(block));
}

std::optional<std::size_t> MacTypingPosition(std::size_t caret) {
    for (std::size_t at = caret; at < MacTextLength; ++at)
        if (at % 5 >= 2 && at % 5 <= 3)
            return at;
    return std::nullopt;
}
