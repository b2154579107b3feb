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
